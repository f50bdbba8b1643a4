/*
 * Rows are written to the action log through a guard's connection and read back through the
 * Database, to check their order, limits, JSON form, rollback and behaviour on failure. Tests that
 * write and then read end the guard's scope first, because the read takes the Database and not the
 * guard. The fixture gives each of its tests a newly migrated database of its own, while the
 * locked case uses a Database without a connection.
 */
#include "db/action_log.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/clock.h"
#include "db/open.h"
#include "root/area_hooks.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::TempDir;

// `dir` is declared before `db` so that it is destroyed after it: the database closes before its
// directory goes.
struct LogFixture : ::testing::Test {
  TempDir dir;
  Database db{std::move(*open_and_migrate_at(dir / "q.db", nullptr, build_area_hooks().tidy))};
};

TEST_F(LogFixture, ListsNewestFirstWithNullsAndLimits) {
  // A fixed clock gives all rows the same second, so the time alone cannot order them.
  TEST_ScopedClock clock([] { return uint64_t{1'700'000'000}; });
  {
    auto guard = with_database(db);
    // These 205 rows and the one below make 206, more than the 200 returned when no limit is
    // given.
    for (int i = 0; i < 205; ++i)
      log_action(guard->connection(), ActionKind::Write, std::nullopt, "row " + std::to_string(i));
    log_action(guard->connection(), ActionKind::RestoreBackup, std::string("a/b.pdf"), std::nullopt);
  }
  auto all = activity_recent(db, std::nullopt);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 200u);
  // Same second: the row written later comes first.
  EXPECT_EQ(all->front().action, "restore_backup");
  EXPECT_EQ(all->front().target, std::optional<std::string>("a/b.pdf"));
  EXPECT_FALSE(all->front().detail.has_value());
  EXPECT_EQ((*all)[1].detail, std::optional<std::string>("row 204"));
  EXPECT_EQ(all->front().at, "2023-11-14T22:13:20Z");

  // The id differs from run to run, so it is spliced in from the row. An absent detail must appear
  // as null, not be dropped.
  nlohmann::ordered_json j = all->front();
  EXPECT_EQ(j.dump(),
            R"({"id":")" + all->front().id +
                R"(","at":"2023-11-14T22:13:20Z","action":"restore_backup","target":"a/b.pdf","detail":null})");

  // Zero is a real limit and gives no rows, unlike nullopt.
  EXPECT_TRUE(activity_recent(db, 0)->empty());
  EXPECT_EQ(activity_recent(db, 1000)->size(), 206u);
  // A limit past the signed range is clamped, not turned into "no limit" by wrapping.
  EXPECT_EQ(activity_recent(db, std::numeric_limits<uint64_t>::max())->size(), 206u);
}

TEST_F(LogFixture, FailedInsertNeverFailsTheCaller) {
  auto guard = with_database(db);
  ASSERT_TRUE(guard->connection().exec("DROP TABLE action_log").ok());
  ::testing::internal::CaptureStderr();
  log_action(guard->connection(), ActionKind::Trash, std::nullopt, "moved to the trash");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "could not write to the action log: no such table: action_log\n");
}

// The log row goes in on the caller's own connection, so it shares the fate of the caller's
// transaction.
TEST_F(LogFixture, RowsRollBackWithTheirTransaction) {
  {
    auto guard = with_database(db);
    auto tx = Transaction::begin(guard->connection());
    log_action(guard->connection(), ActionKind::Import, std::string("x.pdf"), "imported");
    tx->rollback();
  }
  EXPECT_TRUE(activity_recent(db, std::nullopt)->empty());
}

TEST(ActionLog, LockedDatabaseAnswersTheLockedSentence) {
  Database db;
  auto r = activity_recent(db, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kLockedSentence);
}

}  // namespace
}  // namespace quill
