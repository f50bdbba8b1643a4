// The write-ahead log's checkpoints beside the live connection, on real
// SQLCipher files in temporary folders: the commit that fills the log leaves
// its copy to the thread, the connection reads and writes while that copy
// waits, and what was committed is all there when the file is opened again.
#include "db/wal_checkpoints.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/database.h"
#include "db/db_test_util.h"
#include "db/open.h"
#include "root/area_hooks.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::TempDir;
using testing::test_key;

// A commit of about 1.5 times the log's limit of pages, of 4096 bytes each.
constexpr int64_t kBlobBytes = kWalCheckpointPages * 6 * 1024;

Status write_blob(Connection& conn) {
  auto written = conn.execute("INSERT INTO blobs (data) VALUES (zeroblob(?1))", {kBlobBytes});
  if (!written.ok()) return written.failure();
  return Status::Ok();
}

int64_t rows(Connection& conn) {
  auto count = conn.query_int64("SELECT COUNT(*) FROM blobs");
  return count.ok() ? *count : -1;
}

struct Keying {
  const char* name;
  std::optional<DatabaseKey> key;
};

TEST(WalCheckpoints, TheCommitThatFillsTheLogLeavesItsCopyToTheThread) {
  for (const Keying& keying : {Keying{"plain", std::nullopt}, Keying{"keyed", test_key(3)}}) {
    SCOPED_TRACE(keying.name);
    TempDir dir;
    const auto path = dir / "q.db";
    const DatabaseKey* key = keying.key ? &*keying.key : nullptr;
    {
      auto conn = open_and_migrate_at(path, key, build_area_hooks().tidy);
      ASSERT_TRUE(conn.ok()) << conn.error();
      ASSERT_TRUE(conn->exec("CREATE TABLE blobs (data BLOB)").ok());
      const auto before = std::filesystem::file_size(path);
      TEST_hold_checkpoints_beside(conn->get(), true);
      ASSERT_TRUE(write_blob(*conn).ok());
      // The commit returned with the log full and nothing of it copied: the
      // copy waits for the thread, and the connection goes on meanwhile.
      EXPECT_EQ(std::filesystem::file_size(path), before);
      EXPECT_EQ(rows(*conn), 1);
      ASSERT_TRUE(write_blob(*conn).ok());
      TEST_hold_checkpoints_beside(conn->get(), false);
      EXPECT_EQ(TEST_checkpoints_beside(conn->get()), 1) << "the asks made while held are one copy";
      EXPECT_GT(std::filesystem::file_size(path), static_cast<uintmax_t>(2 * kBlobBytes));
      // The log starts again from its beginning at the next write, so it
      // never grows past what one copy leaves.
      ASSERT_TRUE(write_blob(*conn).ok());
      EXPECT_GE(TEST_checkpoints_beside(conn->get()), 2);
      EXPECT_LT(std::filesystem::file_size(sidecar_path(path, "-wal")), static_cast<uintmax_t>(3 * kBlobBytes));
    }
    auto again = open_database(path, key);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(rows(*again), 3);
  }
}

TEST(WalCheckpoints, AThreadThatCannotOpenTheFileLeavesTheCopyToTheCommit) {
  // The thread's connection refused under another key, or the file moved
  // away while open (the thread never makes one in its place): the engine's
  // own checkpoint is done at the next commit, as without the thread.
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved away" : "another key");
    TempDir dir;
    const auto path = dir / "q.db";
    const auto now_at = moved ? dir / "elsewhere.db" : path;
    const DatabaseKey key = test_key(5);
    auto conn = open_database(path, &key);
    ASSERT_TRUE(conn.ok()) << conn.error();
    ASSERT_TRUE(conn->exec("PRAGMA journal_mode = WAL").ok());
    ASSERT_TRUE(conn->exec("CREATE TABLE blobs (data BLOB)").ok());
    if (!moved) conn->remember_key(test_key(9));
    checkpoint_beside(*conn, path);
    if (moved) std::filesystem::rename(path, now_at);
    const auto before = std::filesystem::file_size(now_at);
    ASSERT_TRUE(write_blob(*conn).ok());
    EXPECT_EQ(TEST_checkpoints_beside(conn->get()), 0);
    EXPECT_EQ(std::filesystem::file_size(now_at), before);
    ASSERT_TRUE(conn->execute("INSERT INTO blobs (data) VALUES (x'00')").ok());
    EXPECT_GT(std::filesystem::file_size(now_at), static_cast<uintmax_t>(kBlobBytes));
    EXPECT_EQ(rows(*conn), 2);
    EXPECT_EQ(std::filesystem::exists(path), !moved);
  }
}

}  // namespace
}  // namespace quill
