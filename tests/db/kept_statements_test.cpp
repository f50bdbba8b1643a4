// The connection keeps the statements its one-call helpers run. What is kept
// must never be seen: a kept statement holds no lock, stops no DETACH or
// close, follows a changed table, and is not shared by a call made while it
// is in use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::TempDir;

struct KeptStatements : ::testing::Test {
  void SetUp() override {
    auto opened = Connection::open(dir / "k.db");
    ASSERT_TRUE(opened.ok()) << opened.error();
    conn = std::move(*opened);
    ASSERT_TRUE(conn.exec("PRAGMA journal_mode = WAL; CREATE TABLE t (v TEXT NOT NULL UNIQUE)").ok());
  }

  std::vector<std::string> rows(Connection& c) {
    std::vector<std::string> out;
    Status s =
        c.each_row("SELECT v FROM t ORDER BY v", {}, [&](const Statement& row) { out.push_back(row.column_text(0)); });
    EXPECT_TRUE(s.ok()) << s.error();
    return out;
  }

  TempDir dir;
  Connection conn;
};

TEST_F(KeptStatements, ARunLeavesNoReadOpenForAnotherConnectionsWrite) {
  ASSERT_TRUE(conn.execute("INSERT INTO t (v) VALUES (?1)", {std::string("a")}).ok());
  ASSERT_EQ(rows(conn), std::vector<std::string>{"a"});
  ASSERT_EQ(*conn.query_text("SELECT v FROM t WHERE v = ?1", {std::string("a")}), "a");
  // A statement left mid-read would keep its snapshot and stop a checkpoint;
  // reset, the other connection's write is seen at once.
  auto other = Connection::open(dir / "k.db");
  ASSERT_TRUE(other.ok()) << other.error();
  ASSERT_TRUE(other->execute("INSERT INTO t (v) VALUES (?1)", {std::string("b")}).ok());
  EXPECT_EQ(rows(conn), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(conn.exec("PRAGMA wal_checkpoint(TRUNCATE)").ok());
}

TEST_F(KeptStatements, AnAttachedDatabaseReadThroughTheHelpersStillDetaches) {
  const std::string other = (dir / "other.db").string();
  ASSERT_TRUE(conn.execute("ATTACH DATABASE ?1 AS other", {other}).ok());
  ASSERT_TRUE(conn.exec("CREATE TABLE other.o (n INTEGER)").ok());
  ASSERT_TRUE(conn.execute("INSERT INTO other.o (n) VALUES (?1)", {int64_t{7}}).ok());
  ASSERT_EQ(*conn.query_int64("SELECT n FROM other.o", {}), 7);
  Status detached = conn.exec("DETACH DATABASE other");
  EXPECT_TRUE(detached.ok()) << detached.error();
  // The kept text now names a table that is gone: it fails as a new one would.
  auto gone = conn.query_int64("SELECT n FROM other.o", {});
  ASSERT_FALSE(gone.ok());
  EXPECT_NE(gone.error().find("no such table"), std::string::npos) << gone.error();
}

TEST_F(KeptStatements, AKeptTextFollowsTheTableItReads) {
  ASSERT_TRUE(conn.execute("INSERT INTO t (v) VALUES (?1)", {std::string("a")}).ok());
  ASSERT_EQ(*conn.query_text("SELECT * FROM t", {}), "a");
  ASSERT_TRUE(conn.exec("DROP TABLE t; CREATE TABLE t (n INTEGER, v TEXT)").ok());
  ASSERT_TRUE(conn.execute("INSERT INTO t (n, v) VALUES (?1, ?2)", {int64_t{1}, std::string("z")}).ok());
  EXPECT_EQ(*conn.query_text("SELECT * FROM t", {}), "1");
}

TEST_F(KeptStatements, AFailedRunLeavesNothingBoundForTheNext) {
  const char* insert = "INSERT INTO t (v) VALUES (?1)";
  ASSERT_TRUE(conn.execute(insert, {std::string("a")}).ok());
  EXPECT_FALSE(conn.execute(insert, {std::string("a")}).ok());  // UNIQUE
  // Fewer values than placeholders: what the last run bound must not stand in.
  EXPECT_FALSE(conn.execute(insert, {}).ok());  // NOT NULL, had "a" stayed bound it would be UNIQUE
  EXPECT_NE(conn.last_error().find("NOT NULL"), std::string::npos) << conn.last_error();
  ASSERT_TRUE(conn.execute(insert, {std::string("b")}).ok());
  EXPECT_EQ(rows(conn), (std::vector<std::string>{"a", "b"}));
}

TEST_F(KeptStatements, TheSameTextRunInsideItsOwnRowsIsAStatementOfItsOwn) {
  for (const char* v : {"a", "b", "c"})
    ASSERT_TRUE(conn.execute("INSERT INTO t (v) VALUES (?1)", {std::string(v)}).ok());
  std::vector<std::string> pairs;
  const char* each = "SELECT v FROM t ORDER BY v";
  Status s = conn.each_row(each, {}, [&](const Statement& outer) {
    const std::string first = outer.column_text(0);
    Status inner = conn.each_row(each, {}, [&](const Statement& row) { pairs.push_back(first + row.column_text(0)); });
    EXPECT_TRUE(inner.ok()) << inner.error();
  });
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(pairs.size(), 9u);
  EXPECT_EQ(pairs.front(), "aa");
  EXPECT_EQ(pairs.back(), "cc");
  EXPECT_EQ(rows(conn), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(KeptStatements, AConnectionMovedOrClosedWithKeptStatementsClosesWhole) {
  ASSERT_TRUE(conn.execute("INSERT INTO t (v) VALUES (?1)", {std::string("a")}).ok());
  Connection moved = std::move(conn);
  EXPECT_EQ(rows(moved), std::vector<std::string>{"a"});
  moved.close();
  // Closed whole: the file can be opened and changed by a connection of its own.
  auto again = Connection::open(dir / "k.db");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(rows(*again), std::vector<std::string>{"a"});
  EXPECT_TRUE(again->exec("PRAGMA journal_mode = DELETE").ok());
}

}  // namespace
}  // namespace quill
