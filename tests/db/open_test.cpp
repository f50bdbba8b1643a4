// Opening, keying and migrating real SQLCipher files in temporary folders.
#include "db/open.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/compat.h"
#include "db/db_test_util.h"
#include "db/migrations.h"
#include "root/area_hooks.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::read_file;
using testing::schema_names;
using testing::TempDir;
using testing::test_key;

// Opens, keys and migrates real database files and checks what is on the disk and in the schema
// afterwards. Most tests go through open_and_migrate_at, which brings a file to kSchemaVersion.
// open_database opens a file at the version it has, so the tests use it to prepare an older file
// or to look at one without changing its schema. make_database_at builds the older files step by
// step. A connection that prepares a file sits in a block of its own or in a helper, so that it is
// closed before the next opening. The last test replaces the file under a held database guard.
TEST(DatabaseEngine, IsSqlcipherNotPlainSqlite) {
  // If plain SQLite were linked first, PRAGMA key would silently do nothing.
  TempDir dir;
  auto conn = Connection::open(dir / "x.db");
  ASSERT_TRUE(conn.ok());
  auto version = conn->query_text("PRAGMA cipher_version");
  ASSERT_TRUE(version.ok());
  ASSERT_TRUE(version->has_value()) << "PRAGMA cipher_version gave no row";
  EXPECT_FALSE((*version)->empty());
}

TEST(DatabaseOpen, KeyTextIsRawUpperCaseHex) {
  DatabaseKey key;
  // The first byte is below 0x10, so a conversion that dropped leading zeros would give "A" and
  // not "0A". The others run from 0xf1 to 0xff and then round from 0xf0 again, which puts hex
  // letters in each of them.
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i == 0 ? 0x0a : 0xf0 + (i % 16));
  SecretText text = sqlcipher_key_text(key);
  // x, two quotes and two digits a byte: 3 + 64 = 67 for a key of 32 bytes.
  ASSERT_EQ(text.str().size(), 67u);
  EXPECT_EQ(text.str().substr(0, 4), "x'0A");
  EXPECT_EQ(text.str().back(), '\'');
  // The leading x is not a hex digit, so the whole text can be searched for lower-case digits.
  EXPECT_EQ(text.str().find_first_of("abcdef"), std::string::npos);
}

TEST(DatabaseOpen, NewPlainDatabaseGetsTheWholeSchema) {
  TempDir dir;
  auto conn = open_and_migrate_at(dir / "quillomere.db", nullptr, build_area_hooks().tidy);
  ASSERT_TRUE(conn.ok()) << conn.error();
  EXPECT_EQ(*read_schema_version(*conn), kSchemaVersion);
  // A file that did not exist before has nothing worth keeping, so no copy is made on the way up.
  EXPECT_FALSE(std::filesystem::exists(dir / "quillomere.backup"));

  // Whole sets are compared, so a table that a migration adds, renames or forgets to drop fails
  // here until the list agrees. The index list below works the same way.
  const std::set<std::string> tables = {
      "settings",   "dashboards", "widgets",       "accounts",    "documents",       "document_text",  "transactions",
      "reminders",  "action_log", "ai_clients",    "ai_programs", "grants",          "grant_accounts", "disclosures",
      "categories", "contacts",   "contact_lines", "rules",       "attachment_links"};
  EXPECT_EQ(schema_names(*conn, "table"), tables);
  const std::set<std::string> indexes = {"widgets_by_dashboard",
                                         "documents_by_type",
                                         "documents_by_date",
                                         "documents_by_due",
                                         "documents_unverified",
                                         "documents_by_account",
                                         "documents_by_account_id",
                                         "documents_by_hash",
                                         "transactions_by_date",
                                         "transactions_by_category",
                                         "reminders_pending",
                                         "action_log_by_time",
                                         "disclosures_by_client",
                                         "categories_name",
                                         "categories_listed",
                                         "contact_lines_by_contact",
                                         "rules_category_key",
                                         "rules_contact_key",
                                         "attachment_links_by_transaction"};
  EXPECT_EQ(schema_names(*conn, "index"), indexes);

  EXPECT_EQ(*conn->query_int64("SELECT count(*) FROM categories WHERE shipped = 1"), 20);
  EXPECT_EQ(*conn->query_int64("SELECT count(*) FROM categories WHERE shared = 1"), 16);
  // The first star takes the value out of the Result, the second out of the optional, which is
  // empty when the query gave no row.
  EXPECT_EQ(**conn->query_text("SELECT name FROM categories WHERE id = 'shipped-bills'"), "Bills and utilities");
  auto created = conn->query_text("SELECT created_at FROM categories LIMIT 1");
  EXPECT_EQ((*created)->size(), 20u);
  // WAL mode is stored in the file, while foreign_keys and secure_delete belong to the connection.
  // The last two therefore show how this connection was set up, not what the file remembers.
  EXPECT_EQ(**conn->query_text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(*conn->query_int64("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(*conn->query_int64("PRAGMA secure_delete"), 1);

  auto columns = table_columns(*conn, "main", "transactions");
  ASSERT_TRUE(columns.ok());
  // ALTER TABLE ADD COLUMN puts a new column at the end, so a later migration that adds one to
  // transactions has to change this name.
  EXPECT_EQ(columns->back(), "category_by_hand");
}

// A file of no bytes has no header to show that it is plain. Without a key it must still open as a
// new database, and not be refused as an encrypted one whose vault is missing.
TEST(DatabaseOpen, EmptyFileIsTreatedAsPlain) {
  TempDir dir;
  testing::write_file(dir / "quillomere.db", "");
  auto conn = open_and_migrate_at(dir / "quillomere.db", nullptr, build_area_hooks().tidy);
  ASSERT_TRUE(conn.ok()) << conn.error();
  EXPECT_EQ(*read_schema_version(*conn), kSchemaVersion);
}

TEST(DatabaseOpen, EncryptedFileWithKeyHidesItsHeaderAndReopens) {
  TempDir dir;
  const auto path = dir / "quillomere.db";
  DatabaseKey key = test_key(3);
  {
    auto conn = open_and_migrate_at(path, &key, build_area_hooks().tidy);
    ASSERT_TRUE(conn.ok()) << conn.error();
    // The row is written before the block closes the connection, so reading it back below proves
    // that the same key opens the same data, not just that the file opens.
    ASSERT_TRUE(conn->execute("INSERT INTO settings (key, value) VALUES ('a', 'b')").ok());
  }
  // A plain database begins with these 15 characters and a zero byte. SQLCipher puts its salt
  // there by default, so the text must be absent once a key was used.
  EXPECT_NE(read_file(path).substr(0, 15), "SQLite format 3");

  auto again = open_and_migrate_at(path, &key, build_area_hooks().tidy);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(**again->query_text("SELECT value FROM settings WHERE key = 'a'"), "b");
}

TEST(DatabaseOpen, WrongKeysAndMissingVaultAreRefusedWithTheirSentences) {
  TempDir dir;
  const auto encrypted = dir / "enc.db";
  const auto plain = dir / "plain.db";
  DatabaseKey key = test_key(1);
  DatabaseKey other = test_key(2);
  // The returned connection is a temporary that ends with this statement, so the file is closed
  // before its bytes are read below.
  ASSERT_TRUE(open_and_migrate_at(encrypted, &key, build_area_hooks().tidy).ok());
  ASSERT_TRUE(open_and_migrate_at(plain, nullptr, build_area_hooks().tidy).ok());
  const std::string before = read_file(encrypted);

  auto wrong = open_database(encrypted, &other);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "could not read the database with that key");

  // With a key set, the engine tries to decrypt pages that were never encrypted and can make no
  // sense of them. That is why a plain file gives the same sentence as a wrong key.
  auto plain_with_key = open_database(plain, &key);
  ASSERT_FALSE(plain_with_key.ok());
  EXPECT_EQ(plain_with_key.error(), "could not read the database with that key");

  // Having no key at all is told apart from having the wrong one, because the person can act on it
  // by putting the vault file back.
  auto without = open_database(encrypted, nullptr);
  ASSERT_FALSE(without.ok());
  EXPECT_EQ(without.error(),
            "This database is encrypted, but the vault file that unlocks it is missing. Put vault.json back beside "
            "it, or delete the database to start again from your documents.");
  // Three openings were refused, two of them on this file, and none may have written to it, since
  // the right key must still open it.
  EXPECT_EQ(read_file(encrypted), before);
}

// Builds a database at `version` with the migrations' own SQL, as an older
// build would have left it.
void make_database_at(const std::filesystem::path& path, int version, const DatabaseKey* key) {
  // open_and_migrate_at would go straight on to kSchemaVersion, so the file is opened without
  // migrating and then taken only as far as asked. A failed ASSERT returns from this helper alone;
  // the calling test carries on.
  auto conn = open_database(path, key);
  ASSERT_TRUE(conn.ok()) << conn.error();
  ASSERT_TRUE(conn->exec("PRAGMA journal_mode = WAL").ok());
  auto migrated = TEST_migrate_to(*conn, version);
  ASSERT_TRUE(migrated.ok()) << migrated.error();
  ASSERT_EQ(*read_schema_version(*conn), version);
}

// The parameter is the schema version the file starts from.
class OlderDatabase : public ::testing::TestWithParam<int> {};

TEST_P(OlderDatabase, IsCopiedThenMigrated) {
  const int version = GetParam();
  TempDir dir;
  const auto path = dir / "quillomere.db";
  DatabaseKey key = test_key(9);
  make_database_at(path, version, &key);
  // The settings table exists from version 1 on, so a version 0 file has nowhere to put the marker
  // row. The block closes this connection before the upgrade opens the file.
  if (version >= 1) {
    auto conn = open_database(path, &key);
    ASSERT_TRUE(conn->execute("INSERT INTO settings (key, value) VALUES ('kept', 'yes')").ok());
  }
  // A leftover under this name must neither stop the upgrade nor survive it, which the checks
  // below confirm.
  testing::write_file(dir / "quillomere.backup-new", "left by a crash");

  auto conn = open_and_migrate_at(path, &key, build_area_hooks().tidy);
  ASSERT_TRUE(conn.ok()) << conn.error();
  EXPECT_EQ(*read_schema_version(*conn), kSchemaVersion);
  // Version 0 has no schema yet and so nothing to keep: no copy is expected. Returning here also
  // skips the checks on the marker row, which was never written.
  if (version == 0) {
    EXPECT_FALSE(std::filesystem::exists(dir / "quillomere.backup"));
    return;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "quillomere.backup-new"));
  EXPECT_EQ(**conn->query_text("SELECT value FROM settings WHERE key = 'kept'"), "yes");
  // The copy holds the database as it was, at its old version, under the same key.
  auto copy = open_database(dir / "quillomere.backup", &key);
  ASSERT_TRUE(copy.ok()) << copy.error();
  // Opening the copy does not migrate it, so this is the version stored in the file. For a start
  // at 3 it reads 3, while the live database already reads kSchemaVersion.
  EXPECT_EQ(*read_schema_version(*copy), version);
  EXPECT_EQ(**copy->query_text("SELECT value FROM settings WHERE key = 'kept'"), "yes");
}

// Range leaves out its upper end, so the cases run from 0 to kSchemaVersion - 1, and a new
// migration gets its case without a change here. The current version has its own test below.
INSTANTIATE_TEST_SUITE_P(Versions, OlderDatabase, ::testing::Range(0, kSchemaVersion));

TEST(DatabaseOpen, CurrentDatabaseGetsNoCopy) {
  TempDir dir;
  const auto path = dir / "quillomere.db";
  ASSERT_TRUE(open_and_migrate_at(path, nullptr, build_area_hooks().tidy).ok());
  // The first opening creates the file, the second finds it current. With no migration to run
  // there is nothing to protect, and a copy would only replace an older one.
  ASSERT_TRUE(open_and_migrate_at(path, nullptr, build_area_hooks().tidy).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "quillomere.backup"));
}

TEST(DatabaseOpen, NewerDatabaseIsRefusedUnchanged) {
  TempDir dir;
  const auto path = dir / "quillomere.db";
  {
    auto conn = open_and_migrate_at(path, nullptr, build_area_hooks().tidy);
    // The schema version lives in user_version, so raising it by one is enough to make the file
    // look like the work of a later build.
    ASSERT_TRUE(conn->exec("PRAGMA user_version = " + std::to_string(kSchemaVersion + 1)).ok());
  }
  auto conn = open_and_migrate_at(path, nullptr, build_area_hooks().tidy);
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error(), "this database was created by a newer version of Quillomere (schema v" +
                              std::to_string(kSchemaVersion + 1) + ", this build understands up to v" +
                              std::to_string(kSchemaVersion) + "). Update Quillomere to open it.");
  // The refusal has to come before the copy is made, or a file this build cannot read would take
  // the place of an earlier copy.
  EXPECT_FALSE(std::filesystem::exists(dir / "quillomere.backup"));
}

TEST(DatabaseMigrations, FailedMigrationRollsBackToTheLastCommitted) {
  TempDir dir;
  const auto path = dir / "quillomere.db";
  make_database_at(path, 6, nullptr);
  {
    // A table in the way makes migration 7's CREATE TABLE rules fail.
    auto conn = open_database(path, nullptr);
    ASSERT_TRUE(conn->exec("CREATE TABLE rules (x)").ok());
  }
  auto conn = open_and_migrate_at(path, nullptr, build_area_hooks().tidy);
  ASSERT_FALSE(conn.ok());
  // The sentence carries the number and title of the migration and then the engine's own words, so
  // changing any of the three changes this text.
  EXPECT_EQ(conn.error(), "migration v7 (rules the person writes) failed: table rules already exists");
  // Opened without migrating, since another run of the migrations would hide the state the failed
  // one left.
  auto reopened = open_database(path, nullptr);
  EXPECT_EQ(*read_schema_version(*reopened), 6);
  // SQLite undoes schema changes with the transaction, so no working table of the failed step may
  // remain. The version stays at 6 and the upgrade can start again from there.
  EXPECT_FALSE(*table_exists(*reopened, "main", "contact_lines_new"));
}

TEST(DatabaseMigrations, DataMovesAsEachMigrationSays) {
  TempDir dir;
  const auto path = dir / "quillomere.db";
  // Version 5 still has the aliases table and the old document types, which the later migrations
  // remove or convert.
  make_database_at(path, 5, nullptr);
  {
    auto conn = open_database(path, nullptr);
    // The rows come in contrasts: one setting that must go and one that must stay, two documents
    // to convert and one to leave, one transaction with a category and one without.
    ASSERT_TRUE(conn->exec(R"sql(
      INSERT INTO settings VALUES ('aliases.highest_ordinal', '4'), ('other', 'stays');
      INSERT INTO aliases VALUES ('a1', 'SHOP', 1, 'Contact 1', 't', 't');
      INSERT INTO documents (id, path, doc_type, created_at, updated_at) VALUES
        ('d1', 'a.pdf', 'bill', 't', 't'), ('d2', 'b.pdf', 'receipt', 't', 't'), ('d3', 'c.pdf', 'bank_statement', 't', 't');
      INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, created_at, updated_at, category_id)
        VALUES ('t1', 'd3', 1, 5, 'out', 0, 't', 't', 'shipped-cash'), ('t2', 'd3', 2, 5, 'in', 5, 't', 't', NULL);
    )sql")
                    .ok());
  }
  auto conn = open_and_migrate_at(path, nullptr, build_area_hooks().tidy);
  ASSERT_TRUE(conn.ok()) << conn.error();
  EXPECT_FALSE(*table_exists(*conn, "main", "aliases"));
  EXPECT_FALSE(conn->query_text("SELECT value FROM settings WHERE key = 'aliases.highest_ordinal'")->has_value());
  EXPECT_EQ(**conn->query_text("SELECT value FROM settings WHERE key = 'other'"), "stays");
  // The bill and the receipt became attachments, which makes 2; the bank statement keeps its type.
  EXPECT_EQ(*conn->query_int64("SELECT count(*) FROM documents WHERE doc_type = 'attachment'"), 2);
  EXPECT_EQ(**conn->query_text("SELECT doc_type FROM documents WHERE id = 'd3'"), "bank_statement");
  // A category already present at the upgrade counts as chosen by hand, so t1 gets 1 and t2, which
  // had none, gets 0.
  EXPECT_EQ(*conn->query_int64("SELECT category_by_hand FROM transactions WHERE id = 't1'"), 1);
  EXPECT_EQ(*conn->query_int64("SELECT category_by_hand FROM transactions WHERE id = 't2'"), 0);
}

TEST(DatabaseSchema, ConstraintsHold) {
  TempDir dir;
  auto conn = open_and_migrate_at(dir / "q.db", nullptr, build_area_hooks().tidy);
  ASSERT_TRUE(conn.ok());
  auto& c = *conn;
  // The transaction cases below point at this document. Without it they would fail on the foreign
  // key, and the checks on amount and direction would go untested.
  ASSERT_TRUE(c.exec("INSERT INTO documents (id, path, created_at, updated_at) VALUES ('d', 'x.pdf', 't', 't')").ok());
  // The cases run in order on one connection and an accepted row stays for the next. So r2 makes
  // r3 a duplicate, while r4 may use the same key because it names a contact, and k has to come
  // before r4.
  struct Case {
    const char* sql;
    bool ok;
  } cases[] = {
      {"INSERT INTO categories (id, name, created_at, updated_at) VALUES ('c1', 'groceries', 't', 't')", false},
      {"INSERT INTO rules (id, phrase, key, category_id, contact_id, created_at) VALUES ('r1', 'a', 'a', NULL, NULL, "
       "'t')",
       false},
      {"INSERT INTO rules (id, phrase, key, category_id, created_at) VALUES ('r2', 'a', 'a', 'shipped-cash', 't')",
       true},
      {"INSERT INTO rules (id, phrase, key, category_id, created_at) VALUES ('r3', 'a', 'a', 'shipped-fees', 't')",
       false},
      {"INSERT INTO contacts (id, number, name, created_at) VALUES ('k', 1, 'Contact 1', 't')", true},
      {"INSERT INTO rules (id, phrase, key, contact_id, created_at) VALUES ('r4', 'a', 'a', 'k', 't')", true},
      {"INSERT INTO contact_lines (key, description, contact, by_rule, created_at) VALUES ('x', 'X', NULL, 1, 't')",
       false},
      {"INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, created_at, updated_at) "
       "VALUES ('t0', 'd', 1, -1, 'out', 0, 't', 't')",
       false},
      {"INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, created_at, updated_at) "
       "VALUES ('t0', 'd', 1, 1, 'sideways', 0, 't', 't')",
       false},
  };
  for (const Case& k : cases) EXPECT_EQ(c.exec(k.sql).ok(), k.ok) << k.sql;
  // Marking the category as deleted keeps its row but frees its name: the statement refused as the
  // first case is now accepted.
  ASSERT_TRUE(c.exec("UPDATE categories SET deleted_at = 't' WHERE id = 'shipped-groceries'").ok());
  EXPECT_TRUE(
      c.exec("INSERT INTO categories (id, name, created_at, updated_at) VALUES ('c1', 'groceries', 't', 't')").ok());

  // Deleting a document cascades to its text, rows and links; a reminder blocks it.
  ASSERT_TRUE(c.exec(R"sql(
    INSERT INTO document_text VALUES ('d', 'text', 't', 't');
    INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, created_at, updated_at) VALUES ('t1', 'd', 1, 1, 'in', 1, 't', 't');
    INSERT INTO documents (id, path, doc_type, created_at, updated_at) VALUES ('a', 'r.png', 'attachment', 't', 't');
    INSERT INTO attachment_links VALUES ('a', 't1', 't');
    INSERT INTO reminders (id, document_id, title, due_at, created_at, updated_at) VALUES ('m', 'a', 'pay', 't', 't', 't');
  )sql")
                  .ok());
  // The attachment a is not deleted here, so its link disappears only because t1 does: the
  // document takes the transaction with it, and the transaction takes the link.
  ASSERT_TRUE(c.exec("DELETE FROM documents WHERE id = 'd'").ok());
  EXPECT_EQ(*c.query_int64("SELECT count(*) FROM document_text"), 0);
  EXPECT_EQ(*c.query_int64("SELECT count(*) FROM transactions"), 0);
  EXPECT_EQ(*c.query_int64("SELECT count(*) FROM attachment_links"), 0);
  // Reminder m still points at a, and a reminder holds its document instead of being deleted along
  // with it.
  EXPECT_FALSE(c.exec("DELETE FROM documents WHERE id = 'a'").ok());
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

TEST(ReopenAfterRestore, ClosesRunsTheFinisherAndReopens) {
  testing::TestApp t;
  auto first = open_and_migrate(*t.app, nullptr);
  ASSERT_TRUE(first.ok());
  Database db(std::move(*first));
  auto guard = with_database(db);
  ASSERT_TRUE(guard.ok());
  // Two outcomes are kept apart: the returned status tells whether the database was reopened, and
  // this one what the finisher reported. It stays empty until the finisher has run.
  std::optional<Status> finished;
  bool slot_was_empty = false;
  Status s = reopen_after_restore(
      *guard,
      [&] {
        // An empty slot means the old connection is already closed, which must be so before the
        // file under it is replaced.
        slot_was_empty = !guard->slot().has_value();
        // The finisher puts the restored database in place while nothing holds it open.
        auto restored = open_database(t.data_dir() / "quillomere.db", nullptr);
        EXPECT_TRUE(restored->exec("INSERT INTO settings VALUES ('restored', 'yes')").ok());
        // The finisher fails on purpose. The database must be opened again all the same, or the
        // application would be left without one.
        return Status(fail("one file could not be moved"));
      },
      finished, *t.app, nullptr);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_TRUE(slot_was_empty);
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ(finished->error(), "one file could not be moved");
  // Read through the guard taken before the restore, which shows that the new connection was put
  // into the same slot.
  EXPECT_EQ(**guard->connection().query_text("SELECT value FROM settings WHERE key = 'restored'"), "yes");
}

}  // namespace
}  // namespace quill
