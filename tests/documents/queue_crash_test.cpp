// A reading queue killed outright (SIGKILL) while it files a batch of
// statements: every document it had announced as filed is in the database
// that the next start opens, with its rows. The queue runs in a child process
// whose events are written to a pipe as they are sent; the test kills it the
// moment it has seen a few announcements, wherever the child is then; and
// once more with a statement after those few that keeps the reader busy to
// its limit, so that the kill comes while the queue waits for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "db/database.h"
#include "db/open.h"
#include "documents/library_access.h"
#include "documents/reading_queue.h"
#include "library/library_root.h"
#include "root/area_hooks.h"
#include "statement_pdf.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

// Writes each answer of the queue to `fd`, one a line: "filed {path}",
// "error {path}: {sentence}", and "idle" when the queue has run dry.
class AnnouncingPlatform : public testing::FakePlatform {
 public:
  AnnouncingPlatform(std::filesystem::path root, int fd) : FakePlatform(std::move(root)), fd_(fd) {}
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::string line;
    if (event == "documents://idle") {
      line = "idle\n";
    } else if (event == "documents://progress") {
      line = (payload["filed"].is_null()
                  ? "error " + payload["path"].get<std::string>() + ": " + payload["error"].get<std::string>()
                  : "filed " + payload["path"].get<std::string>()) +
             "\n";
    } else {
      return;
    }
    if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(3);
  }

 private:
  int fd_;
};

constexpr int kStatements = 24;
constexpr int kSeenBeforeKill = 5;

// The child: queues every statement and waits to be killed. The statement
// at `busy` (when not -1) keeps the reader program asleep until it is ended.
[[noreturn]] void run_queue(const std::filesystem::path& root, int fd, int busy) {
  App app(std::make_unique<AnnouncingPlatform>(root, fd), {"quillomere"});
  manage_area_hooks(app);
  auto conn = open_and_migrate(app, nullptr);
  if (!conn.ok()) std::_Exit(4);
  app.manage<Database>(std::move(*conn));
  Reader& reader = app.manage<Reader>();
  const std::string busy_name = "statement-" + std::to_string(busy) + ".pdf";
  if (busy >= 0)
    reader.TEST_set_task_hook([busy_name](const std::string& queued) {
      return queued == busy_name ? ReaderTask::TEST_Sleep : ReaderTask::Read;
    });
  // The default library folder, as a first run that kept it would have made it.
  auto chosen = default_library_root(app);
  if (!chosen.ok()) std::_Exit(5);
  std::error_code made;
  std::filesystem::create_directories(*chosen, made);
  auto library = documents_library_root(app);
  if (!library.ok()) std::_Exit(5);
  std::vector<std::string> paths;
  for (int i = 0; i < kStatements; ++i) {
    const std::string name = "statement-" + std::to_string(i) + ".pdf";
    testing::statement_pdf(100000 + i, {{"02/03", "Coffee Shop", -450 - i}, {"03/03", "Salary March", 250000}})
        .write(*library / name);
    paths.push_back(name);
  }
  if (!queue_add(app, paths).ok()) std::_Exit(6);
  for (;;) ::pause();
}

// Kills the queue once it has announced kSeenBeforeKill documents, and checks
// that every one it announced is in the database the next start opens.
void kill_after_announcements(int busy) {
  testing::TempDir dir;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    run_queue(dir.path(), fds[1], busy);
  }
  ::close(fds[1]);
  std::set<std::string> announced;
  std::vector<std::string> errors;
  {
    FILE* in = ::fdopen(fds[0], "r");
    ASSERT_NE(in, nullptr);
    char buffer[1024];
    // Until enough were announced, or the queue ran dry, or the child ended.
    while (static_cast<int>(announced.size()) < kSeenBeforeKill && std::fgets(buffer, sizeof buffer, in) != nullptr) {
      std::string line(buffer);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      if (line == "idle") break;
      if (line.rfind("filed ", 0) == 0)
        announced.insert(line.substr(6));
      else
        errors.push_back(line);
    }
    ::kill(child, SIGKILL);
    std::fclose(in);
  }
  EXPECT_EQ(errors, std::vector<std::string>{});
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << status;
  ASSERT_EQ(static_cast<int>(announced.size()), kSeenBeforeKill);

  // The next start, on the same folder.
  App next(std::make_unique<testing::FakePlatform>(dir.path()), {"quillomere"});
  manage_area_hooks(next);
  auto opened = open_and_migrate(next, nullptr);
  ASSERT_TRUE(opened.ok()) << opened.error();
  for (const auto& path : announced) {
    auto rows = opened->query_int64(
        "SELECT COUNT(*) FROM transactions t JOIN documents d ON d.id = t.document_id "
        "WHERE d.path = ?1 AND d.deleted_at IS NULL AND d.verified = 1",
        {path});
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ(*rows, 2) << path << " was announced as filed";
  }
}

TEST(QueueCrashTest, EveryDocumentAnnouncedAsFiledIsThereAfterAKill) {
  kill_after_announcements(-1);
}

TEST(QueueCrashTest, EveryDocumentAnnouncedBeforeABusyReadingIsThereAfterAKill) {
  // The busy statement comes right after those the test waits for: they are
  // announced while it is read, and the kill comes while the queue waits.
  kill_after_announcements(kSeenBeforeKill);
}

}  // namespace
}  // namespace quill
