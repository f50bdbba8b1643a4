// Commits forced to the disk after the database lock is let go, on real
// SQLCipher files in temporary folders: within the scope the connection commits
// without forcing its log, it is back at its own level after, and the log is
// forced when asked, through the application's one way of forcing a file.
#include "db/log_sync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/sync.h"
#include "db/db_test_util.h"
#include "db/open.h"
#include "root/area_hooks.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::TempDir;

std::vector<std::string> g_forced;
int g_fail_with = 0;

int file_sync_seen(int fd) {
  char target[PATH_MAX] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  g_forced.push_back(n > 0 ? std::string(target, static_cast<size_t>(n)) : "?");
  if (g_fail_with == 0) return ::fsync(fd);
  errno = g_fail_with;
  return -1;
}

class LogForcedLaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_forced.clear();
    g_fail_with = 0;
    TEST_set_file_fsync(&file_sync_seen);
  }
  void TearDown() override { TEST_set_file_fsync(nullptr); }

  int64_t level(Connection& conn) {
    auto got = conn.query_int64("PRAGMA synchronous");
    return got.ok() ? *got : -1;
  }
};

TEST_F(LogForcedLaterTest, CommitsWithinItLeaveTheLogToBeForcedAfterAndTheLevelComesBack) {
  for (const bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "keyed" : "plain");
    TempDir dir;
    const auto path = dir / "q.db";
    const DatabaseKey key = testing::test_key(4);
    auto conn = open_and_migrate_at(path, keyed ? &key : nullptr, build_area_hooks().tidy);
    ASSERT_TRUE(conn.ok()) << conn.error();
    const int64_t own = level(*conn);
    ASSERT_GT(own, 1) << "every commit of the application is forced as it is made";
    std::filesystem::path log;
    {
      LogForcedLater later(*conn);
      EXPECT_EQ(level(*conn), 1) << "a commit writes the log, in order, without forcing it";
      ASSERT_TRUE(conn->exec("CREATE TABLE t (x)").ok());
      ASSERT_TRUE(conn->exec("INSERT INTO t VALUES (1)").ok());
      log = later.log();
    }
    EXPECT_EQ(level(*conn), own) << "the commands' own commits are forced again";
    EXPECT_EQ(log, std::filesystem::path(path.string() + "-wal"));
    g_forced.clear();
    ASSERT_TRUE(force_log(log).ok());
    EXPECT_EQ(g_forced, std::vector<std::string>{std::filesystem::canonical(log).string()});
  }
}

// Work a destructor does while another exception unwinds (a guard's tidy on
// the way out of a failed command) forces its commits as any other: its own
// scope ended, no exception passed through it. One that an exception leaves
// throws nothing more.
TEST_F(LogForcedLaterTest, OnlyAnExceptionThroughItsOwnScopeLeavesTheLevelAsItIs) {
  TempDir dir;
  auto conn = open_and_migrate_at(dir / "q.db", nullptr, build_area_hooks().tidy);
  ASSERT_TRUE(conn.ok()) << conn.error();
  const int64_t own = level(*conn);
  ASSERT_GT(own, 1);

  struct WritesWhileUnwound {
    Connection& conn;
    ~WritesWhileUnwound() {
      LogForcedLater later(conn);
      (void)conn.exec("CREATE TABLE IF NOT EXISTS t (x)");
    }
  };
  try {
    WritesWhileUnwound tidy{*conn};
    throw std::runtime_error("the command failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(level(*conn), own) << "a scope ended inside another's unwinding is put back";

  try {
    LogForcedLater later(*conn);
    throw std::runtime_error("the write failed");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the write failed") << "the unwinding exception is the one that arrives";
  }
  EXPECT_EQ(level(*conn), 1) << "an exception through its scope leaves the connection as it is";
}

TEST_F(LogForcedLaterTest, NothingIsLeftToForceWhereThereIsNoLogOrItIsGone) {
  // A database in memory has no file to force.
  auto memory = Connection::open(":memory:");
  ASSERT_TRUE(memory.ok()) << memory.error();
  {
    LogForcedLater later(*memory);
    EXPECT_TRUE(later.log().empty());
  }
  EXPECT_TRUE(force_log({}).ok());
  // Closing the database copied the log into it, forced, and removed it.
  TempDir dir;
  EXPECT_TRUE(force_log(dir / "q.db-wal").ok());
  EXPECT_TRUE(g_forced.empty());
}

TEST_F(LogForcedLaterTest, AForceThatFailsSaysSoInItsKind) {
  TempDir dir;
  const auto path = dir / "q.db";
  auto conn = open_and_migrate_at(path, nullptr, build_area_hooks().tidy);
  ASSERT_TRUE(conn.ok()) << conn.error();
  std::filesystem::path log;
  {
    LogForcedLater later(*conn);
    ASSERT_TRUE(conn->exec("CREATE TABLE t (x)").ok());
    log = later.log();
  }
  struct Case {
    int err;
    const char* sentence;
    ErrorCode code;
  };
  for (const Case& c :
       {Case{EIO, "could not force the records to the disk: Input/output error", ErrorCode::failed},
        Case{ENOSPC, "could not force the records to the disk: No space left on device", ErrorCode::no_room}}) {
    g_fail_with = c.err;
    Status s = force_log(log);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.sentence);
    EXPECT_EQ(s.code(), c.code);
  }
}

}  // namespace
}  // namespace quill
