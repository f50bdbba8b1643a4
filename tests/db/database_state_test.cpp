// The Database guard, the broken mark and the settings table.
#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "db/database.h"
#include "db/open.h"
#include "root/area_hooks.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::TempDir;

// A helper that returns a value cannot use ASSERT macros, so a failed open is thrown and ends the
// test with its message.
Database open_db(const TempDir& dir) {
  auto conn = open_and_migrate_at(dir / "q.db", nullptr, build_area_hooks().tidy);
  if (!conn.ok()) throw std::runtime_error(conn.error());
  return Database(std::move(*conn));
}

TEST(DatabaseGuard, LockedAnswersTheLockedSentence) {
  Database db;
  auto guard = with_database(db);
  ASSERT_FALSE(guard.ok());
  EXPECT_EQ(guard.error(), "Quillomere is locked. Open it and enter your passphrase.");
  EXPECT_FALSE(is_unlocked(db));
}

// The exception leaves while the guard is held, and that marks the Database as broken. From then
// on it gives no guard, counts as not unlocked and takes no new connection.
TEST(DatabaseGuard, AFailedHolderLeavesTheLockBrokenForGood) {
  TempDir dir;
  Database db = open_db(dir);
  EXPECT_TRUE(is_unlocked(db));
  try {
    auto guard = with_database(db);
    ASSERT_TRUE(guard.ok());
    throw FatalFault("unexpected state");
  } catch (const FatalFault&) {
  }
  auto again = with_database(db);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "database is busy");
  EXPECT_FALSE(is_unlocked(db));

  // The replacement is a sound connection to another file, so the refusal below comes from the
  // mark and not from the connection.
  auto fresh = open_and_migrate_at(dir / "other.db", nullptr, build_area_hooks().tidy);
  Status s = set_connection(db, std::move(*fresh));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "database is busy");
}

// Unlike FatalFault above, running out of memory does not break the lock.
TEST(DatabaseGuard, AHolderThatRanOutOfMemoryLeavesTheLockUsable) {
  TempDir dir;
  Database db = open_db(dir);
  try {
    auto guard = with_database(db);
    ASSERT_TRUE(guard.ok());
    // Declared after the guard, the transaction is destroyed first, so its rollback runs while the
    // lock is still held.
    auto tx = Transaction::begin(guard->connection(), true);
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(guard->connection().exec("INSERT INTO settings (key, value) VALUES ('half', 'done')").ok());
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  auto again = with_database(db);
  ASSERT_TRUE(again.ok()) << again.error();
  // What the holder began was undone as it unwound.
  EXPECT_FALSE(again->connection().in_transaction());
  // A missing key is a success with no value, which is how the undone insert shows.
  auto half = read_setting(again->connection(), "half");
  ASSERT_TRUE(half.ok());
  EXPECT_EQ(*half, std::nullopt);
}

TEST(DatabaseGuard, SetConnectionSwapsAndLockWaitsForTheHolder) {
  TempDir dir;
  Database db = open_db(dir);
  std::atomic<bool> holder_done{false};
  auto guard = with_database(db);
  ASSERT_TRUE(guard.ok());
  // set_connection has to wait in this thread for as long as the guard below is held.
  std::thread locker([&] { EXPECT_TRUE(set_connection(db, std::nullopt).ok()); });
  // The holder finishes its work on the old connection before the swap happens.
  EXPECT_TRUE(guard->connection().execute("INSERT INTO settings VALUES ('k', 'v')").ok());
  holder_done = true;
  { auto released = std::move(*guard); }
  // The guard must be released before this join; otherwise each thread would wait for the other.
  locker.join();
  EXPECT_TRUE(holder_done);
  EXPECT_FALSE(is_unlocked(db));
}

TEST(Settings, ReadWriteReplace) {
  TempDir dir;
  Database db = open_db(dir);
  auto guard = with_database(db);
  Connection& conn = guard->connection();
  EXPECT_FALSE(read_setting(conn, "lock_after_minutes")->has_value());
  ASSERT_TRUE(write_setting(conn, "lock_after_minutes", "5").ok());
  // The second write replaces the first, so the count below stays at 1 for the key.
  ASSERT_TRUE(write_setting(conn, "lock_after_minutes", "10").ok());
  EXPECT_EQ(**read_setting(conn, "lock_after_minutes"), "10");
  EXPECT_EQ(*conn.query_int64("SELECT count(*) FROM settings WHERE key = 'lock_after_minutes'"), 1);

  // x'05' is a blob, which is not read as text. Only the start of the message is compared, up to
  // the part that gives the cause.
  ASSERT_TRUE(conn.exec("INSERT INTO settings VALUES ('number', x'05')").ok());
  auto odd = read_setting(conn, "number");
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error().rfind("could not read the setting number: ", 0), 0u);

  // Without its table the write fails, and the message names the key as well as SQLite's reason.
  ASSERT_TRUE(conn.exec("DROP TABLE settings").ok());
  Status s = write_setting(conn, "a", "b");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "could not save the setting a: no such table: settings");
}

// The suffix goes after the extension and does not replace it, matching how SQLite names its
// write-ahead log.
TEST(Settings, SidecarPathAppendsToTheName) {
  EXPECT_EQ(sidecar_path("/data/quillomere.db", "-wal"), std::filesystem::path("/data/quillomere.db-wal"));
}

}  // namespace
}  // namespace quill
