// The documents list and its twin marks, worked out on every call.
#include "documents/twins.h"

#include "db/db_test_util.h"
#include "db/migrations.h"
#include "documents_fixture.h"
#include "root/area_hooks.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

// Shared helpers for the tests of the list: statement() files a bank statement, by_path() reads
// one back through both the whole list and the single-path read. A test that takes its rows from
// by_path() therefore also checks that the two ways of working out the marks agree.
class ListTest : public testing::DocumentsTest {
 protected:
  // Statements created in the order added, each with one row unless told.
  void statement(const std::string& id, std::optional<std::string> account_id, std::optional<std::string> number,
                 std::optional<std::string> closing, int64_t verified = 1, int64_t amount = 100, bool with_row = true,
                 const std::string& date = "2024-03-31") {
    // The counter is raised before use, so the stamps end in 1001, 1002 and so on. Starting from
    // 1000 keeps them four digits wide, so that they sort as text in the order of filing; a bare
    // "10" would sort before "9".
    add_document({.id = id,
                  .path = id + ".pdf",
                  .doc_date = date,
                  .account_id = account_id,
                  .account_number = number,
                  .closing_balance = closing,
                  .verified = verified,
                  .created_at = "2026-01-01T" + std::to_string(1000 + ++created_)});
    // The description is padded on purpose: a later test changes it to 'Shop' and expects the
    // statement to remain a twin.
    if (with_row) add_row(id, 0, amount, "out", 500, "2024-03-02", " Shop ");
  }
  // The list's row at `path`, which the document's rows read alone must give
  // too: that read scans its date for the earlier statements alone.
  nlohmann::json by_path(const std::string& path) {
    // The list is run afresh on each call, so a test may change the database between two calls and
    // see the new marks.
    for (const auto& row : run_ok("documents_list")) {
      if (row["path"] != path) continue;
      auto guard = with_database(*db);
      if (!guard.ok()) return nullptr;
      auto alone = document_rows(guard->connection(), {path});
      if (!alone.ok() || alone->size() != 1) {
        ADD_FAILURE() << path;
        return nullptr;
      }
      // The single read gives ordered_json and the list was parsed as plain json, so the row goes
      // through text to become the same type. Plain json ignores the order of keys;
      // RowFieldsCountsAndOrder checks that separately.
      EXPECT_EQ(nlohmann::json::parse(nlohmann::ordered_json((*alone)[0]).dump()), row) << path;
      return row;
    }
    // The failure has to be recorded here, because indexing the returned null by a key yields null
    // again, and a caller expecting no mark would pass for a path that isn't in the list.
    ADD_FAILURE() << path;
    return nullptr;
  }
  int created_ = 0;
};

TEST_F(ListTest, EmptyLibrary) {
  EXPECT_EQ(run_ok("documents_list"), nlohmann::json::array());
}

// Each case files a and then b, and puts the expected marks on b, the later one. Accounts match by
// equal ids or by equal numbers: X/12 and Y/12 are twins, as are X/12 and X/13, but X/12 and a
// missing id with 13 are not. Without any account, equal rows are needed, and a difference gives
// no same-date mark either.
TEST_F(ListTest, TwinCases) {
  add_account("X", "Main");
  add_account("Y", "Other");
  // `b_amount` is compared with a fixed 100 in a, so 101 makes the rows differ by one amount.
  // `proven` is expected only where both statements are verified.
  const struct {
    const char* name;
    std::optional<std::string> a_account, a_number, a_closing;
    std::optional<std::string> b_account, b_number, b_closing;
    int64_t a_verified, b_verified, b_amount;
    bool rows;
    const char* duplicate;  // expected duplicate_of path of b, or null
    bool proven;
    const char* same_date;  // expected same_date_as of b, or null
  } kCases[] = {
      {"equal, both verified", "X", {}, "5.00", "X", {}, "5.00", 1, 1, 100, true, "a.pdf", true, nullptr},
      {"equal, earlier verified only", "X", {}, "5.00", "X", {}, "5.00", 1, 0, 100, true, "a.pdf", false, nullptr},
      {"one amount differs", "X", {}, "5.00", "X", {}, "5.00", 1, 1, 101, true, nullptr, false, "a.pdf"},
      {"one closing missing", "X", {}, "5.00", "X", {}, {}, 1, 1, 100, true, nullptr, false, "a.pdf"},
      {"no closings, no rows", "X", {}, {}, "X", {}, {}, 1, 1, 100, false, "a.pdf", true, nullptr},
      {"no account, equal", {}, {}, "5.00", {}, {}, "5.00", 1, 1, 100, true, "a.pdf", true, nullptr},
      {"no account, no rows", {}, {}, "5.00", {}, {}, "5.00", 1, 1, 100, false, nullptr, false, nullptr},
      {"no account, differ", {}, {}, "5.00", {}, {}, "5.00", 1, 1, 101, true, nullptr, false, nullptr},
      {"ids differ, numbers equal", "X", "12", "5.00", "Y", "12", "5.00", 1, 1, 100, true, "a.pdf", true, nullptr},
      {"numbers differ, ids equal", "X", "12", "5.00", "X", "13", "5.00", 1, 1, 100, true, "a.pdf", true, nullptr},
      {"numbers differ, id missing", "X", "12", "5.00", {}, "13", "5.00", 1, 1, 100, true, nullptr, false, nullptr},
      {"ids differ, number missing", "X", "12", "5.00", "Y", {}, "5.00", 1, 1, 100, true, nullptr, false, nullptr},
  };
  for (const auto& c : kCases) {
    // Both tables are emptied because each case uses the ids a and b again; the rows go before the
    // documents they name. `created_` isn't reset, so b is still stamped later than a.
    exec("DELETE FROM transactions");
    exec("DELETE FROM documents");
    statement("a", c.a_account, c.a_number, c.a_closing, c.a_verified, 100, c.rows);
    statement("b", c.b_account, c.b_number, c.b_closing, c.b_verified, c.b_amount, c.rows);
    auto a = by_path("a.pdf");
    auto b = by_path("b.pdf");
    // Marks point from the later statement to the earlier one, so a has none even when b is its
    // twin.
    EXPECT_EQ(a["duplicate_of"], nullptr) << c.name;
    EXPECT_EQ(a["same_date_as"], nullptr) << c.name;
    if (c.duplicate) {
      // A duplicate is an object with a path and a proven flag, while `same_date_as` below is a
      // bare path.
      EXPECT_EQ(b["duplicate_of"], (nlohmann::json{{"path", c.duplicate}, {"proven", c.proven}})) << c.name;
    } else {
      EXPECT_EQ(b["duplicate_of"], nullptr) << c.name;
    }
    // Only the chosen branch is evaluated, so a null `same_date` is never turned into a string;
    // the other branch gives json null.
    EXPECT_EQ(b["same_date_as"], c.same_date ? nlohmann::json(c.same_date) : nlohmann::json()) << c.name;
  }
}

TEST_F(ListTest, LaterStatementPointsAtTheEarliestEqualOne) {
  add_account("X", "Main");
  // The amount of 999 sets a apart from b and c, which both have 100. So b only shares a's date,
  // and c repeats b rather than a.
  statement("a", "X", {}, "5.00", 1, 999);
  statement("b", "X", {}, "5.00");
  statement("c", "X", {}, "5.00");
  EXPECT_EQ(by_path("b.pdf")["same_date_as"], "a.pdf");
  EXPECT_EQ(by_path("c.pdf")["duplicate_of"]["path"], "b.pdf");
  // A duplicate mark shuts out the same-date mark, although a has the same account and date as c.
  EXPECT_EQ(by_path("c.pdf")["same_date_as"], nullptr);
}

// A library of two dates where the statements differ from the first in one
// way each: the marks of every statement at once, as the whole list and the
// rows read alone give them.
TEST_F(ListTest, MarksOfEveryStatementOfALibrary) {
  add_account("X", "Main");
  add_account("Y", "Other");
  struct Row {
    int64_t amount;
    const char* description;
    bool deleted = false;
  };
  const Row shop{450, "Coffee Shop"}, pay{250000, "Salary March"};
  // What the table pins down: the order of rows counts (c), deleted rows don't (d), case counts
  // (e), padding doesn't (j), and a statement without an account can match by its rows (g). The
  // discarded k gets no mark. The empty l differs from i, so it only shares the date, while m
  // repeats l, the earliest equal one, rather than i.
  const struct {
    const char* id;
    const char* date;
    std::optional<std::string> account;
    const char* closing;
    std::vector<Row> rows;
    int64_t verified;
    const char* review;
    const char* duplicate;  // expected duplicate_of, or null
    bool proven;
    const char* same_date;  // expected same_date_as, or null
  } kStatements[] = {
      {"a", "2024-03-31", "X", "5.00", {shop, pay}, 1, nullptr, nullptr, false, nullptr},
      {"b", "2024-03-31", "X", "5.00", {shop, pay}, 1, nullptr, "a.pdf", true, nullptr},
      {"c", "2024-03-31", "X", "5.00", {pay, shop}, 1, nullptr, nullptr, false, "a.pdf"},
      {"d", "2024-03-31", "X", "5.00", {shop, pay, {7, "Gone", true}}, 1, nullptr, "a.pdf", true, nullptr},
      {"e", "2024-03-31", "X", "5.00", {{450, "coffee shop"}, pay}, 1, nullptr, nullptr, false, "a.pdf"},
      {"f", "2024-03-31", "Y", "5.00", {shop, pay}, 1, nullptr, nullptr, false, nullptr},
      {"g", "2024-03-31", {}, "5.00", {shop, pay}, 1, nullptr, "a.pdf", true, nullptr},
      {"h", "2024-03-31", "X", "6.00", {shop, pay}, 1, nullptr, nullptr, false, "a.pdf"},
      {"i", "2024-04-30", "X", "5.00", {shop}, 1, nullptr, nullptr, false, nullptr},
      {"j", "2024-04-30", "X", "5.00", {{450, "  Coffee Shop  "}}, 0, "unchecked", "i.pdf", false, nullptr},
      {"k", "2024-04-30", "X", "5.00", {shop}, 1, "discarded", nullptr, false, nullptr},
      {"l", "2024-04-30", "X", "5.00", {}, 1, nullptr, nullptr, false, "i.pdf"},
      {"m", "2024-04-30", "X", "5.00", {}, 1, nullptr, "l.pdf", true, nullptr},
  };
  for (const auto& s : kStatements) {
    add_document({.id = s.id,
                  .path = std::string(s.id) + ".pdf",
                  .doc_date = s.date,
                  .account_id = s.account,
                  .closing_balance = s.closing,
                  .verified = s.verified,
                  .review = s.review ? std::optional<std::string>(s.review) : std::nullopt,
                  .created_at = "2026-01-01T" + std::to_string(1000 + ++created_)});
    int64_t position = 0;
    for (const auto& r : s.rows) {
      add_row(s.id, position, r.amount, "out", 1000 - r.amount, "2024-03-02", r.description);
      // Row ids are the document's id, a dash and the position, so the deleted row of d is "d-2".
      if (r.deleted)
        exec("UPDATE transactions SET deleted_at = 'x' WHERE id = ?1", {s.id + ("-" + std::to_string(position))});
      ++position;
    }
  }
  // An attachment with the date and account of the first statements, which must not be taken for a
  // twin.
  add_document({.id = "n", .path = "n.pdf", .doc_type = "attachment", .doc_date = "2024-03-31", .account_id = "X"});
  // Rows written one by one leave their statement's text unknown, so the
  // list reads them; then each statement keeps its text, as once filed.
  for (const char* texts : {"read", "kept"}) {
    // Comparing with a std::string compares the characters, not the pointers. The guard ends with
    // this block, before the queries below use the database.
    if (texts == std::string("kept")) {
      auto guard = with_database(*db);
      for (const auto& s : kStatements) ASSERT_TRUE(keep_twin_rows(guard->connection(), s.id).ok());
    }
    // The 13 are a to m: the discarded k and the empty l and m keep a text too, while the
    // attachment n is not given one.
    EXPECT_EQ(number("SELECT COUNT(*) FROM documents WHERE twin_rows IS NOT NULL"),
              texts == std::string("kept") ? 13 : 0);
    for (const auto& s : kStatements) {
      auto row = by_path(std::string(s.id) + ".pdf");
      if (s.duplicate) {
        EXPECT_EQ(row["duplicate_of"], (nlohmann::json{{"path", s.duplicate}, {"proven", s.proven}})) << s.id << texts;
      } else {
        EXPECT_EQ(row["duplicate_of"], nullptr) << s.id << texts;
      }
      EXPECT_EQ(row["same_date_as"], s.same_date ? nlohmann::json(s.same_date) : nlohmann::json()) << s.id << texts;
    }
    EXPECT_EQ(by_path("n.pdf")["duplicate_of"], nullptr);
  }
}

// A statement's kept text is forgotten by any change of the rows it stands
// for, whoever writes it, so the list never compares a stale one.
TEST_F(ListTest, KeptRowsTextIsForgottenWhenItsRowsChange) {
  add_account("X", "Main");
  statement("a", "X", {}, "5.00");
  statement("b", "X", {}, "5.00");
  // The guard lives only inside the lambda, so it is gone before the change that follows is
  // executed.
  auto keep = [&] {
    auto guard = with_database(*db);
    ASSERT_TRUE(keep_twin_rows(guard->connection(), "a").ok());
    ASSERT_TRUE(keep_twin_rows(guard->connection(), "b").ok());
  };
  // Forgetting and ceasing to be a twin are separate results. Changing ' Shop ' to 'Shop' drops
  // the text, yet the rows read again still match; `updated_at` is no part of the text, so
  // changing it drops nothing.
  const struct {
    const char* change;
    bool forgotten;
    bool twins;  // whether b still repeats a after the change
  } kChanges[] = {
      {"UPDATE transactions SET updated_at = 'later' WHERE document_id = 'b'", false, true},
      {"UPDATE transactions SET amount = 101 WHERE document_id = 'b'", true, false},
      {"UPDATE transactions SET description = 'Shop' WHERE document_id = 'b'", true, true},
      {"UPDATE transactions SET description = 'shop' WHERE document_id = 'b'", true, false},
      {"UPDATE transactions SET deleted_at = 'x' WHERE document_id = 'b'", true, false},
      {"DELETE FROM transactions WHERE document_id = 'b'", true, false},
      {"INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, created_at, "
       "updated_at) VALUES ('b-1', 'b', 1, 5, 'in', 505, 'x', 'x')",
       true, false},
  };
  for (const auto& c : kChanges) {
    // Each change stays in the database, so b is put back to its one row first. keep() must come
    // after add_row(), since adding a row drops the text and the check below would then find it
    // missing whatever the change did.
    exec("DELETE FROM transactions WHERE document_id = 'b'");
    add_row("b", 0, 100, "out", 500, "2024-03-02", " Shop ");
    keep();
    exec(c.change);
    EXPECT_EQ(number("SELECT twin_rows IS NULL FROM documents WHERE id = 'b'"), c.forgotten) << c.change;
    // Only b's rows change, so a's text must survive: forgetting is per document.
    EXPECT_EQ(number("SELECT twin_rows IS NULL FROM documents WHERE id = 'a'"), 0) << c.change;
    auto b = by_path("b.pdf");
    EXPECT_EQ(b["duplicate_of"] != nullptr, c.twins) << c.change;
    // Account and date stay equal throughout, so when b stops being a duplicate it falls back to
    // the same-date mark.
    EXPECT_EQ(b["same_date_as"] != nullptr, !c.twins) << c.change;
  }
}

TEST_F(ListTest, DiscardedAndTrashedStatementsTakeNoPart) {
  add_account("X", "Main");
  statement("a", "X", {}, "5.00");
  statement("b", "X", {}, "5.00");
  // Discarding ends a's part in the comparison, while moving it to the trash below also takes it
  // off the list.
  exec("UPDATE documents SET review = 'discarded' WHERE id = 'a'");
  EXPECT_EQ(by_path("b.pdf")["duplicate_of"], nullptr);
  exec("UPDATE documents SET deleted_at = 'x' WHERE id = 'a'");
  EXPECT_EQ(run_ok("documents_list").size(), 1u);
}

TEST_F(ListTest, RowFieldsCountsAndOrder) {
  add_account("gone", "Old", "GBP");
  // The account is only marked as deleted: the document keeps its `account_id`, but the label
  // comes back null.
  exec("UPDATE accounts SET deleted_at = 'x'");
  add_document({.id = "u", .path = "b/undated.pdf", .doc_type = std::nullopt, .verified = 0});
  add_document({.id = "s", .path = "z.pdf", .doc_date = "2024-01-31", .account_id = "gone", .closing_balance = "1.00"});
  add_document({.id = "att", .path = "a/receipt.pdf", .doc_type = "attachment", .verified = 0});
  add_row("s", 0, 100, "out", 0);
  add_row("s", 1, 100, "out", -100);
  // Only s-1 has position 1. With it deleted, the statement counts one transaction and the
  // attachment one link, although both links are still stored.
  exec("UPDATE transactions SET deleted_at = 'x' WHERE position = 1");
  exec("INSERT INTO attachment_links VALUES ('att', 's-0', 'x')");
  exec("INSERT INTO attachment_links VALUES ('att', 's-1', 'x')");
  auto list = run_ok("documents_list");
  ASSERT_EQ(list.size(), 3u);
  // The dated document comes first although "z.pdf" sorts last by path; the two undated ones
  // follow by path.
  EXPECT_EQ(list[0]["path"], "z.pdf");
  EXPECT_EQ(list[1]["path"], "a/receipt.pdf");
  EXPECT_EQ(list[2]["path"], "b/undated.pdf");
  EXPECT_EQ(list[0]["transactions"], 1);
  EXPECT_EQ(list[0]["account_id"], "gone");
  EXPECT_EQ(list[0]["account_label"], nullptr);
  EXPECT_EQ(list[1]["links"], 1);
  EXPECT_EQ(list[2]["doc_type"], nullptr);
  std::vector<std::string> keys;
  // The raw text is parsed as ordered_json because plain json would sort the keys and hide the
  // order they were written in.
  const auto first = nlohmann::ordered_json::parse(run("documents_list").text)[0];
  for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "path", "doc_type", "doc_date", "account_number", "account_id",
                                            "account_label", "currency", "closing_balance", "verified", "review",
                                            "transactions", "file_deleted_at", "duplicate_of", "same_date_as", "links",
                                            "checked_day_by_day", "reading"}));
}

// A database of the version before statements kept the text of their rows
// gets it for every statement on opening: the same text a statement keeps
// once filed, written by the engine from the same rows.
TEST(TwinRowsOfAnOlderDatabase, EveryStatementGetsTheTextOfItsRows) {
  testing::TempDir dir;
  const auto path = dir / "quillomere.db";
  const DatabaseKey key = testing::test_key(4);
  {
    // This connection is confined to its block, so it is closed before the file is opened again
    // and migrated.
    auto conn = open_database(path, &key);
    ASSERT_TRUE(conn.ok()) << conn.error();
    ASSERT_TRUE(TEST_migrate_to(*conn, 8).ok());
    // The rows of a are inserted out of order, so the text must follow `position`. Quotes, a
    // comma, padding and null dates and descriptions are there because the migration and
    // keep_twin_rows() must write each of them alike.
    ASSERT_TRUE(conn->exec(R"sql(
INSERT INTO documents (id, path, doc_type, doc_date, verified, checks, created_at, updated_at) VALUES
  ('a', 'a.pdf', 'bank_statement', '2024-03-31', 1, '{}', 'x', 'x'),
  ('b', 'b.pdf', 'bank_statement', '2024-03-31', 1, '{}', 'x', 'x'),
  ('c', 'c.pdf', 'bank_statement', '2024-03-31', 1, '{}', 'x', 'x');
INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, description,
                          created_at, updated_at, deleted_at) VALUES
  ('a1', 'a', 1, 250000, 'in', 250500, '2024-03-03', 'Salary ''March''', 'x', 'x', NULL),
  ('a0', 'a', 0, 450, 'out', 500, NULL, '  Coffee, Shop ', 'x', 'x', NULL),
  ('b0', 'b', 0, 450, 'out', 500, NULL, 'Coffee, Shop', 'x', 'x', NULL),
  ('b1', 'b', 1, 250000, 'in', 250500, '2024-03-03', 'Salary ''March''', 'x', 'x', NULL),
  ('b2', 'b', 2, 7, 'out', 250493, NULL, NULL, 'x', 'x', 'gone');
)sql")
                    .ok());
  }
  auto conn = open_and_migrate_at(path, &key, build_area_hooks().tidy);
  ASSERT_TRUE(conn.ok()) << conn.error();
  ASSERT_EQ(*read_schema_version(*conn), kSchemaVersion);
  std::map<std::string, std::optional<std::string>> migrated;
  for (const std::string id : {"a", "b", "c"}) {
    migrated[id] = *conn->query_text("SELECT twin_rows FROM documents WHERE id = ?1", {id});
    ASSERT_TRUE(migrated[id].has_value()) << id;
  }
  // Equal although a0 is padded and b has a third row, since that row is deleted.
  EXPECT_EQ(migrated["a"], migrated["b"]);
  EXPECT_EQ(migrated["c"], "");
  for (const std::string id : {"a", "b", "c"}) {
    // This overwrites the migrated text, which is why it was saved in the map first. If the two
    // differed, a statement migrated and an equal one filed later would not be seen as twins.
    ASSERT_TRUE(keep_twin_rows(*conn, id).ok());
    EXPECT_EQ(*conn->query_text("SELECT twin_rows FROM documents WHERE id = ?1", {id}), migrated[id]) << id;
  }
}

}  // namespace
}  // namespace quill
