// Protecting survives being killed at any moment. A child process protects a
// plain database full of records and is killed with SIGKILL, either at a named
// step (through the protect's step hook) or after a random delay; then the
// next start runs on what it left, as the real start-up does (the vault
// repair, then the vault test), and must end in one of two states:
//   - no vault: the plain records are open, all of them;
//   - a vault: the new passphrase opens all the records, and the recovery key
//     either reached the child (and opens them too) or the person is told that
//     it was never shown.
// In both states no readable copy of the records is left beside a protected
// database, and no pending vault file remains.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/setup.h"
#include "db/database.h"
#include "db/open.h"
#include "root/area_hooks.h"
#include "support/fake_platform.h"
#include "support/startup_hooks.h"
#include "support/temp_dir.h"
#include "updates/updates.h"
#include "vault/protect_repair.h"
#include "vault/unlock_hooks.h"
#include "vault/vault_file.h"
#include "vault/vault_ops.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::TempDir;

constexpr const char* kPassphrase = "correct horse battery staple";
constexpr int kRecords = 400;

// The steps the protect reports through its hook, in order, and the moment
// after it has answered.
const std::vector<std::string> kSteps = {"write-vault", "attach",           "export", "verify",  "rename",
                                         "shred-old",   "shred-companions", "reopen", "promote", "answered"};

std::unique_ptr<App> app_on(const fs::path& root) {
  auto app = std::make_unique<App>(std::make_unique<FakePlatform>(root), std::vector<std::string>{});
  AreaHooks hooks = build_area_hooks();
  // No documents area in these tests: an unlock has nothing to read again.
  hooks.unlock.reread_after_update = {"the re-reading of the library after an unlock", [](App&) {}};
  manage_area_hooks(*app, std::move(hooks));
  return app;
}

// A plain database with its records and a plain pre-upgrade copy beside it,
// as an upgraded installation has; made once, then copied for every run.
void make_plain_records_once(const fs::path& root) {
  auto app = app_on(root);
  auto conn = open_and_migrate(*app, nullptr);
  ASSERT_TRUE(conn.ok()) << conn.error();
  ASSERT_TRUE(conn->exec("BEGIN").ok());
  for (int i = 0; i < kRecords; ++i) {
    ASSERT_TRUE(conn->exec("INSERT INTO settings VALUES ('record-" + std::to_string(i) + "', '" +
                           std::string(200, static_cast<char>('a' + i % 26)) + "')")
                    .ok());
  }
  ASSERT_TRUE(conn->exec("COMMIT").ok());
  conn->close();
  fs::copy_file(root / "data" / "quillomere.db", root / "data" / "quillomere.backup");
}

void make_plain_records(const fs::path& root) {
  static TempDir made;  // removed when the test program ends
  static bool ready = false;
  if (!ready) {
    ASSERT_NO_FATAL_FAILURE(make_plain_records_once(made.path()));
    ready = true;
  }
  fs::copy(made.path() / "data", root / "data", fs::copy_options::recursive);
}

// How many of the records the connection reads.
int64_t records_in(Connection& conn) {
  auto n = conn.query_int64("SELECT count(*) FROM settings WHERE key LIKE 'record-%' AND length(value) = 200");
  return n.ok() ? *n : -1;
}

// The child: protects and reports each step on `report` before it runs; is
// killed by its own hand at `kill_at`, or by the parent.
[[noreturn]] void run_protect(const fs::path& root, int report, const std::string& kill_at) {
  auto say = [report](const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(report, text.data(), text.size());
  };
  auto app = app_on(root);
  auto conn = open_and_migrate(*app, nullptr);
  if (!conn.ok()) ::_exit(2);
  Database& db = app->manage<Database>(std::move(*conn));
  say("ready");
  auto answer = vault_protect(*app, db, kPassphrase, [&](const char* step) {
    say(step);
    if (kill_at == step) ::raise(SIGKILL);
    return Status::Ok();
  });
  say("answered");
  if (kill_at == "answered") ::raise(SIGKILL);
  if (!answer.ok()) {
    say("error:" + answer.error());
    ::_exit(1);
  }
  say("key:" + *answer);
  ::_exit(0);
}

struct ChildRun {
  std::vector<std::string> steps;  // every line the child reported, in order
  std::string key;                 // the recovery key, when it was answered
  bool killed = false;
  // When each step after the first change on disk ("write-vault") began, and
  // when the child ended, counted from that first change.
  std::vector<std::chrono::microseconds> step_starts;
  std::chrono::microseconds ended{};
};

// Reads one line from `fd`, waiting at most until `deadline`; false at the
// end of the stream or when the deadline passed.
bool read_line(int fd, std::string& buffer, std::string& line, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (auto nl = buffer.find('\n'); nl != std::string::npos) {
      line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[512];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

// Runs the child to its end: killed at its own step `kill_at`, or by the
// parent `kill.second` after the child reported the step `kill.first`, or
// finishing on its own.
ChildRun run_child(const fs::path& root, const std::string& kill_at,
                   std::optional<std::pair<std::string, std::chrono::microseconds>> kill = std::nullopt) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    run_protect(root, fds[1], kill_at);
  }
  ::close(fds[1]);
  ChildRun run;
  std::string buffer, line;
  std::optional<std::chrono::steady_clock::time_point> writing;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The stream ends when the child does (its end of the pipe closes).
  while (read_line(fds[0], buffer, line, deadline)) {
    if (line.rfind("key:", 0) == 0) {
      run.key = line.substr(4);
      continue;
    }
    run.steps.push_back(line);
    if (writing)
      run.step_starts.push_back(
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - *writing));
    if (line == "write-vault") writing = std::chrono::steady_clock::now();
    if (kill && line == kill->first) {
      std::this_thread::sleep_for(kill->second);
      ::kill(pid, SIGKILL);
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "waited for the protecting child to end";
  ::kill(pid, SIGKILL);  // only takes effect when the deadline passed
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  if (writing)
    run.ended = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - *writing);
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  ::close(fds[0]);
  return run;
}

class HeadlessHost : public SetupHost {
 public:
  void minimise_main_window() override {}
  void start_thread(const std::string&, std::function<void()>) override {}
  void join_threads() override {}
};

// The vault's part of the real start-up hooks, without the other areas'.
StartupHooks vault_startup_hooks() {
  StartupHooks real = build_startup_hooks();
  StartupHooks hooks;
  hooks.repair_vault = real.repair_vault;
  hooks.vault_exists = real.vault_exists;
  return testing::doing_nothing_but(std::move(hooks));
}

// What the next start found.
enum class Outcome { kPlain, kProtectedKeyShown, kProtectedKeyAnnounced, kProtectedAnswering };

const char* outcome_name(Outcome o) {
  switch (o) {
    case Outcome::kPlain:
      return "plain records";
    case Outcome::kProtectedKeyShown:
      return "protected, key answered";
    case Outcome::kProtectedKeyAnnounced:
      return "protected, key never shown and said so";
    case Outcome::kProtectedAnswering:
      return "protected, killed while answering";
  }
  return "?";
}

// Starts on what the child left and checks that the records open.
Outcome start_and_open(const fs::path& root, const ChildRun& run, const std::string& label) {
  const fs::path data = root / "data";
  auto app = app_on(root);
  HeadlessHost host;
  Status started = setup_app(*app, host, vault_startup_hooks(), UpdateSource{});
  EXPECT_TRUE(started.ok()) << label << ": " << started.error();
  if (!started.ok()) return Outcome::kPlain;
  Database& db = app->state<Database>();
  EXPECT_FALSE(pending_vault_exists(data)) << label;

  Outcome outcome = Outcome::kPlain;
  if (!vault_exists(data)) {
    EXPECT_TRUE(run.key.empty()) << label << ": a recovery key was answered for a vault that is gone";
    EXPECT_TRUE(has_plain_header(data / "quillomere.db")) << label;
    EXPECT_FALSE(fs::exists(data / "quillomere.db-encrypting")) << label << ": the half-made copy is left";
  } else {
    EXPECT_FALSE(is_unlocked(db)) << label;
    Status unlocked = vault_unlock(*app, db, kPassphrase);
    EXPECT_TRUE(unlocked.ok()) << label << ": " << unlocked.error();
    EXPECT_FALSE(has_plain_header(data / "quillomere.backup")) << label << ": a readable copy is left";
    auto state = vault_state(*app, db);
    EXPECT_TRUE(state.ok());
    const bool announced = state.ok() && state->notice && state->notice->find(kRecoveryKeyNeverShown) == 0;
    if (!run.key.empty()) {
      outcome = Outcome::kProtectedKeyShown;
      EXPECT_TRUE(vault_lock(*app, db).ok());
      Status by_key = vault_unlock_with_recovery(*app, db, run.key);
      EXPECT_TRUE(by_key.ok()) << label << ": " << by_key.error();
    } else if (announced) {
      outcome = Outcome::kProtectedKeyAnnounced;
    } else {
      // Only a kill after the vault took its name, while the answer was on
      // its way, loses the key unannounced: as a window closed at that
      // moment would.
      outcome = Outcome::kProtectedAnswering;
      EXPECT_TRUE(!run.steps.empty() && (run.steps.back() == "promote" || run.steps.back() == "answered"))
          << label << ": the recovery key was lost without a word after step " << run.steps.back();
    }
  }
  auto guard = with_database(db);
  EXPECT_TRUE(guard.ok()) << label << ": " << (guard.ok() ? "" : guard.error());
  if (guard.ok()) {
    EXPECT_EQ(records_in(guard->connection()), kRecords) << label;
  }
  return outcome;
}

TEST(ProtectCrash, KilledAtEveryStepTheNextStartOpensTheRecords) {
  std::map<std::string, std::map<std::string, int>> outcomes;  // step -> outcome -> runs
  for (const std::string& step : kSteps) {
    for (int round = 0; round < 2; ++round) {
      TempDir root;
      make_plain_records(root.path());
      ChildRun run = run_child(root.path(), step);
      const std::string label = "killed at " + step;
      ASSERT_TRUE(run.killed) << label;
      ASSERT_FALSE(run.steps.empty());
      ASSERT_EQ(run.steps.back(), step) << "the child did not reach the step it was to be killed at";
      ++outcomes[step][outcome_name(start_and_open(root.path(), run, label))];
    }
  }
  for (const auto& [step, counts] : outcomes)
    for (const auto& [outcome, runs] : counts)
      std::cout << "killed at " << step << ": " << runs << " x " << outcome << "\n";
  // Before the encrypted copy takes the name the plain records stand; after
  // it, the vault does.
  EXPECT_EQ(outcomes["verify"]["plain records"], 2);
  EXPECT_EQ(outcomes["rename"]["plain records"], 2);
  EXPECT_EQ(outcomes["shred-old"]["protected, key never shown and said so"], 2);
  EXPECT_EQ(outcomes["promote"]["protected, key never shown and said so"], 2);
  EXPECT_EQ(outcomes["answered"]["protected, killed while answering"], 2);
}

TEST(ProtectCrash, KilledAtRandomMomentsTheNextStartOpensTheRecords) {
  // When each step of a protect begins here, so that the kills spread over
  // every step from the first change on disk to the answer (what comes before,
  // judging and deriving keys, changes nothing on disk): each run picks a step
  // at random, then a random moment within that step's length as measured
  // here, counted from when the child reports the step.
  std::vector<std::chrono::microseconds> bounds{std::chrono::microseconds(0)};
  {
    TempDir root;
    make_plain_records(root.path());
    ChildRun run = run_child(root.path(), "");
    ASSERT_FALSE(run.killed);
    ASSERT_EQ(run.key.size(), 62u) << "a protect that was not killed answers the recovery key";
    EXPECT_EQ(start_and_open(root.path(), run, "not killed"), Outcome::kProtectedKeyShown);
    bounds.insert(bounds.end(), run.step_starts.begin(), run.step_starts.end());
    bounds.push_back(run.ended);
    ASSERT_EQ(bounds.size(), kSteps.size() + 1) << "the protect reported another list of steps";
  }
  const uint32_t seed = static_cast<uint32_t>(std::random_device{}());
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick_step(0, bounds.size() - 2);
  std::map<std::string, int> last_steps;
  std::map<std::string, int> outcomes;
  constexpr int kRuns = 40;
  for (int i = 0; i < kRuns; ++i) {
    TempDir root;
    make_plain_records(root.path());
    const size_t step = pick_step(random);
    std::uniform_int_distribution<int64_t> pick_moment(0, (bounds[step + 1] - bounds[step]).count());
    const std::chrono::microseconds delay(pick_moment(random));
    ChildRun run = run_child(root.path(), "", std::make_pair(kSteps[step], delay));
    std::ostringstream label;
    label << "run " << i << " (seed " << seed << ", killed " << delay.count() << " us after " << kSteps[step] << ")";
    ++last_steps[!run.killed         ? "finished before the kill"
                 : run.steps.empty() ? "before the first step"
                                     : run.steps.back()];
    ++outcomes[outcome_name(start_and_open(root.path(), run, label.str()))];
  }
  std::cout << "seed " << seed << ", a protect writes for " << bounds.back().count() << " us\n";
  for (const auto& [step, runs] : last_steps) std::cout << "last step reached: " << step << ": " << runs << "\n";
  for (const auto& [outcome, runs] : outcomes) std::cout << "after the next start: " << outcome << ": " << runs << "\n";
  int total = 0;
  for (const auto& [outcome, runs] : outcomes) total += runs;
  EXPECT_EQ(total, kRuns);
}

}  // namespace
}  // namespace quill
