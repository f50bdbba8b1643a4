// Filing one reading: each outcome, the review that survives, the summary of a
// file read earlier with its password, and storing a statement again with the
// hand-set categories and attachment links carried over.
#include "documents/filing.h"

#include "banking/statement_builder.h"
#include "documents/neighbours.h"
#include "documents/write.h"
#include "documents_fixture.h"

namespace quill {
namespace {

using testing::basic_statement;
using testing::kDateX;
using testing::StatementBuilder;

// Text and items are set independently: the table is read from the items, while a figure's line
// number is looked up in the text. Neither the scan nor the locked flag is set.
PdfReading text_reading(const std::vector<TextItem>& items, std::string text = "Account number 12345678\n") {
  PdfReading r;
  r.text = std::move(text);
  r.items = items;
  return r;
}

// No running balance; the rows lead from 1,000.00 to 1,050.00.
StatementBuilder pair_statement() {
  StatementBuilder b;
  b.page().text(kDateX, "Period 01/01/2024 to 31/01/2024").next_line();
  b.text(kDateX, "Opening balance").figure(300, "1,000.00").next_line();
  b.text(kDateX, "Closing balance").figure(300, "1,050.00").next_line();
  // Just the total paid in is printed, and it matches the single positive row; no total paid out
  // is given.
  b.text(kDateX, "Money in").figure(300, "100.00").next_line();
  b.text(kDateX, "Transactions").next_line();
  // The last column holds signed amounts here, not balances: 1,000.00 - 20.00 - 30.00 + 100.00 =
  // 1,050.00. The first two rows are also out of date order.
  b.row("02/01/2024", "Coffee", "", "", "-20.00");
  b.row("01/01/2024", "Tea", "", "", "-30.00");
  b.row("03/01/2024", "Salary", "", "", "100.00");
  return b;
}

class FilingTest : public testing::DocumentsTest {
 protected:
  // Filed with the App's Neighbours, or with `neighbours` where a test gives its own.
  Result<FiledDocument> file(const std::string& path, PdfReading reading, const Neighbours* neighbours = nullptr) {
    // The lock lasts for this call alone, so a test can go on to use text(), number() and
    // log_details(), which each take it again.
    auto guard = with_database(*db);
    return file_document(guard->connection(), neighbours ? *neighbours : app().state<Neighbours>(), path,
                         std::move(reading));
  }
  std::vector<std::string> log_details() {
    std::vector<std::string> out;
    auto guard = with_database(*db);
    // Ordering by rowid gives the entries as they were written, which is what lets tests take
    // back() as the newest one.
    auto stmt = guard->connection().prepare("SELECT detail FROM action_log ORDER BY rowid");
    while (stmt->step().value()) out.push_back(stmt->column_text(0));
    return out;
  }
};

// The figures agree with each other, 1,000.00 - 50.00 + 100.00 = 1,050.00, so the statement is
// stored as verified, with no problems and no review.
TEST_F(FilingTest, ProvenStatementStoresRowsFiguresAndChecks) {
  auto filed =
      file("bank/jan.pdf", text_reading(basic_statement().items(), "Closing 1,050.00\nAccount number 12345678\n"));
  ASSERT_TRUE(filed.ok()) << filed.error();
  EXPECT_EQ(filed->doc_type, "bank_statement");
  EXPECT_TRUE(filed->verified);
  EXPECT_EQ(filed->transactions, 2u);
  EXPECT_TRUE(filed->problems.empty());
  // Amounts are stored without the thousands comma and the date in ISO form, whatever the
  // statement printed.
  EXPECT_EQ(text("SELECT closing_balance || '|' || total_debits || '|' || total_credits || '|' || doc_date "
                 "FROM documents"),
            "1050.00|50.00|100.00|2024-01-31");
  EXPECT_EQ(number("SELECT verified FROM documents"), 1);
  // ordered_json keeps the keys as they were stored. Plain json would sort them, and the order
  // checked below would prove nothing.
  const auto checks = nlohmann::ordered_json::parse(*text("SELECT checks FROM documents"));
  std::vector<std::string> keys;
  for (auto it = checks.begin(); it != checks.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"closing_balance", "total_debits", "total_credits", "doc_date",
                                            "account_number", "transactions"}));
  // Lines count from 0, and the text passed in has the closing figure on its first line.
  EXPECT_EQ(checks["closing_balance"]["line"], 0);
  EXPECT_EQ(checks["transactions"].dump(), R"({"status":"proven","source":"table","count":2})");
  EXPECT_EQ(log_details(),
            (std::vector<std::string>{"read a bank statement: closing balance 1050.00, 2 transactions"}));
}

// The sums work out, but with no balance beside each row the order and content of the rows are not
// proven, so the statement is held for a person to check.
TEST_F(FilingTest, PairStatementWaitsForReview) {
  auto filed = file("pair.pdf", text_reading(pair_statement().items()));
  ASSERT_TRUE(filed.ok()) << filed.error();
  EXPECT_FALSE(filed->verified);
  EXPECT_EQ(filed->problems, (std::vector<std::string>{kUncheckedReason}));
  EXPECT_EQ(text("SELECT review FROM documents"), "unchecked");
  const auto checks = nlohmann::ordered_json::parse(*text("SELECT checks FROM documents"));
  EXPECT_EQ(checks["opening_balance"].dump(), R"({"value":"1000.00","status":"printed"})");
  EXPECT_EQ(checks["document"]["status"], "unchecked");
  // The default text holds just the account number, so the closing balance has no line to point to
  // and null is stored.
  EXPECT_EQ(checks["closing_balance"]["line"], nullptr);
  EXPECT_EQ(log_details().back(), "read a bank statement with no running balance: 3 rows, waiting to be checked");
}

// A scan yields no text, so it may add its own status but must not wipe what the record already
// has: the attachment type and the earlier text both stay.
TEST_F(FilingTest, ScanKeepsRecordedTypeAndEarlierText) {
  add_document({.id = "a", .path = "r.pdf", .doc_type = "attachment", .verified = 0});
  exec("INSERT INTO document_text VALUES ('a', 'old', 'x', 'x')");
  PdfReading scan;
  scan.is_scan = true;
  auto filed = file("r.pdf", scan);
  ASSERT_TRUE(filed.ok());
  EXPECT_TRUE(filed->is_scan);
  EXPECT_EQ(filed->doc_type, "attachment");
  EXPECT_EQ(
      text("SELECT checks FROM documents"),
      R"({"document":{"status":"scan","reasons":["this looks like a scan or a photo, so there is no text to read"]}})");
  EXPECT_EQ(text("SELECT text FROM document_text"), "old");
  EXPECT_EQ(log_details(), (std::vector<std::string>{"added without reading: no text layer"}));
}

// Three readings of one path: locked, then opened, then locked again. The last one must not
// replace what the second one found.
TEST_F(FilingTest, LockedFileReadBeforeWithItsPasswordIsKept) {
  PdfReading locked;
  locked.is_locked = true;
  auto first = file("l.pdf", locked);
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(first->is_locked);
  // A locked file without an earlier record has no type to keep.
  EXPECT_EQ(first->doc_type, "unknown");
  ASSERT_TRUE(file("l.pdf", text_reading(basic_statement().items())).ok());
  // Counted before the third reading, which is expected to add no log entry.
  const auto logged = log_details().size();
  auto again = file("l.pdf", locked);
  ASSERT_TRUE(again.ok());
  // The summary now describes the stored record, with its two rows and its proof, and not the
  // locked reading just passed in.
  EXPECT_FALSE(again->is_locked);
  EXPECT_TRUE(again->verified);
  EXPECT_EQ(again->transactions, 2u);
  EXPECT_EQ(log_details().size(), logged);
}

// The same reading ends in two ways depending on the record. A path with no record is sorted as
// unknown; one already recorded as a statement reports the missing table as a problem.
TEST_F(FilingTest, NoTableSortsUnknownOrReportsForAStatement) {
  auto sorted = file("x.pdf", text_reading({}, "hello"));
  ASSERT_TRUE(sorted.ok());
  EXPECT_EQ(sorted->doc_type, "unknown");
  EXPECT_EQ(text("SELECT text FROM document_text"), "hello");
  EXPECT_EQ(log_details().back(), "sorted into Unsorted");

  // The type is left at the fixture's default, bank_statement, which is what makes the missing
  // table a problem here.
  add_document({.id = "s", .path = "s.pdf", .verified = 0});
  auto statement = file("s.pdf", text_reading({}, "hello"));
  ASSERT_TRUE(statement.ok());
  EXPECT_EQ(statement->problems, (std::vector<std::string>{"no table of transactions was found"}));
  // Nothing was read from it, so the log does not say its figures failed.
  EXPECT_EQ(log_details().back(), "read a bank statement, but found no table of transactions in it");
  // The outcome is kept beside the reason, so that no decision rests on its words.
  const auto checks = nlohmann::json::parse(*text("SELECT checks FROM documents WHERE path = 's.pdf'"));
  EXPECT_EQ(checks["document"]["outcome"], "no_table");
  EXPECT_EQ(run_ok("documents_detail", {{"relative", "s.pdf"}})["reading"], "no_table");
  // The unknown document answers no_table as well, although it was sorted without any problem
  // being reported.
  EXPECT_EQ(run_ok("documents_detail", {{"relative", "x.pdf"}})["reading"], "no_table");
}

// A file that could not be read as a PDF is recorded as such only over a
// record that holds no reading: what an earlier reading found is kept, a
// locked file still asks for its password, and a file without a record gets
// none.
TEST_F(FilingTest, AFileThatCouldNotBeReadIsRecordedOnlyWhereNothingWasRead) {
  // Unverified, with empty checks and no stored text, so there is nothing to lose and the failure
  // is recorded.
  add_document({.id = "moved", .path = "moved.pdf", .verified = 0});
  // A scan status alone counts as no reading and is overwritten.
  add_document({.id = "scan", .path = "scan.pdf", .verified = 0, .checks = R"({"document":{"status":"scan"}})"});
  // Protected by being verified, which is the fixture's default.
  add_document({.id = "proven", .path = "proven.pdf", .closing_balance = "1.00"});
  add_document({.id = "held",
                .path = "held.pdf",
                .verified = 0,
                .checks = R"({"document":{"status":"unresolved","reasons":["page 1: x"]}})"});
  // The stored text marks this record as read, although its statement was not resolved.
  exec("INSERT INTO document_text (document_id, text, created_at, updated_at) VALUES ('held', 't', 'x', 'x')");
  add_document({.id = "locked",
                .path = "locked.pdf",
                .verified = 0,
                .checks = R"({"document":{"status":"locked","reasons":["x"]}})"});
  // Has no text and empty checks, as "moved" does; the person's review is what protects it.
  add_document({.id = "waiting", .path = "waiting.pdf", .verified = 0, .review = "discarded"});
  const struct {
    const char* path;
    bool recorded;
  } kCases[] = {{"moved.pdf", true},   {"scan.pdf", true},     {"proven.pdf", false}, {"held.pdf", false},
                {"locked.pdf", false}, {"waiting.pdf", false}, {"none.pdf", false}};
  for (const auto& c : kCases) {
    // For none.pdf this is nullopt both before and after, so the comparison below covers the
    // missing record too.
    const auto before = text("SELECT checks FROM documents WHERE path = ?1", {std::string(c.path)});
    // The lambda drops its guard on return, before text() asks for the lock again.
    auto noted = [&] {
      auto guard = with_database(*db);
      return store_unreadable_document(guard->connection(), c.path, "could not read x: Not a PDF");
    }();
    ASSERT_TRUE(noted.ok()) << c.path << ": " << noted.error();
    EXPECT_EQ(*noted, c.recorded) << c.path;
    const auto after = text("SELECT checks FROM documents WHERE path = ?1", {std::string(c.path)});
    if (!c.recorded) {
      EXPECT_EQ(after, before) << c.path;
      continue;
    }
    // The general reason comes first, then the message passed in. The status and reasons replace
    // the earlier checks as a whole.
    EXPECT_EQ(*after, R"({"document":{"status":"unreadable","reasons":["this file could not be read as a PDF",)"
                      R"("could not read x: Not a PDF"]}})");
    // Recording the failure does not change the type.
    EXPECT_EQ(text("SELECT doc_type FROM documents WHERE path = ?1", {std::string(c.path)}), "bank_statement")
        << c.path;
    EXPECT_EQ(run_ok("documents_detail", {{"relative", c.path}})["reading"], "unreadable") << c.path;
  }
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents WHERE path = 'none.pdf'"), 0);
  // Two entries for the two recorded cases; the five refused ones leave no trace in the log.
  EXPECT_EQ(log_details(), (std::vector<std::string>{"added without reading: not a readable PDF",
                                                     "added without reading: not a readable PDF"}));
}

// These items make a proven statement in the other tests, so it is the recorded type alone that
// keeps the rows out.
TEST_F(FilingTest, AttachmentIsNeverReadAsAStatement) {
  add_document({.id = "n", .path = "n.pdf", .doc_type = "note", .verified = 0});
  auto filed = file("n.pdf", text_reading(basic_statement().items()));
  ASSERT_TRUE(filed.ok());
  EXPECT_EQ(filed->doc_type, "note");
  EXPECT_EQ(filed->transactions, 0u);
  EXPECT_EQ(number("SELECT COUNT(*) FROM transactions"), 0);
}

TEST_F(FilingTest, ConfirmedStatementSurvivesAReadingThatIsNotProven) {
  ASSERT_TRUE(file("p.pdf", text_reading(pair_statement().items())).ok());
  // Puts the record in a confirmed state directly, with a reason that no reading would produce, so
  // that its survival can be seen.
  exec(
      "UPDATE documents SET review = 'confirmed', verified = 1, checks = "
      "'{\"document\":{\"status\":\"confirmed\",\"reasons\":[\"kept\"]}}'");
  auto again = file("p.pdf", text_reading(pair_statement().items()));
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->verified);
  // The problems come from the stored checks. A fresh reading of this statement would have given
  // kUncheckedReason instead.
  EXPECT_EQ(again->problems, (std::vector<std::string>{"kept"}));
  EXPECT_EQ(text("SELECT review FROM documents"), "confirmed");
  // A proven reading replaces the person's answer.
  auto proven = file("p.pdf", text_reading(basic_statement().items()));
  ASSERT_TRUE(proven.ok());
  EXPECT_EQ(text("SELECT review FROM documents"), std::nullopt);
  // The three earlier rows are replaced by the two of the proven statement, not added to.
  EXPECT_EQ(number("SELECT COUNT(*) FROM transactions"), 2);
}

// What a new reading short of proven leaves be is decided in one place: a
// locked reading of a recorded attachment is recorded locked, an attachment
// still, and rows the person discarded stay discarded.
TEST_F(FilingTest, ALockedAttachmentAndADiscardedStatementStayAsTheyWere) {
  add_document({.id = "a", .path = "a.pdf", .doc_type = "attachment", .verified = 0});
  PdfReading locked;
  locked.is_locked = true;
  auto attachment = file("a.pdf", locked);
  ASSERT_TRUE(attachment.ok()) << attachment.error();
  EXPECT_TRUE(attachment->is_locked);
  EXPECT_EQ(attachment->doc_type, "attachment");

  ASSERT_TRUE(file("p.pdf", text_reading(pair_statement().items())).ok());
  exec("UPDATE documents SET review = 'discarded' WHERE path = 'p.pdf'");
  // Setting the review column does not remove rows, so the test clears them itself to match a
  // discarded statement.
  exec("DELETE FROM transactions");
  auto again = file("p.pdf", text_reading(pair_statement().items()));
  ASSERT_TRUE(again.ok()) << again.error();
  // The reading does contain three rows, but none of them may come back once the person has
  // discarded them.
  EXPECT_EQ(again->transactions, 0u);
  EXPECT_EQ(text("SELECT review FROM documents WHERE path = 'p.pdf'"), "discarded");
}

TEST_F(FilingTest, ProvenThenUnprovableKeepsOldRowsUnderAnUnverifiedRecord) {
  ASSERT_TRUE(file("p.pdf", text_reading(basic_statement().items())).ok());
  StatementBuilder broken = basic_statement();
  // The rows so far end at 1,050.00, so a payment of 10.00 should leave 1,040.00. The printed
  // 9,999.00 breaks the chain and the statement cannot be proven.
  broken.row("04/01", "Shop", "10.00", "", "9,999.00");
  auto filed = file("p.pdf", text_reading(broken.items()));
  ASSERT_TRUE(filed.ok());
  EXPECT_FALSE(filed->problems.empty());
  EXPECT_EQ(number("SELECT verified FROM documents"), 0);
  // The two proven rows stay and the new reading's rows are not stored; just the record loses its
  // verified mark.
  EXPECT_EQ(number("SELECT COUNT(*) FROM transactions"), 2);
}

// Read again as the same rows, a statement keeps its rows as they were written (their ids, times, categories and
// links); read with one row's words changed, its rows are written anew with the person's categories and links carried
// over by amount, direction and balance after.
TEST_F(FilingTest, ReReadingCarriesHandSetCategoriesAndLinks) {
  StatementBuilder reworded;
  reworded.page().text(kDateX, "Statement period 01/01/2024 to 31/01/2024").next_line().heading();
  // The line brought forward sets the starting balance and is not stored as a row, so Coffee shop
  // is at position 0.
  reworded.row("01/01", "Balance brought forward", "", "", "1,000.00");
  // Only the description differs. Amount, direction and balance after stay 50.00, out and 950.00,
  // and those are what old and new rows are matched on.
  reworded.row("02/01", "Coffee shop", "50.00", "", "950.00");
  reworded.row("03/01", "Salary", "", "100.00", "1,050.00");
  for (const bool same_rows : {true, false}) {
    SCOPED_TRACE(same_rows ? "the same rows" : "a row reworded");
    // Each round starts empty. Links refer to transactions and transactions to documents, so the
    // tables are cleared from the bottom up.
    exec("DELETE FROM attachment_links");
    exec("DELETE FROM transactions");
    exec("DELETE FROM document_text");
    exec("DELETE FROM documents");
    ASSERT_TRUE(file("p.pdf", text_reading(basic_statement().items())).ok());
    add_document({.id = "att", .path = "receipt.pdf", .doc_type = "attachment", .verified = 0});
    const std::string doc = *text("SELECT id FROM documents WHERE path = 'p.pdf'");
    exec("UPDATE transactions SET category_id = 'shipped-dining', category_by_hand = 1 WHERE position = 0");
    // No category, but set by hand: a person's choice to leave a row without one has to survive
    // just as a chosen category does.
    exec("UPDATE transactions SET category_id = NULL, category_by_hand = 1 WHERE position = 1");
    exec("INSERT INTO attachment_links SELECT 'att', id, 'x' FROM transactions WHERE position = 1");
    // A marker that no fresh write would produce, so a row written again shows up as changed even
    // if it kept its id.
    exec("UPDATE transactions SET created_at = 'then', updated_at = 'then'");
    const char* kRows = "SELECT GROUP_CONCAT(id || created_at || updated_at) FROM transactions";
    const auto old_rows = *text(kRows);
    ASSERT_TRUE(file("p.pdf", text_reading((same_rows ? basic_statement() : reworded).items())).ok());
    if (same_rows) {
      EXPECT_EQ(*text(kRows), old_rows);
    } else {
      EXPECT_NE(*text(kRows), old_rows);
      EXPECT_EQ(text("SELECT description FROM transactions WHERE position = 0"), "Coffee shop");
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM transactions"), 2);
    // From here on the expectations are the same for both rounds: whether rows are kept or
    // rewritten must not be visible in what the person set.
    EXPECT_EQ(text("SELECT category_id FROM transactions WHERE position = 0"), "shipped-dining");
    EXPECT_EQ(number("SELECT category_by_hand FROM transactions WHERE position = 1"), 1);
    EXPECT_EQ(text("SELECT category_id FROM transactions WHERE position = 1"), std::nullopt);
    // The join matters when rows are rewritten, because a link still holding the old row's id
    // would not be counted.
    EXPECT_EQ(number("SELECT COUNT(*) FROM attachment_links l JOIN transactions t ON t.id = l.transaction_id "
                     "WHERE t.position = 1 AND t.document_id = ?1",
                     {doc}),
              1);
  }
}

// Rows kept as they were still follow the category rules of the day they are read again: a rule written since
// files them, and one removed since takes its category off again.
TEST_F(FilingTest, RowsKeptAsTheyWereFollowTodaysRules) {
  ASSERT_TRUE(file("p.pdf", text_reading(basic_statement().items())).ok());
  exec(
      "INSERT INTO rules (id, phrase, key, category_id, created_at) VALUES ('r', 'coffee', 'coffee', "
      "'shipped-dining', 'x')");
  const auto ids = *text("SELECT GROUP_CONCAT(id) FROM transactions");
  ASSERT_TRUE(file("p.pdf", text_reading(basic_statement().items())).ok());
  EXPECT_EQ(*text("SELECT GROUP_CONCAT(id) FROM transactions"), ids);
  EXPECT_EQ(text("SELECT category_id FROM transactions WHERE position = 0"), "shipped-dining");
  // The category came from a rule and not from a hand, so it has to go when the rule does.
  exec("DELETE FROM rules");
  ASSERT_TRUE(file("p.pdf", text_reading(basic_statement().items())).ok());
  EXPECT_EQ(text("SELECT category_id FROM transactions WHERE position = 0"), std::nullopt);
}

TEST_F(FilingTest, CarryOverFollowsTheKeyInOrder) {
  // Two old rows with one key; only the later has a hand-set category. Read again with other words, so the rows are
  // written anew and what the person set follows the key.
  StatementReading reading;
  // Amount 100, balance after 500 and direction out are equal in both rows, so their carry-over
  // key is the same and only their order tells them apart.
  reading.rows = {{"2024-01-01", "A", 100, 500, Direction::Out}, {"2024-01-01", "B", 100, 500, Direction::Out}};
  reading.closing_balance = 500;
  // Held to the end of the test, so the steps below use this connection directly and not the
  // fixture's helpers, which would ask for the lock again.
  auto guard = with_database(*db);
  auto first = store_statement(guard->connection(), app().state<Neighbours>(), "k.pdf", "", reading, false);
  ASSERT_TRUE(first.ok());
  // Changed words force a rewrite; with the same rows the store would keep the old ones and carry
  // nothing over.
  reading.rows[0].description = "A card";
  reading.rows[1].description = "B card";
  Connection& c = guard->connection();
  ASSERT_TRUE(
      c.execute("UPDATE transactions SET category_id = 'shipped-fees', category_by_hand = 1 WHERE position = 1").ok());
  ASSERT_TRUE(c.execute("INSERT INTO documents (id, path, created_at, updated_at) VALUES ('a1', 'a1', 'x', 'x')").ok());
  ASSERT_TRUE(c.execute("INSERT INTO documents (id, path, created_at, updated_at) VALUES ('a2', 'a2', 'x', 'x')").ok());
  ASSERT_TRUE(c.execute("INSERT INTO attachment_links SELECT 'a1', id, 'x' FROM transactions WHERE position = 0").ok());
  ASSERT_TRUE(c.execute("INSERT INTO attachment_links SELECT 'a2', id, 'x' FROM transactions WHERE position = 1").ok());
  ASSERT_TRUE(store_statement(c, app().state<Neighbours>(), "k.pdf", "", reading, false).ok());
  // Hand-set categories are handed out in order among new rows with the key. The one set on old
  // row 1 therefore lands on new row 0, and row 1 is left with none set by hand.
  EXPECT_EQ(*c.query_text("SELECT category_id FROM transactions WHERE position = 0"), "shipped-fees");
  EXPECT_EQ(*c.query_int64("SELECT category_by_hand FROM transactions WHERE position = 1"), 0);
  // Links pair up row by row instead: both old rows had one, so a1 stays with the first and a2
  // with the second.
  EXPECT_EQ(*c.query_text("SELECT l.attachment_id FROM attachment_links l JOIN transactions t "
                          "ON t.id = l.transaction_id WHERE t.position = 0"),
            "a1");
  EXPECT_EQ(*c.query_text("SELECT l.attachment_id FROM attachment_links l JOIN transactions t "
                          "ON t.id = l.transaction_id WHERE t.position = 1"),
            "a2");
}

TEST_F(FilingTest, FailedStoreLeavesTheDocumentAsItWas) {
  ASSERT_TRUE(file("p.pdf", text_reading(basic_statement().items())).ok());
  const char* kState =
      "SELECT (SELECT checks || updated_at FROM documents) || (SELECT GROUP_CONCAT(id) FROM transactions)";
  const auto before = text(kState);
  // In SQL, joining anything with NULL gives NULL. Without this check a missing document or
  // missing rows would make both states empty, and the comparison at the end would pass for
  // nothing.
  ASSERT_TRUE(before.has_value());
  StatementReading bad;
  // A negative amount with neither date nor description is a row that the store refuses.
  bad.rows = {{std::nullopt, std::nullopt, -1, 0, Direction::In}};
  auto guard = with_database(*db);
  auto r = store_statement(guard->connection(), app().state<Neighbours>(), "p.pdf", "x", bad, false);
  EXPECT_FALSE(r.ok());
  // The failed store has to close its transaction, or the next one on this connection would start
  // inside it.
  EXPECT_FALSE(guard->connection().in_transaction());
  EXPECT_EQ(*guard->connection().query_text(kState), before);
}

TEST_F(FilingTest, RuleFailureUndoesTheWholeStore) {
  // A copy, so that only this filing sees the failing step and the App's own Neighbours keep
  // working.
  Neighbours broken = app().state<Neighbours>();
  broken.apply_category_rules = {
      "the category rules",
      [](Connection&, const std::optional<std::string>&) -> Result<int64_t> { return fail("rules broke"); }};
  auto filed = file("p.pdf", text_reading(basic_statement().items()), &broken);
  ASSERT_FALSE(filed.ok());
  EXPECT_EQ(filed.error(), "rules broke");
  // The reading itself is a proven one, so the empty table and empty log come from undoing the
  // work, not from a statement that was turned down.
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents"), 0);
  EXPECT_TRUE(log_details().empty());
}

// The recorded type decides whether a file may be read as a statement. If a failed lookup passed
// for no type, an attachment could be filed with transactions.
TEST_F(FilingTest, FailedTypeLookupIsReportedNotTakenAsNoType) {
  exec("ALTER TABLE documents RENAME TO documents_gone");
  auto filed = file("p.pdf", text_reading({}));
  ASSERT_FALSE(filed.ok());
  EXPECT_TRUE(filed.error().starts_with("Could not look up the document's type: ") && filed.error().ends_with("."))
      << filed.error();
}

}  // namespace
}  // namespace quill
