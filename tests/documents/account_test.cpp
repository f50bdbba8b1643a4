// The document's account: filing under an account, clearing it, refusals, and
// the printed number offered as a suggestion.
#include "documents/account.h"

#include "documents_fixture.h"

namespace quill {
namespace {

// Drives the account commands through the fixture against seeded rows, then reads the tables back
// with SQL. Setting an account answers null on success, so its effect shows only in the documents
// row, the action log and the emitted event. The suggestion command answers an object whose
// account_number is null when there is nothing to offer.
class AccountTest : public testing::DocumentsTest {};

TEST_F(AccountTest, SetAndClear) {
  add_account("X", "Main");
  add_document({.id = "d", .path = "d.pdf", .account_number = "1234"});
  EXPECT_EQ(run_ok("documents_set_account", {{"relative", "d.pdf"}, {"accountId", "X"}}), nullptr);
  EXPECT_EQ(text("SELECT account_id FROM documents"), "X");
  EXPECT_EQ(run_ok("documents_set_account", {{"relative", "d.pdf"}, {"accountId", nullptr}}), nullptr);
  EXPECT_EQ(text("SELECT account_id FROM documents"), std::nullopt);
  // One entry per call, worded by whether an account was given or null was passed.
  EXPECT_EQ(text("SELECT GROUP_CONCAT(detail, '|') FROM action_log"), "moved to an account|removed from its account");
  EXPECT_EQ(t.platform->events().back().payload, (nlohmann::json{"documents", "accounts"}));
  EXPECT_EQ(run_ok("documents_account_suggestion", {{"relative", "d.pdf"}}),
            (nlohmann::json{{"account_number", "1234"}}));
  // No document has this path, and the answer is still a success with a null number, not an error.
  EXPECT_EQ(run_ok("documents_account_suggestion", {{"relative", "x.pdf"}}),
            (nlohmann::json{{"account_number", nullptr}}));
}

// A number is offered only from a statement whose figures were kept: one the
// reader could not read, or the person discarded, may hold a number printed
// for something else, and offering it would fill the form with a wrong one.
TEST_F(AccountTest, SuggestsOnlyTheNumberOfAStatementWhoseFiguresWereKept) {
  const struct {
    const char* path;
    std::optional<std::string> doc_type;
    // Not decisive alone: waiting.pdf has 0 and is still offered, while receipt.pdf has 1 and is
    // not.
    int64_t verified;
    std::optional<std::string> review;
    std::string checks;
    bool offered;
  } cases[] = {
      {"proven.pdf", "bank_statement", 1, std::nullopt, "{}", true},
      {"waiting.pdf", "bank_statement", 0, "unchecked", "{}", true},
      {"confirmed.pdf", "bank_statement", 1, "confirmed", "{}", true},
      {"discarded.pdf", "bank_statement", 0, "discarded", "{}", false},
      {"disagree.pdf", "bank_statement", 0, std::nullopt,
       R"({"document":{"status":"unresolved","reasons":["x"],"outcome":"figures_disagree"}})", false},
      {"unread.pdf", "bank_statement", 0, std::nullopt,
       R"({"document":{"status":"unresolved","reasons":["x"],"outcome":"not_understood"}})", false},
      {"notable.pdf", "bank_statement", 0, std::nullopt,
       R"({"document":{"status":"unresolved","reasons":["x"],"outcome":"no_table"}})", false},
      {"receipt.pdf", "attachment", 1, std::nullopt, "{}", false},
  };
  int n = 0;
  // Rows pile up over the loop, all with the same number, so a null answer comes from the state of
  // the row at that path.
  for (const auto& c : cases) {
    add_document({.id = "d" + std::to_string(n++),
                  .path = c.path,
                  .doc_type = c.doc_type,
                  .account_number = "1234 5678",
                  .verified = c.verified,
                  .review = c.review,
                  .checks = c.checks});
    EXPECT_EQ(run_ok("documents_account_suggestion", {{"relative", c.path}})["account_number"],
              c.offered ? nlohmann::json("1234 5678") : nlohmann::json(nullptr))
        << c.path;
  }
}

TEST_F(AccountTest, NewAndTrashedRows) {
  add_account("X", "Main");
  ASSERT_EQ(run_ok("documents_set_account", {{"relative", "new.pdf"}, {"accountId", "X"}}), nullptr);
  // IFNULL is needed because joining NULL with || makes the whole result NULL. A path with no row
  // gets one here: no type, empty checks and verified 0 join to null{}0.
  EXPECT_EQ(text("SELECT IFNULL(doc_type, 'null') || checks || verified FROM documents WHERE path = 'new.pdf'"),
            "null{}0");
  add_document({.id = "t", .path = "t.pdf"});
  exec("UPDATE documents SET deleted_at = 'x' WHERE id = 't'");
  ASSERT_EQ(run_ok("documents_set_account", {{"relative", "t.pdf"}, {"accountId", "X"}}), nullptr);
  // Filing a trashed document under an account also takes it out of the trash.
  EXPECT_EQ(text("SELECT deleted_at FROM documents WHERE id = 't'"), std::nullopt);
}

TEST_F(AccountTest, Refusals) {
  add_account("X", "Main");
  // The account's row stays, marked deleted, and is refused all the same.
  exec("UPDATE accounts SET deleted_at = 'x'");
  add_document({.id = "d", .path = "d.pdf"});
  EXPECT_EQ(run_error("documents_set_account", {{"relative", "d.pdf"}, {"accountId", "X"}}),
            "that account no longer exists");
  // The account is null, so the refusal can only come from the path.
  EXPECT_EQ(run_error("documents_set_account", {{"relative", "../d.pdf"}, {"accountId", nullptr}}),
            "path is outside the granted folder");
  // With the table gone the lookup itself fails, which must read differently from an account that
  // was deleted.
  exec("ALTER TABLE accounts RENAME TO accounts_gone");
  // rfind from position 0 checks only the prefix, leaving the error text after it free to vary.
  EXPECT_EQ(run_error("documents_set_account", {{"relative", "d.pdf"}, {"accountId", "X"}})
                .rfind("Could not look up the account: ", 0),
            0u);
  // None of the three refused calls may leave a log entry.
  EXPECT_EQ(number("SELECT COUNT(*) FROM action_log"), 0);
}

}  // namespace
}  // namespace quill
