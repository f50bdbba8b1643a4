// Document detail: opening balance, account mismatch, the previous statement,
// rows with shared-as names, and failures reported instead of answered as absent.
#include "documents/detail.h"

#include "documents_fixture.h"

namespace quill {
namespace {

TEST(StatementOpeningBalance, Sources) {
  const struct {
    std::optional<std::string> closing, debits, credits;
    std::string checks;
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

TEST(AccountMismatch, ComparesAsciiDigitsOnly) {
  EXPECT_FALSE(account_numbers_differ("1234-5678", "12345678"));
  EXPECT_TRUE(account_numbers_differ("****5678", "12345678"));
  EXPECT_FALSE(account_numbers_differ("****5678", std::nullopt));
}

class DetailTest : public testing::DocumentsTest {};

TEST_F(DetailTest, AbsentAndTrashedAnswerNull) {
  EXPECT_EQ(run_ok("documents_detail", {{"relative", "none.pdf"}}), nullptr);
  add_document({.id = "d", .path = "d.pdf"});
  exec("UPDATE documents SET deleted_at = 'x'");
  EXPECT_EQ(run_ok("documents_detail", {{"relative", "d.pdf"}}), nullptr);
}

TEST_F(DetailTest, PreviousStatementAndRows) {
  add_account("X", "Main", "EUR", "12345678");
  add_document(
      {.id = "p1", .path = "p1.pdf", .doc_date = "2024-01-31", .account_id = "X", .closing_balance = "1,000.00"});
  add_document(
      {.id = "p2", .path = "p2.pdf", .doc_date = "2024-02-29", .account_id = "X", .closing_balance = "1,150.00"});
  add_document(
      {.id = "same", .path = "same.pdf", .doc_date = "2024-03-31", .account_id = "X", .closing_balance = "9.00"});
  add_document({.id = "d",
                .path = "d.pdf",
                .doc_date = "2024-03-31",
                .account_id = "X",
                .account_number = "****5678",
                .closing_balance = "1000.00",
                .total_debits = "250.00",
                .total_credits = "100.00"});
  add_row("d", 1, 100, "in", 5, "2024-03-02", "Shop ");
  add_row("d", 0, 100, "out", 4, std::nullopt, "Shop ");
  exec("INSERT INTO contacts (id, number, name, created_at) VALUES ('c', 3, 'Contact 3', 'x')");
  exec("INSERT INTO contact_lines (key, description, contact, created_at) VALUES ('shop', 'Shop', 'c', 'x')");
  exec("INSERT INTO document_text VALUES ('d', 'the text', 'x', 'x')");
  auto d = run_ok("documents_detail", {{"relative", "d.pdf"}});
  EXPECT_EQ(d["account_label"], "Main");
  EXPECT_EQ(d["account_mismatch"], true);
  EXPECT_EQ(d["opening_balance"], "1150.00");
  EXPECT_EQ(d["previous_closing"], "1,150.00");
  EXPECT_EQ(d["follows_previous"], true);
  EXPECT_EQ(d["adds_up"], nullptr);
  EXPECT_EQ(d["checks"], "{}");
  ASSERT_EQ(d["movements"].size(), 2u);
  EXPECT_EQ(d["movements"][0]["position"], 0);
  EXPECT_EQ(d["movements"][0]["shared_as"], "Contact 3");
  EXPECT_EQ(d["movements"][1]["description"], "Shop ");
  EXPECT_EQ(d["text"], "the text");
  exec("UPDATE documents SET review = 'discarded' WHERE id = 'p2'");
  EXPECT_EQ(run_ok("documents_detail", {{"relative", "d.pdf"}})["previous_closing"], "1,000.00");
}

TEST_F(DetailTest, UncheckedStatementShowsWhetherItAddsUp) {
  add_document({.id = "d",
                .path = "d.pdf",
                .closing_balance = "100.00",
                .verified = 0,
                .review = "unchecked",
                .checks = R"({"opening_balance":{"value":"90.00","status":"printed"}})"});
  add_row("d", 0, 1000, "in", 10000);
  EXPECT_EQ(run_ok("documents_detail", {{"relative", "d.pdf"}})["adds_up"], true);
  exec("UPDATE documents SET checks = '{}'");
  EXPECT_EQ(run_error("documents_detail", {{"relative", "d.pdf"}}),
            "This statement has no opening balance to check its rows against.");
}

TEST_F(DetailTest, FailedLookupIsReportedNotAnsweredAsAbsent) {
  exec("ALTER TABLE documents RENAME TO documents_gone");
  for (const char* command : {"documents_detail", "documents_account_suggestion"}) {
    const std::string sentence = run_error(command, {{"relative", "d.pdf"}});
    EXPECT_TRUE(sentence.starts_with("Could not look up the document: ") && sentence.ends_with(".")) << sentence;
  }
}

}  // namespace
}  // namespace quill
