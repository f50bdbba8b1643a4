// Forgetting a document in the pre-upgrade copy, at the copy's own schema version.
#include "db/rolling_backup.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/migrations.h"
#include "db/open.h"
#include "support/fake_platform.h"

namespace quill {
namespace {

using testing::TestApp;

// Builds a copy at `version` holding one document with one row and, below
// version 6, an alias for that row's description plus one stale alias.
void make_copy(const std::filesystem::path& path, int version) {
  auto conn = open_database(path, nullptr);
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(TEST_migrate_to(*conn, version).ok());
  // Document d is the one to be forgotten, with its row t1. Document e and its row t2 must come
  // through untouched.
  ASSERT_TRUE(conn->exec(R"sql(
    INSERT INTO documents (id, path, created_at, updated_at) VALUES ('d', 'statements/jan.pdf', 't', 't'),
                                                                   ('e', 'keep.pdf', 't', 't');
    INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, description, created_at, updated_at)
      VALUES ('t1', 'd', 1, 5, 'out', 0, 'COFFEE', 't', 't'), ('t2', 'e', 1, 5, 'out', 0, 'RENT', 't', 't');
  )sql")
                  .ok());
  // The aliases table is gone from version 6 on. Alias a1 matches the description of d's row and
  // a2 that of e's row, so only a1 should go along with d.
  if (version < 6) {
    ASSERT_TRUE(conn->exec(R"sql(
      INSERT INTO aliases VALUES ('a1', 'COFFEE', 1, 'Contact 1', 't', 't'), ('a2', 'RENT', 2, 'Contact 2', 't', 't');
    )sql")
                    .ok());
  }
}

struct RollingBackup : ::testing::Test {
  TestApp t;
  // Only a path: each test decides whether a file is there. It is declared after t because its
  // initial value asks t for the folder.
  std::filesystem::path copy = t.data_dir() / "quillomere.backup";
  Connection live;
  void SetUp() override {
    auto conn = open_and_migrate(*t.app, nullptr);
    ASSERT_TRUE(conn.ok()) << conn.error();
    live = std::move(*conn);
  }
};

TEST_F(RollingBackup, NoCopyDoesNothing) {
  ::testing::internal::CaptureStderr();
  // A missing copy is the ordinary case, so it must pass without a word on stderr.
  forget_in_rolling_backup(*t.app, live, "statements/jan.pdf");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(RollingBackup, OldCopyLosesTheDocumentAndItsAliases) {
  // Version 3 is older than the live schema, so the work must suit tables the live database no
  // longer has.
  make_copy(copy, 3);
  ::testing::internal::CaptureStderr();
  forget_in_rolling_backup(*t.app, live, "statements/jan.pdf");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  auto conn = open_database(copy, nullptr);
  // Only e is left of the two documents, and only t2 of the two rows.
  EXPECT_EQ(*conn->query_int64("SELECT count(*) FROM documents"), 1);
  EXPECT_EQ(*conn->query_int64("SELECT count(*) FROM transactions"), 1);
  EXPECT_EQ(**conn->query_text("SELECT description FROM aliases"), "RENT");
  // The copy is detached again: the live connection sees no such schema.
  EXPECT_FALSE(live.exec("SELECT 1 FROM rolling_backup.documents").ok());
}

TEST_F(RollingBackup, CopyWithoutDocumentsIsLeftAlone) {
  {
    auto conn = open_database(copy, nullptr);
    // This copy has no documents table at all, so there is nothing to forget, and that is not a
    // failure to report.
    ASSERT_TRUE(conn->exec("CREATE TABLE other (x)").ok());
  }
  ::testing::internal::CaptureStderr();
  forget_in_rolling_backup(*t.app, live, "a.pdf");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(RollingBackup, ReminderInTheCopyNoLongerHoldsTheDocument) {
  make_copy(copy, 7);
  {
    auto conn = open_database(copy, nullptr);
    // A reminder blocks the deletion of its document, so d cannot simply be deleted while r points
    // at it.
    ASSERT_TRUE(conn->exec("INSERT INTO reminders (id, document_id, title, due_at, created_at, updated_at) "
                           "VALUES ('r', 'd', 'x', 't', 't', 't')")
                    .ok());
  }
  // SQLite enforces foreign keys per connection, so this makes sure the reminder's hold applies to
  // the connection that does the work.
  ASSERT_TRUE(live.exec("PRAGMA foreign_keys = ON").ok());
  ::testing::internal::CaptureStderr();
  forget_in_rolling_backup(*t.app, live, "statements/jan.pdf");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  auto conn = open_database(copy, nullptr);
  EXPECT_EQ(*conn->query_int64("SELECT count(*) FROM documents WHERE path = 'statements/jan.pdf'"), 0);
  // The reminder itself is kept and only its link to the document is cleared.
  EXPECT_EQ(*conn->query_int64("SELECT count(*) FROM reminders WHERE document_id IS NULL"), 1);
  EXPECT_FALSE(live.exec("SELECT 1 FROM rolling_backup.documents").ok());
}

}  // namespace
}  // namespace quill
