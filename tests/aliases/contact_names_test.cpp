/*
 * Checks how a description is reduced to the key it is compared by, and how the tidy step uses
 * such keys to drop what nothing refers to. The second test fills a fresh database by hand, runs
 * the tidy directly and reads the tables back.
 */
#include <gtest/gtest.h>

#include "aliases/contact_tidy.h"
#include "aliases/description_key.h"
#include "db/open.h"
#include "root/area_hooks.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

TEST(DescriptionKey, WordsLowerCasedAndSingleSpaced) {
  // The literal with \x0b and \x0c is split because a hex escape takes every hex digit after it,
  // and "e" and "f" are such digits.
  struct Case {
    const char* in;
    const char* key;
  } cases[] = {
      {"  Coffee   HOUSE ", "coffee house"},
      {"a\tb\nc\r\nd\x0b"
       "e\x0c"
       "f",
       "a b c d e f"},
      {"A\u00a0B\u2003C\u3000D\u2028E\u0085F", "a b c d e f"},
      {"\u0130stanbul", "i\u0307stanbul"},                       // capital I with dot above: two characters
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma at the end of a word
      {"\u03a3\u039f\u03a3 \u03a3", "\u03c3\u03bf\u03c2 \u03c3"},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(description_key(c.in), c.key) << c.in;
}

TEST(ContactTidy, RemovesLinesAndContactsNothingUsesButKeepsTheHighestNumber) {
  testing::TempDir dir;
  auto conn = open_and_migrate_at(dir / "q.db", nullptr, build_area_hooks().tidy);
  ASSERT_TRUE(conn.ok());
  // Each contact stands for one case: c1's line matches a row only by key, c2's row is deleted,
  // c3's line matches no row, and c4 has a rule but no line.
  ASSERT_TRUE(conn->exec(R"sql(
    INSERT INTO documents (id, path, created_at, updated_at) VALUES ('d', 'a.pdf', 't', 't');
    INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, description, created_at, updated_at, deleted_at)
      VALUES ('t1', 'd', 1, 1, 'out', 0, '  Coffee  House', 't', 't', NULL),
             ('t2', 'd', 2, 1, 'out', 0, 'RENT', 't', 't', 't');
    INSERT INTO contacts (id, number, name, created_at) VALUES ('c1', 1, 'Contact 1', 't'), ('c2', 2, 'Contact 2', 't'),
                                                               ('c3', 3, 'Contact 3', 't'), ('c4', 4, 'Contact 4', 't');
    INSERT INTO contact_lines (key, description, contact, created_at) VALUES
      ('coffee house', 'Coffee House', 'c1', 't'), ('rent', 'RENT', 'c2', 't'), ('gone', 'GONE', 'c3', 't');
    INSERT INTO rules (id, phrase, key, contact_id, created_at) VALUES ('r', 'x', 'x', 'c4', 't');
  )sql")
                  .ok());
  auto removed = tidy_contact_lines(*conn, "main");
  ASSERT_TRUE(removed.ok()) << removed.error();
  // Only 'gone' has no row, and c3 loses its last use with it.
  EXPECT_EQ(*removed, 1);
  EXPECT_EQ(*conn->query_int64("SELECT count(*) FROM contact_lines"), 2);  // a deleted row still keeps its line
  EXPECT_EQ(*conn->query_int64("SELECT count(*) FROM contacts WHERE id = 'c3'"), 0);
  EXPECT_EQ(*conn->query_int64("SELECT count(*) FROM contacts"), 3);  // c4 is kept by its rule
  // The highest number is kept in the settings as text, apart from the contacts themselves.
  EXPECT_EQ(**conn->query_text("SELECT value FROM settings WHERE key = 'contacts.highest'"), "4");
}

}  // namespace
}  // namespace quill
