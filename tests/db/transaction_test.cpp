// Transactions and their nesting: an inner group is a savepoint that undoes
// exactly its own writes, and the outermost one alone decides what is kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/one_transaction.h"
#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::TempDir;

// Checks what stays in a table after transactions are committed, rolled back or simply left.
// Transaction::begin opens a real transaction on an idle connection and a savepoint on one that is
// already inside a transaction. A group that goes out of scope without a commit is undone, so the
// tests use blocks to end one at a chosen point. They write marker rows with add and compare what
// rows returns, in the order of insertion, with what should have survived.
struct TransactionFixture : ::testing::Test {
  void SetUp() override {
    auto opened = Connection::open(dir / "t.db");
    ASSERT_TRUE(opened.ok()) << opened.error();
    conn = std::move(*opened);
    ASSERT_TRUE(conn.exec("CREATE TABLE t (v TEXT NOT NULL)").ok());
  }

  // A failed ASSERT leaves only this helper, so the test goes on and the missing row shows up in
  // its final comparison.
  void add(const std::string& v) { ASSERT_TRUE(conn.execute("INSERT INTO t (v) VALUES (?1)", {v}).ok()); }

  std::vector<std::string> rows() {
    std::vector<std::string> out;
    Status s = conn.each_row("SELECT v FROM t ORDER BY rowid", {},
                             [&](const Statement& row) { out.push_back(row.column_text(0)); });
    EXPECT_TRUE(s.ok()) << s.error();
    return out;
  }

  // Members are destroyed in reverse order, so conn closes its file before dir ends.
  TempDir dir;
  Connection conn;
};

using Rows = std::vector<std::string>;

TEST_F(TransactionFixture, OutermostKeepsOnCommitAndUndoesOtherwise) {
  {
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx.ok()) << tx.error();
    EXPECT_FALSE(tx->nested());
    add("kept");
    ASSERT_TRUE(tx->commit().ok());
  }
  {
    auto tx = Transaction::begin(conn, true);
    ASSERT_TRUE(tx.ok()) << tx.error();
    // No commit follows: the end of the block is what undoes this row.
    add("dropped");
  }
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(rows(), (Rows{"kept"}));
}

TEST_F(TransactionFixture, InnerRollbackUndoesOnlyItsOwnWrites) {
  auto outer = Transaction::begin(conn, true);
  ASSERT_TRUE(outer.ok()) << outer.error();
  add("outer");
  {
    // Asking for an immediate start inside a transaction is a savepoint too.
    auto inner = Transaction::begin(conn, true);
    ASSERT_TRUE(inner.ok()) << inner.error();
    EXPECT_TRUE(inner->nested());
    add("inner");
    inner->rollback();
    // Rolling back a savepoint leaves the transaction around it open, so the outer group can still
    // write and commit.
    EXPECT_TRUE(conn.in_transaction());
    inner->rollback();  // a second rollback does nothing
  }
  add("after");
  ASSERT_TRUE(outer->commit().ok());
  EXPECT_EQ(rows(), (Rows{"outer", "after"}));
}

TEST_F(TransactionFixture, CommittedInnerStillFallsWithItsOuter) {
  {
    auto outer = Transaction::begin(conn);
    ASSERT_TRUE(outer.ok());
    add("outer");
    auto inner = Transaction::begin(conn);
    ASSERT_TRUE(inner.ok());
    add("inner");
    // Committing an inner group only hands its writes to the outer one. The outer group then ends
    // without a commit, and both rows go.
    ASSERT_TRUE(inner->commit().ok());
    EXPECT_TRUE(conn.in_transaction());
  }
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_TRUE(rows().empty());
}

TEST_F(TransactionFixture, MiddleLevelUndoesItselfAndWhatItHeld) {
  auto outer = Transaction::begin(conn);
  ASSERT_TRUE(outer.ok());
  add("1");
  {
    auto middle = Transaction::begin(conn);
    ASSERT_TRUE(middle.ok());
    add("2");
    auto inner = Transaction::begin(conn);
    ASSERT_TRUE(inner.ok());
    add("3");
    // Row 3 now belongs to the middle group and falls with it, although its own group was
    // committed.
    ASSERT_TRUE(inner->commit().ok());
    // The middle group ends without a commit.
  }
  {
    // A new savepoint at the depth the middle group had. Its commit must keep row 4 without
    // bringing back 2 or 3.
    auto sibling = Transaction::begin(conn);
    ASSERT_TRUE(sibling.ok());
    add("4");
    ASSERT_TRUE(sibling->commit().ok());
  }
  ASSERT_TRUE(outer->commit().ok());
  EXPECT_EQ(rows(), (Rows{"1", "4"}));
}

TEST_F(TransactionFixture, CommitTwiceIsAFault) {
  auto tx = Transaction::begin(conn);
  ASSERT_TRUE(tx.ok());
  ASSERT_TRUE(tx->commit().ok());
  // A second commit is a mistake in the calling code, so it throws instead of returning a Status
  // that could be overlooked.
  EXPECT_THROW((void)tx->commit(), FatalFault);
}

TEST_F(TransactionFixture, FailedCommitUndoesEverything) {
  // A deferred foreign key is checked only when the outermost group commits,
  // so that commit fails, and nothing of the group may stay behind.
  ASSERT_TRUE(conn.exec("PRAGMA foreign_keys = ON;"
                        "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                        "CREATE TABLE child (parent_id INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)")
                  .ok());
  {
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx.ok());
    add("orphan's sibling");
    auto inner = Transaction::begin(conn);
    ASSERT_TRUE(inner.ok());
    // There is no parent 7, but the deferred check lets the insert pass, and the inner commit
    // after it too.
    ASSERT_TRUE(conn.execute("INSERT INTO child (parent_id) VALUES (7)").ok());
    ASSERT_TRUE(inner->commit().ok());
    // SQLite leaves the transaction open when a COMMIT fails on a deferred key, so it takes a
    // rollback to free the connection and drop the rows.
    Status s = tx->commit();
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("FOREIGN KEY"), std::string::npos) << s.error();
  }
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(*conn.query_int64("SELECT COUNT(*) FROM child"), 0);
}

TEST_F(TransactionFixture, InOneTransactionNestsAndUndoesAFailedBody) {
  auto outer = Transaction::begin(conn);
  ASSERT_TRUE(outer.ok());
  add("outer");
  // The failed Status makes the helper undo the body's savepoint and is handed back unchanged; the
  // outer group stays open.
  Status failed = in_one_transaction(conn, [&]() -> Status {
    add("inner");
    return fail("the body gave up");
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "the body gave up");
  EXPECT_TRUE(conn.in_transaction());

  auto counted = in_one_transaction(conn, [&]() -> Result<int64_t> {
    add("kept");
    return conn.query_int64("SELECT COUNT(*) FROM t");
  });
  ASSERT_TRUE(counted.ok()) << counted.error();
  // The count sees "outer" and "kept". A 3 would mean that the failed body had left "inner"
  // behind.
  EXPECT_EQ(*counted, 2);
  ASSERT_TRUE(outer->commit().ok());
  EXPECT_EQ(rows(), (Rows{"outer", "kept"}));
}

}  // namespace
}  // namespace quill
