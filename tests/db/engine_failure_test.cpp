// The kind a failed engine call carries: the callers above decide on it (a
// full drive, a name already taken), never on the engine's words.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

TEST(EngineFailure, EachResultCodeHasItsKind) {
  struct Case {
    int rc;
    ErrorCode code;
  } cases[] = {
      {SQLITE_FULL, ErrorCode::no_room},
      {SQLITE_CONSTRAINT, ErrorCode::conflict},
      {SQLITE_CONSTRAINT_UNIQUE, ErrorCode::conflict},
      {SQLITE_CONSTRAINT_NOTNULL, ErrorCode::conflict},
      {SQLITE_NOMEM, ErrorCode::out_of_memory},
      {SQLITE_IOERR_NOMEM, ErrorCode::failed},  // the disk layer's, told by its basic code: an I/O error
      {SQLITE_IOERR, ErrorCode::failed},
      {SQLITE_BUSY, ErrorCode::failed},
      {SQLITE_CORRUPT, ErrorCode::failed},
      {SQLITE_ERROR, ErrorCode::failed},
  };
  for (const Case& c : cases) EXPECT_EQ(engine_error_code(c.rc), c.code) << "result code " << c.rc;
}

TEST(EngineFailure, ABrokenConstraintIsAConflictWithTheEnginesWords) {
  testing::TempDir dir;
  auto opened = Connection::open(dir / "t.db");
  ASSERT_TRUE(opened.ok()) << opened.error();
  Connection conn = std::move(*opened);
  ASSERT_TRUE(conn.exec("CREATE TABLE t (v TEXT NOT NULL UNIQUE)").ok());
  ASSERT_TRUE(conn.execute("INSERT INTO t (v) VALUES (?1)", {std::string("a")}).ok());

  auto again = conn.execute("INSERT INTO t (v) VALUES (?1)", {std::string("a")});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.code(), ErrorCode::conflict);
  EXPECT_EQ(again.error(), "UNIQUE constraint failed: t.v");

  Status malformed = conn.exec("INSERT INTO nowhere VALUES (1)");
  ASSERT_FALSE(malformed.ok());
  EXPECT_EQ(malformed.code(), ErrorCode::failed);
}

}  // namespace
}  // namespace quill
