// Applying a restore survives being killed at any step. A child process
// prepares and applies a restore and kills itself with SIGKILL at the n-th
// step that applying and finishing report (after the undo copy, in the middle
// of the merge, after the merge, after the plan is written, after every move
// and removal of the plan, around the database swap, before the plan is
// deleted); the parent then runs the next start as the window mode does
// (finish the plan, tidy the undo copy, open the database) and demands one of
// two whole states, told to the person, with the undo copy kept for the run
// that found the restore:
//   - the old state: every library file with today's bytes and every row of
//     today's records, when the child died before the plan existed;
//   - the restored state: the backup's files and records with today's
//     history kept, when the plan existed.
// n grows until the child finishes without meeting its step.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backup/make.h"
#include "backup/restore_apply.h"
#include "backup/restore_plan.h"
#include "backup/restore_prepare.h"
#include "backup/restore_startup.h"
#include "db/database.h"
#include "db/open.h"
#include "kill_steps.h"
#include "library/library_root.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"
#include "vault/vault_file.h"
#include "vault/vault_test_util.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::count_step;
using testing::g_kill_at;
using testing::g_names;
using testing::g_steps;
using testing::kTestPassphrase;
using testing::library_files;
using testing::MadeVault;
using testing::make_test_vault;
using testing::same_key;
using testing::TestApp;
using testing::write_file;

constexpr int kBackupDocuments = 120;
constexpr int kFiles = 6;

std::set<std::string> ids(Connection& conn, const std::string& sql) {
  std::set<std::string> out;
  Status s = conn.each_row(sql, {}, [&](const Statement& st) { out.insert(st.column_text(0)); });
  EXPECT_TRUE(s.ok()) << sql;
  return out;
}

struct Records {
  std::set<std::string> documents;
  std::set<std::string> log;
  std::set<std::string> clients;
  int64_t restore_rows = 0;
};

Records records_of(Connection& conn) {
  Records r;
  r.documents = ids(conn, "SELECT id FROM documents");
  r.log = ids(conn, "SELECT id FROM action_log WHERE action <> 'restore_backup'");
  r.clients = ids(conn, "SELECT id FROM ai_clients");
  r.restore_rows = *conn.query_int64("SELECT count(*) FROM action_log WHERE action = 'restore_backup'");
  return r;
}

// One installation: a vault, records, a library, a backup of them, and then
// today's changes. Answers the two states the next start may show.
struct World {
  TestApp t;
  MadeVault made = make_test_vault();
  fs::path library;
  std::map<std::string, std::string> old_files, new_files;
  Records old_records;
  std::set<std::string> backup_documents;

  fs::path data() const { return t.data_dir(); }
  fs::path backup() const { return t.dir.path() / "b.quilbackup"; }

  void build() {
    fs::create_directories(data());
    auto conn = open_and_migrate(*t.app, &made.db_key);
    ASSERT_TRUE(conn.ok()) << conn.error();
    t.app->manage<Database>(std::move(*conn));
    t.app->manage<Pending>();
    ASSERT_TRUE(write_vault_file(data(), made.vault).ok());
    std::filesystem::create_directories(*default_library_root(*t.app));
    auto root = library_root_path(*t.app);
    ASSERT_TRUE(root.ok());
    library = *root;
    auto exec = [&](const std::string& sql) {
      auto guard = with_database(t.app->state<Database>());
      ASSERT_TRUE(guard.ok());
      ASSERT_TRUE(guard->connection().exec(sql).ok()) << sql;
    };
    exec("BEGIN");
    for (int i = 0; i < kBackupDocuments; ++i)
      exec("INSERT INTO documents (id, path, created_at, updated_at) VALUES ('d" + std::to_string(i) + "', 'p" +
           std::to_string(i) + "', 'x', 'x')");
    exec("COMMIT");
    for (int i = 0; i < kFiles; ++i) put("f/" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".pdf", "v1");
    put("same.txt", "unchanged");
    new_files = library_files(library);
    auto made_backup = backup_make(*t.app, backup().string(), kTestPassphrase, false);
    ASSERT_TRUE(made_backup.ok()) << made_backup.error();

    // Today: half the statements deleted, some files changed, some gone,
    // some added (one in the trash), and history the backup never saw.
    exec("DELETE FROM documents WHERE CAST(substr(id, 2) AS INTEGER) >= " + std::to_string(kBackupDocuments / 2));
    for (int i = 0; i < kFiles; ++i) {
      const std::string p = "f/" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".pdf";
      if (i % 3 == 0) put(p, "v2");
      if (i % 3 == 1) fs::remove(library / p);
    }
    put("new/a/today.pdf", "today");
    put(".trash/thrown.pdf", "trash");
    exec(
        "INSERT INTO ai_clients (id, name, connected_at, created_at, updated_at) VALUES ('c1', 'Claude', 'c', "
        "'c', 'c')");
    exec("INSERT INTO action_log (id, at, action, actor) VALUES ('today-1', 'a', 'write', 'user')");
    old_files = library_files(library);
    auto guard = with_database(t.app->state<Database>());
    old_records = records_of(guard->connection());
    backup_documents.clear();
    for (int i = 0; i < kBackupDocuments; ++i) backup_documents.insert("d" + std::to_string(i));
  }

  void put(const std::string& rel, const std::string& bytes) {
    fs::create_directories((library / rel).parent_path());
    testing::write_file(library / rel, bytes);
  }
};

// Runs prepare and apply in a child that dies at step `kill_at` (0: never).
// Answers true when the child was killed, false when it finished.
bool run_child(World& w, int kill_at) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    g_kill_at = kill_at;
    g_steps = 0;
    TEST_set_restore_step_hook(&count_step);
    auto conn = open_and_migrate(*w.t.app, &w.made.db_key);
    if (!conn.ok() || !set_connection(w.t.app->state<Database>(), std::move(*conn)).ok()) ::_exit(2);
    auto prepared = backup_restore_prepare(*w.t.app, w.backup().string(), kTestPassphrase, false);
    if (!prepared.ok()) ::_exit(3);
    auto applied = backup_restore_apply(*w.t.app);
    ::_exit(applied.ok() ? 0 : 4);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    return true;
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's restore failed";
  return false;
}

TEST(RestoreCrash, EveryStepOfApplyingAndFinishingLeavesOneWholeState) {
  // The steps of one undisturbed run, for the messages.
  std::vector<std::string> names;
  {
    World w;
    ASSERT_NO_FATAL_FAILURE(w.build());
    g_names = &names;
    TEST_set_restore_step_hook(&count_step);
    g_kill_at = 0;
    g_steps = 0;
    ASSERT_TRUE(backup_restore_prepare(*w.t.app, w.backup().string(), kTestPassphrase, false).ok());
    auto applied = backup_restore_apply(*w.t.app);
    TEST_set_restore_step_hook(nullptr);
    g_names = nullptr;
    ASSERT_TRUE(applied.ok()) << applied.error();
  }
  // Each kind of step the task names is among them.
  for (const char* wanted : {"undo copy written", "merging", "plan written", "before plan deleted", "database swapped"})
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
  ASSERT_GE(names.size(), 10u);

  int restored = 0, kept = 0;
  for (int kill_at = 1; kill_at <= static_cast<int>(names.size()) + 1; ++kill_at) {
    const std::string step =
        kill_at <= static_cast<int>(names.size()) ? names[static_cast<size_t>(kill_at - 1)] : "(none)";
    SCOPED_TRACE("killed after step " + std::to_string(kill_at) + ": " + step);
    World w;
    ASSERT_NO_FATAL_FAILURE(w.build());
    // The child gets its own connection; the parent's is closed meanwhile,
    // as a process that is not running has none.
    ASSERT_TRUE(set_connection(w.t.app->state<Database>(), std::nullopt).ok());
    const bool killed = run_child(w, kill_at);
    EXPECT_EQ(killed, kill_at <= static_cast<int>(names.size()));
    const bool planned = fs::exists(w.data() / "restore.json");

    // The next start: it says what became of the restore, and keeps the
    // undo copy for its run when it found one the last run left.
    auto library = grant_folder("library", w.library);
    ASSERT_TRUE(library.ok());
    const RestoreStart start = restore_at_start(w.data(), *library);
    ASSERT_TRUE(start.finishing.ok()) << start.finishing.error();
    if (!start.found) tidy_undo_copy(*w.t.app);
    auto conn = open_and_migrate(*w.t.app, &w.made.db_key);
    ASSERT_TRUE(conn.ok()) << conn.error();
    const Records now = records_of(*conn);
    const auto files = library_files(w.library);

    EXPECT_FALSE(fs::exists(w.data() / "restore.json"));
    EXPECT_FALSE(fs::exists(w.data() / "restore-under-way.json"));
    EXPECT_FALSE(fs::exists(w.data() / "restoring"));
    EXPECT_FALSE(fs::exists(w.library / ".restoring"));
    const fs::path undo_copy = w.data() / "before-restore.quilbackup";
    if (killed) {
      ASSERT_TRUE(start.found.has_value());
      EXPECT_EQ(start.found->outcome, planned ? "finished" : "stopped");
      EXPECT_FALSE(start.found->made_at.empty());
      EXPECT_FALSE(start.found->undo);
      EXPECT_FALSE(start.found->adopted);
      EXPECT_FALSE(start.found->partly);
      // A kill before the undo copy was written leaves none to keep.
      const auto copied = std::find(names.begin(), names.end(), "undo copy written");
      ASSERT_NE(copied, names.end());
      if (kill_at > copied - names.begin()) EXPECT_TRUE(fs::exists(undo_copy)) << "the way back stays for this run";
      tidy_undo_copy(*w.t.app);  // the run ends
    } else {
      EXPECT_FALSE(start.found.has_value());
    }
    EXPECT_FALSE(fs::exists(undo_copy));
    if (planned || !killed) {
      ++restored;
      EXPECT_EQ(files, w.new_files);
      EXPECT_EQ(now.documents, w.backup_documents);
      for (const auto& id : w.old_records.log) EXPECT_TRUE(now.log.contains(id)) << "lost log row " << id;
      EXPECT_EQ(now.clients, w.old_records.clients);
      EXPECT_EQ(now.restore_rows, 1);
    } else {
      ++kept;
      EXPECT_EQ(files, w.old_files);
      EXPECT_EQ(now.documents, w.old_records.documents);
      EXPECT_EQ(now.log, w.old_records.log);
      EXPECT_EQ(now.clients, w.old_records.clients);
      EXPECT_EQ(now.restore_rows, 0);
    }
  }
  EXPECT_GT(restored, 0);
  EXPECT_GT(kept, 0);
}

}  // namespace
}  // namespace quill
