// The state a kept answer is compared by: what moves it, what does not, and
// that no two connections share one.
#include "db/data_state.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quill {
namespace {

// The result has two layers: an error, or success that may still hold no state. Either one is
// recorded as a failure, and a default state is returned so that the caller never dereferences an
// empty value.
DataState state_of(Connection& conn) {
  auto state = data_state(conn);
  EXPECT_TRUE(state.ok()) << state.error();
  EXPECT_TRUE(state.ok() && state->has_value());
  return state.ok() && *state ? **state : DataState{};
}

TEST(DataState, MovesWithEveryChangeThatCouldChangeAnAnswer) {
  testing::TempDir dir;
  auto conn = Connection::open(dir / "x.db");
  auto other = Connection::open(dir / "x.db");
  ASSERT_TRUE(conn.ok() && other.ok());
  ASSERT_TRUE(conn->exec("PRAGMA journal_mode = WAL; CREATE TABLE t (a INTEGER, b TEXT);"
                         "INSERT INTO t VALUES (1, 'x');")
                  .ok());
  // The rows run in order on the same table, and `by_other` picks the connection that runs the
  // SQL. The state is read on `conn` in every case. A rolled-back write counts as a move although
  // the data ends up the same: that costs a needless fresh read, not a stale answer.
  const struct {
    const char* name;
    const char* sql;
    bool by_other;
    bool moves;
  } kChanges[] = {
      {"a read", "SELECT * FROM t", false, false},
      {"a write that finds no row", "UPDATE t SET b = 'y' WHERE a = 7", false, false},
      {"a write", "UPDATE t SET b = 'y'", false, true},
      {"a write rolled back", "BEGIN; DELETE FROM t; ROLLBACK", false, true},
      {"a change of the schema", "CREATE INDEX t_by_a ON t (a)", false, true},
      {"a write of another connection", "INSERT INTO t VALUES (2, 'z')", true, true},
      {"a read of another connection", "SELECT * FROM t", true, false},
  };
  for (const auto& c : kChanges) {
    // Taken anew for each row, so a move caused by an earlier row cannot count for this one.
    const DataState before = state_of(*conn);
    ASSERT_TRUE((c.by_other ? *other : *conn).exec(c.sql).ok()) << c.name;
    EXPECT_EQ(state_of(*conn) != before, c.moves) << c.name;
  }

  // Inside a transaction there is none: what is read there may be undone.
  ASSERT_TRUE(conn->exec("BEGIN").ok());
  // Having no state is a success with an empty value, not an error, so state_of cannot be used
  // here.
  auto inside = data_state(*conn);
  ASSERT_TRUE(inside.ok());
  EXPECT_FALSE(inside->has_value());
  ASSERT_TRUE(conn->exec("ROLLBACK").ok());

  // Two connections to the same file with the same history are told apart,
  // and a connection moved keeps its own.
  auto first = Connection::open(dir / "y.db");
  auto second = Connection::open(dir / "y.db");
  ASSERT_TRUE(first.ok() && second.ok());
  const DataState of_first = state_of(*first);
  EXPECT_NE(of_first, state_of(*second));
  Connection moved = std::move(*first);
  EXPECT_EQ(state_of(moved), of_first);
}

// An answer is found by its name and the state it was read in together; a mismatch in either gives
// a null pointer.
TEST(KeptAnswers, GivenOnlyInTheirStateAndGoneWithTheirConnection) {
  testing::TempDir dir;
  auto conn = Connection::open(dir / "x.db");
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(conn->exec("CREATE TABLE t (a INTEGER)").ok());
  const DataState read_in = state_of(*conn);
  keep_answer(*conn, "list", read_in, "[1]");
  ASSERT_NE(kept_answer(*conn, "list", read_in), nullptr);
  EXPECT_EQ(*kept_answer(*conn, "list", read_in), "[1]");
  EXPECT_EQ(kept_answer(*conn, "other", read_in), nullptr);

  ASSERT_TRUE(conn->exec("INSERT INTO t VALUES (1)").ok());
  EXPECT_EQ(kept_answer(*conn, "list", state_of(*conn)), nullptr);
  // Keeping under the same name again replaces the earlier answer: "[2]" is found in the new
  // state, and asking with `read_in` no longer gives "[1]".
  keep_answer(*conn, "list", state_of(*conn), "[2]");
  EXPECT_EQ(*kept_answer(*conn, "list", state_of(*conn)), "[2]");
  EXPECT_EQ(kept_answer(*conn, "list", read_in), nullptr);

  Connection moved = std::move(*conn);
  const DataState now = state_of(moved);
  ASSERT_NE(kept_answer(moved, "list", now), nullptr);
  // Kept answers follow a connection when it is moved, and closing it empties them.
  moved.close();
  EXPECT_TRUE(moved.kept_answers().by_name.empty());
}

}  // namespace
}  // namespace quill
