// Encrypting a plain database in place: the proven copy first, and the plain
// database usable after a failure at any step.
#include "db/encrypt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/db_test_util.h"
#include "db/migrations.h"
#include "db/open.h"
#include "root/area_hooks.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::test_key;
using testing::write_file;

// A plain database with a row still in its write-ahead log and a pre-upgrade copy beside it.
void make_plain(const std::filesystem::path& path, Connection* keep_open = nullptr) {
  auto conn = open_and_migrate_at(path, nullptr, build_area_hooks().tidy);
  ASSERT_TRUE(conn.ok()) << conn.error();
  ASSERT_TRUE(conn->exec("PRAGMA wal_autocheckpoint = 0").ok());
  ASSERT_TRUE(conn->exec("INSERT INTO settings VALUES ('in-wal', 'yes')").ok());
  write_file(path.parent_path() / "quillomere.backup", "SQLite format 3 plain copy");
  if (keep_open != nullptr) *keep_open = std::move(*conn);
}

bool opens_plain_with_row(const std::filesystem::path& path) {
  auto conn = open_database(path, nullptr);
  if (!conn.ok()) return false;
  auto v = conn->query_text("SELECT value FROM settings WHERE key = 'in-wal'");
  return v.ok() && v->has_value() && **v == "yes";
}

TEST(EncryptDatabase, ProvesTheCopyAndLeavesNoPlainFile) {
  TempDir dir;
  const auto path = dir / "quillomere.db";
  Connection held;
  make_plain(path, &held);
  write_file(dir / "quillomere.backup-new", "SQLite format 3 an upgrade's copy, cut short");
  ASSERT_TRUE(std::filesystem::file_size(sidecar_path(path, "-wal")) > 0);
  held = Connection();  // the caller closes its connections first
  DatabaseKey key = test_key(5);

  Status s = encrypt_database(path, key);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_FALSE(std::filesystem::exists(sidecar_path(path, "-wal")));
  EXPECT_FALSE(std::filesystem::exists(sidecar_path(path, "-shm")));
  EXPECT_FALSE(std::filesystem::exists(dir / "quillomere.backup"));
  EXPECT_FALSE(std::filesystem::exists(dir / "quillomere.backup-new"));
  EXPECT_FALSE(std::filesystem::exists(dir / "quillomere.db-encrypting"));
  EXPECT_NE(read_file(path).substr(0, 15), "SQLite format 3");
  EXPECT_FALSE(open_database(path, nullptr).ok());

  auto conn = open_database(path, &key);
  ASSERT_TRUE(conn.ok()) << conn.error();
  EXPECT_EQ(*read_schema_version(*conn), kSchemaVersion);
  EXPECT_EQ(**conn->query_text("SELECT value FROM settings WHERE key = 'in-wal'"), "yes");
}

TEST(EncryptDatabase, LeftoverCopyIsShreddedFirst) {
  TempDir dir;
  const auto path = dir / "quillomere.db";
  make_plain(path);
  write_file(dir / "quillomere.db-encrypting", std::string(70'000, 'x'));
  DatabaseKey key = test_key(6);
  ASSERT_TRUE(encrypt_database(path, key).ok());
  EXPECT_TRUE(open_database(path, &key).ok());
}

// Before the copy is proven, every failure leaves the plain database as it was.
class EncryptFailsEarly : public ::testing::TestWithParam<const char*> {};

TEST_P(EncryptFailsEarly, PlainDatabaseStaysUsable) {
  TempDir dir;
  const auto path = dir / "quillomere.db";
  make_plain(path);
  DatabaseKey key = test_key(7);
  const std::string step = GetParam();
  Status s = encrypt_database(path, key, [&](const char* at) -> Status {
    if (step == at) return fail("injected", ErrorCode::no_room);
    return Status::Ok();
  });
  ASSERT_FALSE(s.ok());
  // A full drive at any step is still a full drive to the caller, who words it.
  EXPECT_EQ(s.code(), ErrorCode::no_room);
  EXPECT_TRUE(opens_plain_with_row(path));
  EXPECT_TRUE(std::filesystem::exists(dir / "quillomere.backup"));
  if (step == std::string("export")) {
    EXPECT_EQ(s.error(), "could not encrypt the database: injected");
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, EncryptFailsEarly, ::testing::Values("attach", "export", "verify", "rename"));

// After the copy is proven, the database's name always opens with the key.
class EncryptFailsLate : public ::testing::TestWithParam<const char*> {};

TEST_P(EncryptFailsLate, NameAlwaysHoldsTheEncryptedDatabase) {
  TempDir dir;
  const auto path = dir / "quillomere.db";
  make_plain(path);
  DatabaseKey key = test_key(8);
  const std::string step = GetParam();
  Status s = encrypt_database(path, key, [&](const char* at) -> Status {
    if (step == at) return fail("injected");
    return Status::Ok();
  });
  ASSERT_FALSE(s.ok());
  auto conn = open_database(path, &key);
  ASSERT_TRUE(conn.ok()) << conn.error();
  EXPECT_EQ(**conn->query_text("SELECT value FROM settings WHERE key = 'in-wal'"), "yes");
}

INSTANTIATE_TEST_SUITE_P(Steps, EncryptFailsLate, ::testing::Values("shred-old", "shred-companions"));

TEST(EncryptDatabase, CopyWaitingUnderItsTemporaryNameIsPutInPlace) {
  // The process stopped after the plain file was gone but before the rename.
  TempDir dir;
  const auto path = dir / "quillomere.db";
  DatabaseKey key = test_key(4);
  {
    auto conn = open_and_migrate_at(dir / "quillomere.db-encrypting", &key, build_area_hooks().tidy);
    ASSERT_TRUE(conn->exec("INSERT INTO settings VALUES ('x', 'kept')").ok());
  }
  auto conn = open_and_migrate_at(path, &key, build_area_hooks().tidy);
  ASSERT_TRUE(conn.ok()) << conn.error();
  EXPECT_EQ(**conn->query_text("SELECT value FROM settings WHERE key = 'x'"), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir / "quillomere.db-encrypting"));
}

TEST(ShredFile, ZeroesAndRemoves) {
  TempDir dir;
  EXPECT_TRUE(shred_file(dir / "missing").ok());
  for (size_t size : {size_t{0}, size_t{65'537}}) {
    const auto path = dir / ("f" + std::to_string(size));
    write_file(path, std::string(size, 'a'));
    ASSERT_TRUE(shred_file(path).ok());
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(ShredFile, AShredThatStopsPartWayLeavesThePlainHeader) {
  // The header is zeroed last, so a copy whose shred stopped part-way still
  // reads as plain and is tried again at the next start. The shred is made to
  // stop for real: in a child limited to files of 64 KiB, every write at or
  // beyond that offset fails (EFBIG) whatever the file's size.
  TempDir dir;
  const auto path = dir / "quillomere.backup";
  {
    auto conn = open_database(path, nullptr);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->exec("CREATE TABLE t (v BLOB); INSERT INTO t VALUES (zeroblob(200000))").ok());
  }
  ASSERT_GT(std::filesystem::file_size(path), 65'536u);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{65'536, 65'536};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    ::_exit(shred_file(path).ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 1) << "the shred was to fail";
  EXPECT_TRUE(has_plain_header(path));

  ASSERT_TRUE(shred_file(path).ok());
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace quill
