// Document detail: opening balance, account mismatch, the previous statement,
// rows with shared-as names, and failures reported instead of answered as absent.
#include "documents/detail.h"

#include <map>

#include "documents_fixture.h"

namespace quill {
namespace {

TEST(StatementOpeningBalance, Sources) {
  const struct {
    std::optional<std::string> closing, debits, credits;
    // Checks that do not parse, or that hold the number 5 where a string is expected, fall back to
    // the sum: 0.00 + 0.00 - 0.05 gives -0.05, and 1.00 + 1.00 - 1.00 gives 1.00.
    std::string checks;
    // Empty when a figure the sum needs is missing, as with no debits, or is no amount, as with a
    // closing balance of "x".
    std::optional<std::string> opening;
  } kCases[] = {
      {"1,000.00", "250.00", "100.00", "{}", "1150.00"},
      {"-50.00", "0.00", "25.00", "{}", "-75.00"},
      {"0.00", "0.00", "0.05", "not json", "-0.05"},
      {"1.00", "1.00", "1.00", R"({"opening_balance":{"value":"1,000.00"}})", "1,000.00"},
      {"1.00", "1.00", "1.00", R"({"opening_balance":{"value":5}})", "1.00"},
      {"1.00", {}, "1.00", "{}", {}},
      {"x", "1.00", "1.00", "{}", {}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(statement_opening_balance(c.closing, c.debits, c.credits, c.checks), c.opening) << c.checks;
}

// Separators are dropped before comparing, so 1234-5678 equals 12345678. A masked number keeps
// just its visible digits: 5678 against 12345678 counts as different, with no matching on the
// ending. A missing number is no mismatch.
TEST(AccountMismatch, ComparesAsciiDigitsOnly) {
  EXPECT_FALSE(account_numbers_differ("1234-5678", "12345678"));
  EXPECT_TRUE(account_numbers_differ("****5678", "12345678"));
  EXPECT_FALSE(account_numbers_differ("****5678", std::nullopt));
}

class DetailTest : public testing::DocumentsTest {};

// Both cases must come back as a successful JSON null; run_ok would fail the test on an error
// reply.
TEST_F(DetailTest, AbsentAndTrashedAnswerNull) {
  EXPECT_EQ(run_ok("documents_detail", {{"relative", "none.pdf"}}), nullptr);
  add_document({.id = "d", .path = "d.pdf"});
  exec("UPDATE documents SET deleted_at = 'x'");
  EXPECT_EQ(run_ok("documents_detail", {{"relative", "d.pdf"}}), nullptr);
}

// The previous statement is the latest one of the same account with an earlier date: p2 of 29
// February beats p1 of 31 January, and "same" is passed over because it shares the date of "d".
TEST_F(DetailTest, PreviousStatementAndRows) {
  add_account("X", "Main", "EUR", "12345678");
  add_document(
      {.id = "p1", .path = "p1.pdf", .doc_date = "2024-01-31", .account_id = "X", .closing_balance = "1,000.00"});
  add_document(
      {.id = "p2", .path = "p2.pdf", .doc_date = "2024-02-29", .account_id = "X", .closing_balance = "1,150.00"});
  add_document(
      {.id = "same", .path = "same.pdf", .doc_date = "2024-03-31", .account_id = "X", .closing_balance = "9.00"});
  // Opening is 1000.00 + 250.00 - 100.00 = 1150.00. It follows p2's closing of 1,150.00, so the
  // two are compared as amounts and not as text.
  add_document({.id = "d",
                .path = "d.pdf",
                .doc_date = "2024-03-31",
                .account_id = "X",
                .account_number = "****5678",
                .closing_balance = "1000.00",
                .total_debits = "250.00",
                .total_credits = "100.00"});
  // Position 1 is inserted before position 0, so the answer has to sort by position to pass.
  add_row("d", 1, 100, "in", 5, "2024-03-02", "Shop ");
  add_row("d", 0, 100, "out", 4, std::nullopt, "Shop ");
  exec("INSERT INTO contacts (id, number, name, created_at) VALUES ('c', 3, 'Contact 3', 'x')");
  // The key is the trimmed, lower-case form of the rows' "Shop ", which is how they find Contact
  // 3.
  exec("INSERT INTO contact_lines (key, description, contact, created_at) VALUES ('shop', 'Shop', 'c', 'x')");
  exec("INSERT INTO document_text VALUES ('d', 'the text', 'x', 'x')");
  auto d = run_ok("documents_detail", {{"relative", "d.pdf"}});
  EXPECT_EQ(d["account_label"], "Main");
  EXPECT_EQ(d["account_mismatch"], true);
  EXPECT_EQ(d["opening_balance"], "1150.00");
  EXPECT_EQ(d["previous_closing"], "1,150.00");
  EXPECT_EQ(d["follows_previous"], true);
  // Null for this document, which has no review; the unchecked statement further down gets a real
  // answer here.
  EXPECT_EQ(d["adds_up"], nullptr);
  EXPECT_EQ(d["checks"], "{}");
  ASSERT_EQ(d["movements"].size(), 2u);
  EXPECT_EQ(d["movements"][0]["position"], 0);
  EXPECT_EQ(d["movements"][0]["shared_as"], "Contact 3");
  // The trailing space survives: trimming serves the contact lookup and does not change the
  // description shown.
  EXPECT_EQ(d["movements"][1]["description"], "Shop ");
  EXPECT_EQ(d["text"], "the text");
  // A discarded statement drops out of the search, so p1 takes the place of p2.
  exec("UPDATE documents SET review = 'discarded' WHERE id = 'p2'");
  EXPECT_EQ(run_ok("documents_detail", {{"relative", "d.pdf"}})["previous_closing"], "1,000.00");
}

// The list and the page read one record: every field both send says the same
// of one document, whatever state the document is in.
TEST_F(DetailTest, ListRowAndDetailAgreeOnTheRecord) {
  const std::string day_by_day = R"({"document":{"status":"confirmed","outcome":"day_by_day"}})";
  add_account("X", "Main", "EUR", "12345678");
  add_account("G", "Gone", "USD");
  // The account row stays but counts as deleted, so the label of gone.pdf must be null in both
  // answers.
  exec("UPDATE accounts SET deleted_at = 'x' WHERE id = 'G'");
  add_document({.id = "proven",
                .path = "proven.pdf",
                .doc_date = "2024-03-31",
                .account_id = "X",
                .account_number = "****5678",
                .closing_balance = "1,000.00"});
  add_document(
      {.id = "waiting", .path = "waiting.pdf", .doc_date = "2024-03-31", .review = "confirmed", .checks = day_by_day});
  add_document({.id = "unread", .path = "unread.pdf", .verified = 0});
  add_document({.id = "gone", .path = "gone.pdf", .doc_date = "2024-04-30", .account_id = "G"});
  add_document({.id = "note", .path = "note.md", .doc_type = "note", .verified = 0});
  const auto list = run_ok("documents_list");
  ASSERT_EQ(list.size(), 5u);
  // Keyed by path so that the checks after the loop do not depend on the order of the list.
  std::map<std::string, nlohmann::json> by_path;
  for (const auto& row : list) {
    by_path[row["path"].get<std::string>()] = row;
    const auto detail = run_ok("documents_detail", {{"relative", row["path"]}});
    // Each field has to be present on both sides, even when null, because operator[] on a const
    // json has no defined result for a missing key.
    for (const char* field : {"id", "path", "doc_type", "doc_date", "account_number", "account_id", "account_label",
                              "currency", "closing_balance", "verified", "review", "checked_day_by_day", "reading"})
      EXPECT_EQ(row[field], detail[field]) << row["path"] << " " << field;
  }
  EXPECT_EQ(by_path["waiting.pdf"]["checked_day_by_day"], true);
  EXPECT_EQ(by_path["unread.pdf"]["reading"], "not_read");
  EXPECT_EQ(by_path["gone.pdf"]["account_label"], nullptr);
  EXPECT_EQ(by_path["proven.pdf"]["account_label"], "Main");

  // Where the two part: the list says "checked day by day" only of a statement
  // that went to review; the page says it of any whose checks record it.
  exec("UPDATE documents SET review = NULL WHERE id = 'waiting'");
  for (const auto& row : run_ok("documents_list"))
    if (row["path"] == "waiting.pdf") EXPECT_EQ(row["checked_day_by_day"], false);
  EXPECT_EQ(run_ok("documents_detail", {{"relative", "waiting.pdf"}})["checked_day_by_day"], true);
}

// Row amounts are in hundredths: the printed 90.00 plus a row of 1000 (10.00) reaches the closing
// 100.00.
TEST_F(DetailTest, UncheckedStatementShowsWhetherItAddsUp) {
  add_document({.id = "d",
                .path = "d.pdf",
                .closing_balance = "100.00",
                .verified = 0,
                .review = "unchecked",
                .checks = R"({"opening_balance":{"value":"90.00","status":"printed"}})"});
  add_row("d", 0, 1000, "in", 10000);
  EXPECT_EQ(run_ok("documents_detail", {{"relative", "d.pdf"}})["adds_up"], true);
  // Without the printed opening balance, and with no debit or credit totals to work one out from,
  // the whole command answers with an error.
  exec("UPDATE documents SET checks = '{}'");
  EXPECT_EQ(run_error("documents_detail", {{"relative", "d.pdf"}}),
            "This statement has no opening balance to check its rows against.");
}

TEST_F(DetailTest, FailedLookupIsReportedNotAnsweredAsAbsent) {
  // With the table gone the query itself fails, which must not look like the null given for an
  // unknown path.
  exec("ALTER TABLE documents RENAME TO documents_gone");
  for (const char* command : {"documents_detail", "documents_account_suggestion"}) {
    const std::string sentence = run_error(command, {{"relative", "d.pdf"}});
    EXPECT_TRUE(sentence.starts_with("Could not look up the document: ") && sentence.ends_with(".")) << sentence;
  }
}

}  // namespace
}  // namespace quill
