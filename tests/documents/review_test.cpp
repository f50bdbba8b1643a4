// Statement review and row corrections: confirm when the rows add up, discard,
// restore, and edits and removals renumbered in date order with balances and
// totals rebuilt.
#include "documents/review.h"

#include "../library/hazards.h"
#include "documents_fixture.h"

namespace quill {
namespace {

// The opening balance is what confirm, discard and the rebuilding of balances start from. Its
// entry has to survive a change to the "document" part beside it.
constexpr const char* kOpening100 =
    R"({"document":{"status":"unchecked","reasons":["r"]},"opening_balance":{"value":"100.00","status":"printed"}})";

// Seeds one waiting statement whose rows add up by default, so each test needs to break or change
// only the part it is about.
class ReviewTest : public testing::DocumentsTest {
 protected:
  // Opening 100.00, in 80.00 and out 30.00, closing as given.
  void unchecked_statement(const std::string& closing = "150.00") {
    add_document({.id = "s",
                  .path = "s.pdf",
                  .doc_date = "2026-06-30",
                  .closing_balance = closing,
                  .total_debits = "30.00",
                  .total_credits = "80.00",
                  .verified = 0,
                  .review = "unchecked",
                  .checks = kOpening100});
    // The rows are stored against their dates, the 3rd before the 1st, so any renumbering by date
    // is visible. The balances run 10000 + 8000 = 18000, then 18000 - 3000 = 15000.
    add_row("s", 0, 8000, "in", 18000, "2026-06-03", "Salary");
    add_row("s", 1, 3000, "out", 15000, "2026-06-01", "Shop");
  }
  // Writes each row as position:amount direction=balance@date, for example
  // "0:8000in=18000@2026-06-03", with "-" for a missing date. GROUP_CONCAT over no rows is NULL,
  // which becomes the empty string.
  std::string rows() {
    return text(
               "SELECT GROUP_CONCAT(x, ' ') FROM (SELECT position || ':' || amount || direction || '=' || "
               "balance_after || '@' || IFNULL(occurred_on, '-') AS x FROM transactions WHERE document_id = 's' "
               "ORDER BY position)")
        .value_or("");
  }
};

TEST_F(ReviewTest, ConfirmWhenTheRowsAddUp) {
  unchecked_statement();
  EXPECT_EQ(run_ok("documents_confirm", {{"relative", "s.pdf"}}), nullptr);
  EXPECT_EQ(text("SELECT review FROM documents"), "confirmed");
  EXPECT_EQ(number("SELECT verified FROM documents"), 1);
  // Comparing the full text shows that the reasons are emptied while the opening balance entry is
  // kept as it was.
  EXPECT_EQ(
      text("SELECT checks FROM documents"),
      R"({"document":{"status":"confirmed","reasons":[]},"opening_balance":{"value":"100.00","status":"printed"}})");
  EXPECT_EQ(text("SELECT action || ':' || target || ':' || detail FROM action_log"),
            "write:s.pdf:confirmed the rows of a statement");
  // Confirming ends the wait, so a second confirm finds nothing to do and is refused.
  EXPECT_EQ(run_error("documents_confirm", {{"relative", "s.pdf"}}),
            "This statement has nothing waiting to be checked.");
}

TEST_F(ReviewTest, ConfirmRefusals) {
  // One cent is enough: the rows reach 150.00, not 150.01.
  unchecked_statement("150.01");
  EXPECT_EQ(run_error("documents_confirm", {{"relative", "s.pdf"}}),
            "The rows do not add up to the closing balance, so they cannot be confirmed yet.");
  EXPECT_EQ(run_error("documents_confirm", {{"relative", "nope.pdf"}}), "That document is not in the library.");
  // An opening value that is not an amount counts as no opening balance, and discarding needs one
  // just as confirming does.
  exec("UPDATE documents SET checks = '{\"opening_balance\":{\"value\":\"abc\"}}'");
  EXPECT_EQ(run_error("documents_discard", {{"relative", "s.pdf"}}),
            "This statement has no opening balance to check its rows against.");
  // Puts a usable opening balance back so that the refusal below comes from the missing closing
  // balance.
  exec("UPDATE documents SET checks = ?1, closing_balance = NULL", {std::string(kOpening100)});
  EXPECT_EQ(run_error("documents_confirm", {{"relative", "s.pdf"}}),
            "This statement has no closing balance to check its rows against.");
  lock_database();
  EXPECT_EQ(run_error("documents_confirm", {{"relative", "s.pdf"}}), kLockedSentence);
}

TEST_F(ReviewTest, DiscardDropsRowsAndFigures) {
  unchecked_statement();
  EXPECT_EQ(run_ok("documents_discard", {{"relative", "s.pdf"}}), nullptr);
  EXPECT_EQ(number("SELECT COUNT(*) FROM transactions"), 0);
  // The three columns are joined without a separator: "discarded", then 0 for verified, then
  // "none" for a null closing balance.
  EXPECT_EQ(text("SELECT review || verified || IFNULL(closing_balance, 'none') FROM documents"), "discarded0none");
  auto checks = nlohmann::json::parse(*text("SELECT checks FROM documents"));
  EXPECT_EQ(checks["document"]["reasons"][0], "you discarded what was read from this statement");
  // The opening balance stays after a discard, although the rows and the closing balance are gone.
  EXPECT_EQ(checks["opening_balance"]["value"], "100.00");
  EXPECT_EQ(event_names(), (std::vector<std::string>{"data://changed"}));
}

TEST_F(ReviewTest, RestoreOfAFileThatCannotBeReadLeavesItDiscarded) {
  unchecked_statement();
  ASSERT_EQ(run_ok("documents_discard", {{"relative", "s.pdf"}}), nullptr);
  // The fixture adds only database rows and never creates s.pdf, so the first refusal is about the
  // path.
  EXPECT_EQ(run_error("documents_restore", {{"relative", "s.pdf"}}), "path does not exist");
  testing::write_file(library() / "s.pdf", "not a pdf at all");
  // rfind with position 0 tests the start of the message; the rest of the sentence is left open.
  EXPECT_EQ(run_error("documents_restore", {{"relative", "s.pdf"}}).rfind("could not read ", 0), 0u);
  // Neither failed attempt may change the review or leave a log row, so the restore can be tried
  // again.
  EXPECT_EQ(text("SELECT review FROM documents"), "discarded");
  EXPECT_EQ(number("SELECT COUNT(*) FROM action_log WHERE detail = 'read a discarded statement again'"), 0);
  // The file is still unreadable here, yet the answer is about the review state, so that is
  // checked before the file is read.
  exec("UPDATE documents SET review = 'confirmed'");
  EXPECT_EQ(run_error("documents_restore", {{"relative", "s.pdf"}}), "This statement was not discarded.");
}

TEST_F(ReviewTest, EditRenumbersInDateOrder) {
  unchecked_statement();
  // Any edit puts the rows in date order: the 1st before the 3rd.
  EXPECT_EQ(run_ok("documents_edit_row", {{"relative", "s.pdf"},
                                          {"position", 0},
                                          {"occurredOn", "2026-06-03"},
                                          {"description", "  Salary  "},
                                          {"amount", 1000},
                                          {"direction", "in"}}),
            nullptr);
  // The edited salary of 1000 moves to position 1 behind the shop row: 10000 - 3000 = 7000, then
  // 7000 + 1000 = 8000. Every balance is rebuilt from the opening balance, not only that of the
  // edited row.
  EXPECT_EQ(rows(), "0:3000out=7000@2026-06-01 1:1000in=8000@2026-06-03");
  // The totals are summed again from the rows, so total credits drop from 80.00 to 10.00.
  EXPECT_EQ(text("SELECT total_debits || '/' || total_credits FROM documents"), "30.00/10.00");
  EXPECT_EQ(text("SELECT description FROM transactions WHERE position = 1"), "Salary");
  // A cleared date moves the row after every dated one.
  ASSERT_EQ(run_ok("documents_edit_row", {{"relative", "s.pdf"},
                                          {"position", 0},
                                          {"occurredOn", nullptr},
                                          {"description", "   "},
                                          {"amount", 0},
                                          {"direction", "out"}}),
            nullptr);
  // Position 0 now means the shop row, because the first edit renumbered. Without a date it goes
  // last, and the salary comes first with 10000 + 1000 = 11000. An amount of zero is allowed and
  // leaves the balance as it was.
  EXPECT_EQ(rows(), "0:1000in=11000@2026-06-03 1:0out=11000@-");
  // A description of spaces only is stored as null, not as an empty string.
  EXPECT_EQ(text("SELECT description FROM transactions WHERE position = 1"), std::nullopt);
  EXPECT_EQ(number("SELECT COUNT(*) FROM action_log WHERE detail = 'corrected a row on a statement'"), 2);
}

TEST_F(ReviewTest, EditRefusalsInOrder) {
  unchecked_statement();
  // Starts from an edit that would be accepted and overrides only the given fields, so each
  // refusal has a single cause.
  auto edit = [&](nlohmann::json changes) {
    nlohmann::json args = {{"relative", "s.pdf"}, {"position", 0}, {"occurredOn", "2026-06-03"},
                           {"description", "x"},  {"amount", 100}, {"direction", "in"}};
    for (auto& [k, v] : changes.items()) args[k] = v;
    return run_error("documents_edit_row", args);
  };
  const char* kDate = "A date is written as year-month-day, like 2026-06-30.";
  // The bad dates cover a missing zero, the wrong separator, a month and a day out of range, an
  // empty string, a sign that keeps the length at ten characters, and days their month does not
  // have.
  for (const char* bad :
       {"2026-6-30", "2026/06/30", "2026-13-01", "2026-06-00", "", "+202-06-30", "2026-02-31", "2025-02-29"})
    EXPECT_EQ(edit({{"occurredOn", bad}}), kDate) << bad;
  EXPECT_EQ(edit({{"amount", -1}}), "An amount is never below zero; money out is set by its direction.");
  // One cent above the limit, to pin the bound itself.
  EXPECT_EQ(edit({{"amount", kLargestStatementCents + 1}}), "An amount has at most fifteen digits before the point.");
  EXPECT_EQ(edit({{"position", 7}}), "That row is not on this statement.");
  // Any accepted edit would have put the rows in date order, so the seeded order shows that none
  // of the refused ones wrote anything.
  EXPECT_EQ(rows(), "0:8000in=18000@2026-06-03 1:3000out=15000@2026-06-01");
  lock_database();
  // The direction must be exactly "in" or "out". Its refusal appears even with the database
  // locked, so it is judged before the lock.
  for (const char* bad : {"In", "OUT", "debit"})
    EXPECT_EQ(edit({{"direction", bad}}), "A row is money in or money out.");
}

// The four commands that change a waiting statement begin alike: the lock, then
// the statement waiting for review, before anything of their own is looked at,
// and a refusal changes nothing.
TEST_F(ReviewTest, EveryChangeFirstFindsTheStatementWaiting) {
  // The date and the amount are both bad, so a refusal about either would show that they were
  // looked at too early. The direction has to be valid, because a wrong one is refused even before
  // the lock.
  const nlohmann::json edit = {{"relative", "s.pdf"}, {"position", 0}, {"occurredOn", "bad"},
                               {"description", "x"},  {"amount", -1},  {"direction", "in"}};
  const std::pair<const char*, nlohmann::json> commands[] = {
      {"documents_confirm", {{"relative", "s.pdf"}}},
      {"documents_discard", {{"relative", "s.pdf"}}},
      {"documents_edit_row", edit},
      {"documents_remove_row", {{"relative", "s.pdf"}, {"position", 7}}},
  };
  unchecked_statement();
  // Any review other than waiting will do; the rows stay in place so that the check below can show
  // them unchanged.
  exec("UPDATE documents SET review = 'confirmed'");
  for (const auto& [command, args] : commands) {
    EXPECT_EQ(run_error(command, args), "This statement has nothing waiting to be checked.") << command;
    // The same bad arguments with an unknown path: finding the document also comes before the
    // command's own checks.
    nlohmann::json elsewhere = args;
    elsewhere["relative"] = "nope.pdf";
    EXPECT_EQ(run_error(command, elsewhere), "That document is not in the library.") << command;
  }
  EXPECT_EQ(rows(), "0:8000in=18000@2026-06-03 1:3000out=15000@2026-06-01");
  EXPECT_EQ(number("SELECT COUNT(*) FROM action_log"), 0);
  lock_database();
  for (const auto& [command, args] : commands) EXPECT_EQ(run_error(command, args), kLockedSentence) << command;
}

TEST_F(ReviewTest, LeapDayIsAValidDate) {
  // 2024 divides by 4 and is a leap year. 1900 divides by 100 but not by 400, so it had no 29
  // February.
  EXPECT_TRUE(valid_typed_date("2024-02-29"));
  EXPECT_TRUE(valid_typed_date("2026-06-30"));
  EXPECT_FALSE(valid_typed_date("1900-02-29"));
}

TEST_F(ReviewTest, RemovingTheOnlyRowsLeavesZeroTotals) {
  // A closing balance equal to the opening one lets the statement add up once both rows are gone.
  unchecked_statement("100.00");
  // The last row goes first, so the other keeps position 0 whatever the renumbering does.
  ASSERT_EQ(run_ok("documents_remove_row", {{"relative", "s.pdf"}, {"position", 1}}), nullptr);
  ASSERT_EQ(run_ok("documents_remove_row", {{"relative", "s.pdf"}, {"position", 0}}), nullptr);
  EXPECT_EQ(rows(), "");
  // With no rows left the totals are written as zero, not cleared to null.
  EXPECT_EQ(text("SELECT total_debits || '/' || total_credits FROM documents"), "0.00/0.00");
  EXPECT_EQ(run_error("documents_remove_row", {{"relative", "s.pdf"}, {"position", 0}}),
            "That row is not on this statement.");
  // No rows and opening equal to closing: it adds up.
  EXPECT_EQ(run_ok("documents_confirm", {{"relative", "s.pdf"}}), nullptr);
}

// The action-log row of each review command is committed with the change it
// records, never after it in a commit of its own.
TEST_F(ReviewTest, EachChangeCommitsWithItsLogRow) {
  struct Case {
    const char* command;
    nlohmann::json args;
  } cases[] = {
      {"documents_confirm", {{"relative", "s.pdf"}}},
      {"documents_discard", {{"relative", "s.pdf"}}},
      {"documents_edit_row",
       {{"relative", "s.pdf"},
        {"position", 0},
        {"occurredOn", "2026-06-02"},
        {"description", "Shop"},
        {"amount", 3000},
        {"direction", "out"}}},
      {"documents_remove_row", {{"relative", "s.pdf"}, {"position", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Each command leaves the statement confirmed, discarded or edited, so every case starts again
    // from a fresh one.
    exec("DELETE FROM documents");
    unchecked_statement();
    Connection* conn = nullptr;
    {
      // The guard is closed before the command runs, since the command needs the database itself;
      // only the connection's address is kept.
      auto guard = with_database(*db);
      ASSERT_TRUE(guard.ok());
      conn = &guard->connection();
    }
    // Created after the seeding, so the commits that set up the statement are not among those it
    // sees.
    testing::CommitRecorder recorder(*conn);
    EXPECT_EQ(run_ok(c.command, c.args), nullptr);
    recorder.expect_logged_with("documents");
  }
}

}  // namespace
}  // namespace quill
