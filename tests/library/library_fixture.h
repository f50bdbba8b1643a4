// A library in a temporary folder: `config.json` names <temp>/lib, a real
// migrated database is open (or, with Locked, the application is locked), and
// helpers plant files, document rows and read back the action log and events.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/change_events.h"
#include "db/database.h"
#include "db/open.h"
#include "library/library_root.h"
#include "library/watcher.h"
#include "root/area_hooks.h"
#include "support/fake_platform.h"

namespace quill::testing {

namespace fs = std::filesystem;

// Sets up one fresh application per test with an empty library folder, then gives the test the
// same App and Database that the library calls take. The folder and its config come first, then
// the Database state, open or closed, then the watcher. File helpers work on the disk under `lib`
// in either start, while the row and log helpers go through `conn()` and so need Start::Open.
struct LogRow {
  std::string action;
  std::optional<std::string> target;
  std::optional<std::string> detail;
};

class LibraryTest : public ::testing::Test {
 protected:
  enum class Start { Open, Locked };
  explicit LibraryTest(
      Start start = Start::Open, const std::function<void(AreaHooks&)>& adjust = [](AreaHooks&) {})
      : t(adjust) {
    lib = t.dir.path() / "lib";
    fs::create_directories(lib);
    // EXPECT, not ASSERT, throughout this body: gtest's fatal checks return from the function,
    // which does not compile in a constructor.
    EXPECT_TRUE(write_config(app(), lib).ok());
    if (start == Start::Open) {
      // The null key opens an unencrypted database.
      auto conn = open_and_migrate(app(), nullptr);
      EXPECT_TRUE(conn.ok()) << conn.error();
      t.app->manage<Database>(std::move(*conn));
    } else {
      t.app->manage<Database>();
    }
    t.app->manage<LibraryWatcher>();
  }

  App& app() { return *t.app; }
  Database& db() { return app().state<Database>(); }
  // Only for Start::Open: a locked start has no connection to hand out.
  Connection& conn() {
    auto& slot = db().slot();
    auto held = slot.try_lock_unbroken();
    return **(*held);  // the tests run on one thread; the lock is released at once
  }

  void put(const std::string& relative, const std::string& bytes = "content") { write_file(lib / relative, bytes); }
  std::string read(const std::string& relative) { return read_file(lib / relative); }
  bool exists(const std::string& relative) {
    std::error_code ec;
    // Looks at the entry itself and does not follow a final link, so a dangling link counts as
    // there. A failed lookup gives false.
    return fs::exists(fs::symlink_status(lib / relative, ec));
  }

  // A document row; `hash` empty means no content hash.
  std::string add_document(const std::string& path, const std::string& hash = "",
                           std::optional<std::string> file_deleted_at = std::nullopt,
                           std::optional<std::string> deleted_at = std::nullopt,
                           const std::string& doc_type = "bank_statement") {
    const std::string id = "doc-" + std::to_string(++documents_);
    // The SQL binds `deleted_at` before `file_deleted_at`, the reverse of the parameter order: a
    // lone third argument marks only the file as deleted.
    auto r = conn().execute(
        "INSERT INTO documents (id, path, doc_type, created_at, updated_at, deleted_at, file_deleted_at, content_hash) "
        "VALUES (?1, ?2, ?3, '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z', ?4, ?5, ?6)",
        {id, path, doc_type, deleted_at ? SqlValue(*deleted_at) : SqlValue(nullptr),
         file_deleted_at ? SqlValue(*file_deleted_at) : SqlValue(nullptr),
         hash.empty() ? SqlValue(nullptr) : SqlValue(hash)});
    EXPECT_TRUE(r.ok()) << r.error();
    return id;
  }

  // `column` is pasted into the SQL because a name cannot be bound, so pass only literals.
  std::optional<std::string> doc_text(const std::string& column, const std::string& path) {
    auto r = conn().query_text("SELECT " + column + " FROM documents WHERE path = ?1", {path});
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : std::nullopt;
  }
  int64_t count(const std::string& sql, const std::vector<SqlValue>& params = {}) {
    auto r = conn().query_int64(sql, params);
    EXPECT_TRUE(r.ok()) << r.error();
    // -1 is a result no COUNT can give, so a failed query cannot pass for zero rows.
    return r.ok() ? *r : -1;
  }

  std::vector<LogRow> log_rows() {
    std::vector<LogRow> out;
    // Rowid order puts the oldest entry at index 0.
    auto stmt = conn().prepare("SELECT action, target, detail FROM action_log ORDER BY rowid");
    while (stmt.ok() && *stmt->step())
      out.push_back({stmt->column_text(0), stmt->column_optional_text(1), stmt->column_optional_text(2)});
    return out;
  }

  // The payloads of every "data://changed" sent so far.
  std::vector<nlohmann::json> changes() {
    std::vector<nlohmann::json> out;
    for (const auto& e : t.platform->events())
      if (e.name == "data://changed") out.push_back(e.payload);
    return out;
  }

  TestApp t;
  fs::path lib;

 private:
  int documents_ = 0;
};

// TEST_F default-constructs its fixture, so the locked start has to be fixed in a subclass.
class LockedLibraryTest : public LibraryTest {
 protected:
  LockedLibraryTest() : LibraryTest(Start::Locked) {}
};

}  // namespace quill::testing
