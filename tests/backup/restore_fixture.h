// The backup fixture with the restore's managed state, a few rows of today's
// history, and helpers to read rows and files back after a restore.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "backup/restore_apply.h"
#include "backup/restore_plan.h"
#include "backup/restore_prepare.h"
#include "backup_fixture.h"

namespace quill::testing {

// Preparing a restore leaves its plan in the managed Pending state, and backup_restore_apply,
// which is given only the app, carries it out from there. Tests therefore seed rows and files,
// call prepare, apply, then compare through the count and file helpers, all against the one app
// and database of the base fixture.
class RestoreApp : public BackupApp {
 protected:
  void SetUp() override {
    BackupApp::SetUp();
    // Comes after the base SetUp, since the state is registered on the app that the base provides.
    app().manage<Pending>();
  }

  // A failure is recorded without ending the test, and answers -1, which no count(*) can equal.
  int64_t count(const std::string& sql, const std::vector<SqlValue>& params = {}) {
    auto guard = with_database(db());
    EXPECT_TRUE(guard.ok());
    if (!guard.ok()) return -1;
    auto n = guard->connection().query_int64(sql, params);
    EXPECT_TRUE(n.ok()) << sql << ": " << (n.ok() ? "" : n.error());
    return n.ok() ? *n : -1;
  }

  // A failed assertion here returns from this helper only; the calling test goes on unless it
  // wraps the call in ASSERT_NO_FATAL_FAILURE.
  void exec(const std::string& sql, const std::vector<SqlValue>& params = {}) {
    auto guard = with_database(db());
    ASSERT_TRUE(guard.ok());
    auto n = guard->connection().execute(sql, params);
    ASSERT_TRUE(n.ok()) << sql << ": " << n.error();
  }

  void add_client(const std::string& id, const std::string& name) {
    exec("INSERT INTO ai_clients (id, name, connected_at, created_at, updated_at) VALUES (?1, ?2, 'c', 'c', 'c')",
         {id, name});
  }
  void add_disclosure(const std::string& id, const std::string& client) {
    exec(
        "INSERT INTO disclosures (id, client_id, at, outcome, tier, summary) VALUES (?1, ?2, 'a', 'shared', "
        "'summaries', 's')",
        {id, client});
  }
  // The action is 'write', so these rows stay out of counts that select 'restore_backup'.
  void add_log(const std::string& id) {
    exec(
        "INSERT INTO action_log (id, at, action, actor, detail) VALUES (?1, '2026-01-01T00:00:00Z', 'write', "
        "'user', 'today')",
        {id});
  }

  // A file that cannot be opened reads as an empty string, just as an empty file does; use exists
  // to tell them apart.
  static std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // lstat looks at the name itself, so a link whose target is gone still counts as existing.
  static bool exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }

  Result<RestorePrepared> prepare(const std::filesystem::path& source, const std::string& secret = kTestPassphrase,
                                  bool recovery = false) {
    return backup_restore_prepare(app(), source.string(), secret, recovery);
  }

  GrantedFolder granted() {
    auto folder = grant_folder("library", library());
    EXPECT_TRUE(folder.ok());
    return *folder;
  }
};

}  // namespace quill::testing
