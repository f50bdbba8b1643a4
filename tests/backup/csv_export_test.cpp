// CSV export: the cell forms, the coverage note, the four files from a real
// database, the refusals in their order, and the `choices` argument.
#include "backup/csv_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "backup/work_files.h"
#include "base/sync.h"
#include "db/database.h"
#include "db/open.h"
#include "documents/records.h"
#include "support/fake_platform.h"

namespace quill {
namespace {

// One parameter of CsvCell: the raw cell text and the exact bytes csv_cell must give for it. Both
// are C strings, so a case cannot hold an embedded NUL.
struct CellCase {
  const char* in;
  const char* out;
};

class CsvCell : public ::testing::TestWithParam<CellCase> {};

// The same body runs for both value lists below, Cases and Numbers, so a new cell rule needs only
// a new pair in one of them.
TEST_P(CsvCell, QuotesAndDefusesFormulas) {
  EXPECT_EQ(csv_cell(GetParam().in), GetParam().out);
}

// Two rules meet here, and their order shows: the apostrophe is added first and the quoting wraps
// the result. "=1,2" becomes '=1,2 and then, because of its comma, "'=1,2" with the apostrophe
// inside the quotes. A comma, a quote, a line feed or a carriage return brings quotes, and inner
// quotes are doubled. A leading tab gets the apostrophe but no quotes, while a leading carriage
// return gets both.
INSTANTIATE_TEST_SUITE_P(Cases, CsvCell,
                         ::testing::Values(CellCase{"", ""}, CellCase{"plain", "plain"}, CellCase{"-5 fee", "'-5 fee"},
                                           CellCase{"=1,2", "\"'=1,2\""}, CellCase{"+44 20", "'+44 20"},
                                           CellCase{"@home", "'@home"}, CellCase{"a, \"b\"", "\"a, \"\"b\"\"\""},
                                           CellCase{"\tTAB", "'\tTAB"}, CellCase{"two\nlines", "\"two\nlines\""},
                                           CellCase{"cr\rhere", "\"cr\rhere\""}, CellCase{"\rCR", "\"'\rCR\""}));

// A plain number (an optional minus, digits, at most one decimal point) is
// a figure a spreadsheet adds up, never a formula: it is written as it is.
// Anything else that starts with a minus keeps its apostrophe.
INSTANTIATE_TEST_SUITE_P(Numbers, CsvCell,
                         ::testing::Values(CellCase{"-1679.59", "-1679.59"}, CellCase{"-5", "-5"},
                                           CellCase{"-0.05", "-0.05"}, CellCase{"1679.59", "1679.59"},
                                           CellCase{"-.5", "-.5"}, CellCase{"-", "'-"}, CellCase{"-.", "'-."},
                                           CellCase{"-1.2.3", "'-1.2.3"}, CellCase{"-1e5", "'-1e5"},
                                           CellCase{"-1,234.56", "\"'-1,234.56\""}, CellCase{"-12 ", "'-12 "},
                                           CellCase{"+5", "'+5"}, CellCase{"-1+2", "'-1+2"},
                                           CellCase{"-2-3", "'-2-3"}));

// Amounts are whole cents in a signed 64-bit integer, and these cases sit where simple arithmetic
// goes wrong.
TEST(CsvMoney, UnitsAndCents) {
  // The sign has to come from the whole amount: -5 / 100 is 0 in integer division, so a sign taken
  // from the units alone would be lost and the text would read 0.05.
  EXPECT_EQ(money_text(-5), "-0.05");
  EXPECT_EQ(money_text(0), "0.00");
  EXPECT_EQ(money_text(98765), "987.65");
  EXPECT_EQ(money_text(-250), "-2.50");
  // The smallest 64-bit value has no positive counterpart in the same type, so negating it before
  // formatting would overflow. The expected text keeps its full magnitude, with the last two
  // digits, 08, as the cents.
  EXPECT_EQ(money_text(INT64_MIN), "-92233720368547758.08");
  EXPECT_EQ(yes_no(0), "no");
  // Whatever is not zero counts as yes, not just 1.
  EXPECT_EQ(yes_no(-1), "yes");
  // Months are counted on one line as year * 12 plus a month from 0 to 11, so March 2025 is 24300
  // + 2 = 24302. December 2024 (24299) and January 2025 (24300) then differ by one, which lets a
  // gap be counted across a year end. Text without a readable month gives no value.
  EXPECT_EQ(month_index("2025-03-15"), 2025 * 12 + 2);
  EXPECT_FALSE(month_index("2025-x3"));
  EXPECT_FALSE(month_index("2025"));
}

// The fixed parts of the coverage note. The tests join them around the lines that vary and compare
// the entire text, so a changed word, blank line or order of sections fails. kHead comes once at
// the top, kCycle stands before the partial months of an account, and kTail ends the note.
constexpr const char* kHead = "What these figures cover\n\n";
constexpr const char* kCycle =
    "\nA statement runs on its own cycle rather than the calendar, so only the two ends are partial and every month "
    "between them is whole:\n";
constexpr const char* kTail =
    "\nA row marked \"no\" under \"figures proved\" was not proven row by row by arithmetic, even where you "
    "confirmed it. Treat it as the page's claim rather than as a checked figure.\n";

// Each group of dates picks out one rule of the note: gaps in the middle, the partial month before
// the first statement, and the partial month of the last one.
TEST(CsvCoverage, TheNote) {
  EXPECT_EQ(coverage_text({}), "These files hold no bank statements, so there is nothing to cover.\n");
  // February has no statement, so it is the gap. The first statement, of 15 January, also carries
  // the end of December 2024. The last one is dated 30 April, the final day of its month, so no
  // "is covered only to" line follows.
  EXPECT_EQ(coverage_text({"2025-01-15", "2025-03-15", "2025-04-30"}),
            std::string(kHead) + "Read from 3 statements, dated 2025-01-15 to 2025-04-30.\n\n" +
                "1 month in that range have no statement at all, so nothing from them is in these files:\n"
                "  2025-02\n" +
                kCycle + "  2024-12 has only its last few days, carried on the 2025-01-15 statement.\n" + kTail);
  // 2024 is a leap year, so 28 February is one day short of the month's end and the month is
  // reported as partly covered. The same day in 2023, just below, is the last of its month and
  // must not be. Together they show that the month's length is worked out with its year.
  EXPECT_EQ(coverage_text({"2024-02-28"}),
            std::string(kHead) + "Read from 1 statements, dated 2024-02-28 to 2024-02-28.\n\n" +
                "Every month in that range has a statement.\n" + kCycle +
                "  2024-01 has only its last few days, carried on the 2024-02-28 statement.\n" +
                "  2024-02 is covered only to 2024-02-28.\n" + kTail);
  const std::string not_leap = coverage_text({"2023-02-28"});
  EXPECT_EQ(not_leap.find("is covered only to"), std::string::npos);
  // Two statements fall in May, which must not upset the gap count: June and July are still the
  // two missing months. August has a statement but ends on the 3rd, so it is partial rather than
  // missing.
  const std::string two = coverage_text({"2025-05-02", "2025-05-30", "2025-08-03"});
  EXPECT_NE(two.find("2 months in that range have no statement at all"), std::string::npos);
  EXPECT_NE(two.find("  2025-06\n  2025-07\n"), std::string::npos);
  EXPECT_NE(two.find("  2025-08 is covered only to 2025-08-03.\n"), std::string::npos);
}

TEST(CsvCoverage, EachAccountAndEveryMonthAStatementsRowsReach) {
  // A current account on an eleventh-to-tenth cycle, and a savings statement
  // over 2019-04-09 to 2019-08-08 whose rows reach back to April.
  const std::vector<CoveredStatement> statements = {
      {"2019-06-10", "2019-05-13", "Current (GBP)"},
      {"2019-08-08", "2019-04-09", "Savings (GBP)"},
      {"2019-08-10", "2019-07-11", "Current (GBP)"},
  };
  // The opening line spans both accounts, then each account gets its own range, gaps and ends, and
  // the closing paragraph appears once. Current has no statement dated in July, but the August one
  // has rows from 11 July, so July is no gap. Savings has a single statement whose rows start on 9
  // April, so its first partial month is April, not July, the month before the statement's date.
  EXPECT_EQ(coverage_text_by_account(statements),
            std::string(kHead) + "Read from 3 statements, dated 2019-06-10 to 2019-08-10.\n\n" +
                "Current (GBP): 2 statements, dated 2019-06-10 to 2019-08-10.\n\n" +
                "Every month in that range has a statement.\n" + kCycle +
                "  2019-05 has only its last few days, carried on the 2019-06-10 statement.\n" +
                "  2019-08 is covered only to 2019-08-10.\n\n" +
                "Savings (GBP): 1 statements, dated 2019-08-08 to 2019-08-08.\n\n" +
                "Every month in that range has a statement.\n" + kCycle +
                "  2019-04 has only its last few days, carried on the 2019-08-08 statement.\n" +
                "  2019-08 is covered only to 2019-08-08.\n" + kTail);
  // One account: the note as for its dates alone, with the months a long
  // statement's rows reach counted as covered and a true gap still named.
  const std::vector<CoveredStatement> one = {
      {"2025-01-15", std::nullopt, ""},
      {"2025-06-30", "2025-04-01", ""},
  };
  // The June statement's rows begin on 1 April, so April and May count as covered and only
  // February and March remain as gaps. The January statement gives no first row date, so the month
  // before it, 2024-12, is taken as the partial start. 30 June ends its month and adds no line.
  EXPECT_EQ(coverage_text_by_account(one),
            std::string(kHead) + "Read from 2 statements, dated 2025-01-15 to 2025-06-30.\n\n" +
                "2 months in that range have no statement at all, so nothing from them is in these files:\n"
                "  2025-02\n  2025-03\n" +
                kCycle + "  2024-12 has only its last few days, carried on the 2025-01-15 statement.\n" + kTail);
}

// Base for the tests that need a database. Each test gets its own app, a freshly migrated database
// held by that app, and an empty folder to export into. Tests fill tables through sql(), call
// export_data on db() and read the results back with file().
class CsvExport : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = open_and_migrate(*t_.app, nullptr);
    ASSERT_TRUE(conn.ok()) << conn.error();
    t_.app->manage<Database>(std::move(*conn));
    out_ = t_.dir.path() / "out";
    std::filesystem::create_directories(out_);
  }

  // The guard on the database lasts only until this returns, so it is gone by the time a test
  // calls the export. A failed ASSERT here leaves this helper and not the calling test, which goes
  // on with its data missing, so look at the first failure reported.
  void sql(const std::string& text) {
    auto guard = with_database(db());
    ASSERT_TRUE(guard.ok());
    Status s = guard->connection().exec(text);
    ASSERT_TRUE(s.ok()) << s.error();
  }

  Database& db() { return t_.app->state<Database>(); }
  std::string file(const char* name) { return testing::read_file(out_ / name); }

  // Owns the temporary directory as well as the app; out_ lies inside that directory.
  testing::TestApp t_;
  std::filesystem::path out_;
};

// One data set passes through all four tables and the coverage note, with the output compared byte
// for byte. Beside the plain rows it holds the cases that are easy to get wrong: removed accounts,
// categories, documents, transactions and clients, and columns left NULL.
TEST_F(CsvExport, WritesTheTickedFilesFromTheDatabase) {
  // Rows with deleted_at set are there to be left out or blanked: t5 is itself deleted, t4 belongs
  // to the deleted statement d3, a2 is the deleted account of d2, and c2 is the deleted category
  // of t2. The client k1 is deleted too, yet its disclosure must still name it. Transaction
  // amounts are stored in cents, while closing_balance is text that is already formatted.
  sql(R"(
    INSERT INTO accounts (id, label, currency, created_at, updated_at) VALUES ('a1', 'Current', 'EUR', 'x', 'x');
    INSERT INTO accounts (id, label, currency, created_at, updated_at, deleted_at) VALUES ('a2', 'Old', 'GBP', 'x', 'x', 'y');
    INSERT INTO categories (id, name, created_at, updated_at) VALUES ('c1', 'Food', 'x', 'x');
    INSERT INTO categories (id, name, created_at, updated_at, deleted_at) VALUES ('c2', 'Gone', 'x', 'x', 'y');
    INSERT INTO documents (id, path, doc_type, doc_date, account_id, closing_balance, verified, created_at, updated_at)
      VALUES ('d1', 'bank/march.pdf', 'bank_statement', '2025-03-31', 'a1', '-12.50', 1, 'x', 'x');
    INSERT INTO documents (id, path, doc_type, doc_date, account_id, verified, created_at, updated_at)
      VALUES ('d2', 'bank/jan.pdf', 'bank_statement', '2025-01-15', 'a2', 0, 'x', 'x');
    INSERT INTO documents (id, path, doc_type, doc_date, created_at, updated_at, deleted_at)
      VALUES ('d3', 'bank/deleted.pdf', 'bank_statement', '2025-02-10', 'x', 'x', 'y');
    INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, description,
      category_id, created_at, updated_at) VALUES
      ('t1', 'd1', 1, 1250, 'out', -250, '2025-03-02', '-5 fee', 'c1', 'x', 'x'),
      ('t2', 'd1', 2, 300, 'in', 50, NULL, 'Shop, "Corner"', 'c2', 'x', 'x'),
      ('t3', 'd2', 1, 5, 'out', 0, '2025-01-03', NULL, NULL, 'x', 'x'),
      ('t4', 'd3', 1, 7, 'out', 0, '2025-02-03', 'of a deleted statement', NULL, 'x', 'x');
    INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, created_at,
      updated_at, deleted_at) VALUES ('t5', 'd1', 3, 1, 'in', 0, '2025-03-03', 'x', 'x', 'y');
    INSERT INTO action_log (id, at, action, actor, target, detail) VALUES
      ('l1', '2025-01-01T00:00:00Z', 'import', 'user', 'bank/jan.pdf', 'Imported'),
      ('l2', '2025-02-01T00:00:00Z', 'backup', 'user', NULL, '=cmd');
    INSERT INTO ai_clients (id, name, connected_at, created_at, updated_at, deleted_at)
      VALUES ('k1', 'Claude', 'x', 'x', 'x', 'y');
    INSERT INTO disclosures (id, client_id, program_id, at, outcome, tier, summary, scope)
      VALUES ('x1', 'k1', NULL, '2025-03-01T00:00:00Z', 'shared', 'summaries', 'monthly totals', '{"a":1}');
  )");
  // An older file far longer than the new one. If the export overwrote it in place without
  // shortening it, the leftover bytes would show up in the exact comparison below.
  testing::write_file(out_ / "transactions.csv", std::string(10'000, 'o'));
  auto written = export_data(db(), out_.string(), Choices{true, true, true, true});
  ASSERT_TRUE(written.ok()) << written.error();
  // Four ticked files and coverage.txt, which is added last and reports 0 rows. This must be an
  // ASSERT, because the loop below indexes the result by the length of the expected list.
  ASSERT_EQ(written->size(), 5u);
  const std::vector<std::pair<std::string, uint64_t>> expected = {
      {"transactions.csv", 3}, {"statements.csv", 2}, {"activity.csv", 2}, {"disclosures.csv", 1}, {"coverage.txt", 0}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*written)[i].name, expected[i].first);
    EXPECT_EQ((*written)[i].rows, expected[i].second);
  }
  // Newest rows come first, and the row without a date leads, ahead of the dated row of its own
  // statement. The amount has no sign, since the direction column carries it. The January row
  // shows no currency or account because its account is deleted, but its last column gives the
  // unchecked statement as the reason: that reason wins when both apply.
  EXPECT_EQ(file("transactions.csv"),
            "date,description,direction,amount,balance after,currency,account,statement,statement date,figures "
            "proved,category,counts in totals\r\n"
            ",\"Shop, \"\"Corner\"\"\",in,3.00,0.50,EUR,Current,bank/march.pdf,2025-03-31,yes,,yes\r\n"
            "2025-03-02,'-5 fee,out,12.50,-2.50,EUR,Current,bank/march.pdf,2025-03-31,yes,Food,yes\r\n"
            "2025-01-03,,out,0.05,0.00,,,bank/jan.pdf,2025-01-15,no,,no: not checked or confirmed yet\r\n");
  // The count for march.pdf is 2, not 3, because the deleted t5 is left out. The totals stay blank
  // where the document has none stored; they are not added up from the transactions.
  EXPECT_EQ(file("statements.csv"),
            "statement,date,account,currency,closing balance,total out,total in,transactions,figures proved\r\n"
            "bank/march.pdf,2025-03-31,Current,EUR,-12.50,,,2,yes\r\n"
            "bank/jan.pdf,2025-01-15,,,,,,1,no\r\n");
  EXPECT_EQ(file("activity.csv"),
            "when,action,who,document,detail\r\n"
            "2025-02-01T00:00:00Z,backup,user,,'=cmd\r\n"
            "2025-01-01T00:00:00Z,import,user,bank/jan.pdf,Imported\r\n");
  EXPECT_EQ(file("disclosures.csv"),
            "when,ai,program,outcome,how much it could see,summary,what was asked for\r\n"
            "2025-03-01T00:00:00Z,Claude,,shared,summaries,monthly totals,\"{\"\"a\"\":1}\"\r\n");
  // The deleted statement of 10 February is not counted. With it the note would say 3 statements.
  EXPECT_NE(file("coverage.txt").find("Read from 2 statements, dated 2025-01-15 to 2025-03-31."), std::string::npos);

  // The counts offered separately must agree with the rows the export wrote from the same data,
  // deleted rows left out in both.
  auto counts = export_counts(db());
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(counts->transactions, 3);
  EXPECT_EQ(counts->statements, 2);
  EXPECT_EQ(counts->activity, 2);
  EXPECT_EQ(counts->disclosures, 1);
}

// "figures proved" says yes only of a statement proven row by row against
// its running balance: rows the person confirmed, whether they added up to
// one pair of balances or were checked day by day, say no, in both files.
TEST_F(CsvExport, FiguresProvedOnlyForStatementsProvenRowByRow) {
  // The checks text is built by the ledger's own function rather than typed in here, so the test
  // follows the stored form of a day-by-day outcome if that form changes.
  const std::string day_by_day = document_check_entry("confirmed", {"checked day by day"}, kOutcomeDayByDay).dump();
  // The review field is pasted into the INSERT as it stands, so a text value carries its own SQL
  // quotes and NULL has none. The proved and counts fields are the words expected in the exported
  // rows.
  struct Kind {
    const char* id;
    int verified;
    const char* review;  // SQL
    std::string checks;
    const char* proved;
    const char* counts;  // none of them has an account
  };
  // "pair" and "daily" are the telling cases: verified is 1 for them as it is for "proven", but
  // the review says a person confirmed them, so the figures are not called proved. A test of
  // verified alone would get both wrong.
  const std::vector<Kind> kinds = {
      {"proven", 1, "NULL", "{}", "yes", "no: no account"},
      {"pair", 1, "'confirmed'", "{}", "no", "no: no account"},
      {"daily", 1, "'confirmed'", day_by_day, "no", "no: no account"},
      {"waiting", 0, "'unchecked'", "{}", "no", "no: not checked or confirmed yet"},
      {"unread", 0, "NULL", "{}", "no", "no: not checked or confirmed yet"},
  };
  std::string fill = "BEGIN;";
  for (size_t i = 0; i < kinds.size(); ++i) {
    const Kind& k = kinds[i];
    // Each kind gets a later month than the one before, which makes the export order known: newest
    // first is this list backwards. The single digit after the 0 limits the list to nine kinds.
    const std::string day = "2025-0" + std::to_string(i + 1) + "-28";
    fill +=
        "INSERT INTO documents (id, path, doc_type, doc_date, closing_balance, verified, review, checks, "
        "created_at, updated_at) VALUES ('" +
        std::string(k.id) + "', '" + k.id + ".pdf', 'bank_statement', '" + day + "', '-1679.59', " +
        std::to_string(k.verified) + ", " + k.review + ", '" + k.checks + "', 'x', 'x');";
    fill +=
        "INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, "
        "description, created_at, updated_at) VALUES ('t-" +
        std::string(k.id) + "', '" + k.id + "', 1, 100, 'out', -167959, '" + day + "', '" + k.id + "', 'x', 'x');";
  }
  sql(fill + "COMMIT;");
  auto written = export_data(db(), out_.string(), Choices{true, true, false, false});
  ASSERT_TRUE(written.ok()) << written.error();
  std::string transactions =
      "date,description,direction,amount,balance after,currency,account,statement,statement "
      "date,figures proved,category,counts in totals\r\n";
  std::string statements =
      "statement,date,account,currency,closing balance,total out,total in,transactions,figures proved\r\n";
  // Walks the kinds backwards to match the newest-first output. The month is rebuilt from the
  // distance to the end: for the last of five kinds rend() - k is 5, giving 2025-05-28, the same
  // date its index 4 produced when it was inserted.
  for (auto k = kinds.rbegin(); k != kinds.rend(); ++k) {
    const std::string day = "2025-0" + std::to_string(kinds.rend() - k) + "-28";
    // The stored 100 and -167959 cents appear as 1.00 and -1679.59. The two commas after the
    // balance leave currency and account blank, as no document here has an account.
    transactions += day + "," + k->id + ",out,1.00,-1679.59,,," + k->id + ".pdf," + day + "," + k->proved + ",," +
                    k->counts + "\r\n";
    statements += std::string(k->id) + ".pdf," + day + ",,,-1679.59,,,1," + k->proved + "\r\n";
  }
  EXPECT_EQ(file("transactions.csv"), transactions);
  EXPECT_EQ(file("statements.csv"), statements);
}

// Each row says whether the ledger counts it in a total, as the ledger
// decides: its statement proven or confirmed, and filed under a live account
// (whose currency it is in). A sum over the rows marked yes of one currency is
// the ledger's total of that currency.
TEST_F(CsvExport, EachRowSaysWhetherItCountsInTotals) {
  // One live account and one deleted one. A statement filed under the deleted account must come
  // out like a statement with no account.
  sql(R"(
    INSERT INTO accounts (id, label, currency, created_at, updated_at) VALUES ('eur', 'Current', 'EUR', 'x', 'x');
    INSERT INTO accounts (id, label, currency, created_at, updated_at, deleted_at)
      VALUES ('old', 'Old', 'GBP', 'x', 'x', 'y');
  )");
  struct Kind {
    const char* id;
    const char* account;  // SQL
    int verified;
    const char* review;  // SQL
    const char* counts;
  };
  // "confirmed" counts in totals here, though such a statement is not called proved in the test
  // above: the two columns answer different questions. "loose-waiting" fails on both grounds and
  // fixes which reason is given, the unchecked one.
  const std::vector<Kind> kinds = {
      {"proven", "'eur'", 1, "NULL", "yes"},
      {"confirmed", "'eur'", 1, "'confirmed'", "yes"},
      {"waiting", "'eur'", 0, "'unchecked'", "no: not checked or confirmed yet"},
      {"loose", "NULL", 1, "NULL", "no: no account"},
      {"removed", "'old'", 1, "NULL", "no: no account"},
      {"loose-waiting", "NULL", 0, "'unchecked'", "no: not checked or confirmed yet"},
  };
  std::string fill = "BEGIN;";
  for (size_t i = 0; i < kinds.size(); ++i) {
    const Kind& k = kinds[i];
    const std::string day = "2025-0" + std::to_string(i + 1) + "-28";
    fill +=
        "INSERT INTO documents (id, path, doc_type, doc_date, account_id, verified, review, created_at, "
        "updated_at) VALUES ('" +
        std::string(k.id) + "', '" + k.id + ".pdf', 'bank_statement', '" + day + "', " + k.account + ", " +
        std::to_string(k.verified) + ", " + k.review + ", 'x', 'x');";
    fill +=
        "INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, "
        "description, created_at, updated_at) VALUES ('t-" +
        std::string(k.id) + "', '" + k.id + "', 1, 100, 'out', 0, '" + day + "', '" + k.id + "', 'x', 'x');";
  }
  sql(fill + "COMMIT;");
  ASSERT_TRUE(export_data(db(), out_.string(), Choices{true, false, false, false}).ok());
  const std::string text = file("transactions.csv");
  for (const Kind& k : kinds) {
    // The description of each row is its kind's id, and the commas on both sides make the match
    // exact. Without the ",out," part, a search for "loose" could also stop at "loose-waiting".
    // The match begins after the date, so the row cut out below lacks its first column.
    const size_t line = text.find(std::string(",") + k.id + ",out,");
    ASSERT_NE(line, std::string::npos) << k.id << "\n" << text;
    const std::string row = text.substr(line, text.find("\r\n", line) - line);
    // The last column can be taken from the last comma because none of the possible answers
    // contains a comma, and so none is quoted.
    EXPECT_EQ(row.substr(row.rfind(',') + 1), k.counts) << row;
    // What counts names its currency; what has no live account names none.
    EXPECT_EQ(row.find(",EUR,") != std::string::npos, std::string_view(k.account) == "'eur'") << row;
  }
}

// Every file the export writes takes the same cell rule: a stored figure
// that begins with a minus is a number, a formula is still defused.
TEST_F(CsvExport, EveryFileWritesPlainNumbersAsNumbers) {
  // Figures that start with a minus are placed in free text, names and stored totals, next to
  // '=SUM(A1)' and '@x', which must still be defused. Each of the four files gets at least one
  // such figure.
  sql(R"(
    INSERT INTO documents (id, path, doc_type, doc_date, closing_balance, total_debits, total_credits, verified,
      created_at, updated_at)
      VALUES ('d1', 'card.pdf', 'bank_statement', '2025-03-31', '-1679.59', '-0.05', '=SUM(A1)', 1, 'x', 'x');
    INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, description,
      created_at, updated_at) VALUES ('t1', 'd1', 1, 5, 'out', -167959, '2025-03-02', '-250', 'x', 'x');
    INSERT INTO action_log (id, at, action, actor, target, detail) VALUES
      ('l1', '2025-01-01T00:00:00Z', 'write', 'user', NULL, '-42.10');
    INSERT INTO ai_clients (id, name, connected_at, created_at, updated_at) VALUES ('k1', '-1', 'x', 'x', 'x');
    INSERT INTO disclosures (id, client_id, program_id, at, outcome, tier, summary, scope)
      VALUES ('x1', 'k1', NULL, '2025-03-01T00:00:00Z', 'shared', 'summaries', '-7', '@x');
  )");
  auto written = export_data(db(), out_.string(), Choices{true, true, true, true});
  ASSERT_TRUE(written.ok()) << written.error();
  // The leading line break ties the match to the start of a row. The description -250 and the
  // balance -1679.59 must both appear without an apostrophe, although one is typed text and the
  // other is formatted from cents.
  EXPECT_NE(file("transactions.csv").find("\r\n2025-03-02,-250,out,0.05,-1679.59,"), std::string::npos)
      << file("transactions.csv");
  EXPECT_NE(file("statements.csv").find("\r\ncard.pdf,2025-03-31,,,-1679.59,-0.05,'=SUM(A1),1,yes\r\n"),
            std::string::npos)
      << file("statements.csv");
  EXPECT_NE(file("activity.csv").find(",write,user,,-42.10\r\n"), std::string::npos) << file("activity.csv");
  EXPECT_NE(file("disclosures.csv").find("\r\n2025-03-01T00:00:00Z,-1,,shared,summaries,-7,'@x\r\n"), std::string::npos)
      << file("disclosures.csv");
}

// The export orders transactions itself; it must agree with the engine's
// ORDER BY for every kind of stored key: missing dates, a date of only the
// document, text of odd shape, blobs, and positions stored as integer, real or
// text, with ties on the first keys broken by the later ones.
TEST_F(CsvExport, TransactionsComeInTheEnginesOrder) {
  // Document dates of several stored kinds: proper dates, NULL, an empty string, a blob and a date
  // without zero padding. The engine sorts values of different storage types by type first, so
  // comparing them all as text would not give the same order.
  const std::vector<std::string> doc_dates = {"'2025-03-31'", "NULL", "'2025-01-15'", "X'32303235'",
                                              "'2025-1-9'",   "''",   "'2025-02-28'"};
  const std::vector<std::string> dates = {"NULL",       "'2025-01-10'", "'2025-01-02'", "X'3230323520'",
                                          "'2025-1-3'", "''",           "'2025-03-31'", "'2025-01-15'"};
  std::string fill = "BEGIN;";
  for (size_t d = 0; d < doc_dates.size(); ++d)
    fill += "INSERT INTO documents (id, path, doc_type, doc_date, verified, created_at, updated_at) VALUES ('d" +
            std::to_string(d) + "', 'bank/" + std::to_string(d) + ".pdf', 'bank_statement', " + doc_dates[d] +
            ", 0, 'x', 'x');";
  // 400 rows are dealt out over the seven documents in turn: d picks the document and n is the
  // row's place within it, from 0 to 57.
  for (int i = 0; i < 400; ++i) {
    const size_t d = static_cast<size_t>(i) % doc_dates.size();
    const int n = i / static_cast<int>(doc_dates.size());
    // The first matching rule wins. n = 6 gives the real 6.5, n = 2 the text 'p2', n = 3 the
    // integer -3 and n = 4 the integer 4. n = 11 fits the first two rules and becomes 11.5.
    const std::string position = n % 5 == 1   ? std::to_string(n) + ".5"
                                 : n % 9 == 2 ? "'p" + std::to_string(n) + "'"
                                              : std::to_string(n % 3 == 0 ? -n : n);
    // Amount, direction and balance are the same throughout, so the numbered description is what
    // identifies a row when the two orders are compared.
    fill +=
        "INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, "
        "description, created_at, updated_at) VALUES ('t" +
        std::to_string(i) + "', 'd" + std::to_string(d) + "', " + position + ", 1, 'in', 0, " +
        dates[static_cast<size_t>(i * 7 + i / 3) % dates.size()] + ", 'row " + std::to_string(i) + "', 'x', 'x');";
  }
  sql(fill + "COMMIT;");

  std::vector<std::string> engine;
  {
    // The inner block lets go of the database before export_data is called on the same one below.
    auto guard = with_database(db());
    ASSERT_TRUE(guard.ok());
    // Runs the query directly, so its ORDER BY decides the order. This list is the reference the
    // export is held to.
    auto stmt = guard->connection().prepare(transactions_query());
    ASSERT_TRUE(stmt.ok()) << stmt.error();
    for (;;) {
      auto more = stmt->step();
      ASSERT_TRUE(more.ok()) << more.error();
      if (!*more) break;
      engine.push_back(stmt->column_text(1));
    }
  }
  // Rules out a match between two short or empty lists, and shows that rows of documents with
  // missing or odd dates are not dropped.
  ASSERT_EQ(engine.size(), 400u);
  auto written = export_data(db(), out_.string(), Choices{true, false, false, false});
  ASSERT_TRUE(written.ok()) << written.error();
  std::vector<std::string> exported;
  const std::string text = file("transactions.csv");
  // Skips the header, then takes the second cell of each line. Plain comma searching is enough
  // because no date or description in this data contains a comma or a line break. The loop counts
  // on the last row ending in CRLF as well: the step then lands exactly on the end of the text and
  // stops.
  for (size_t at = text.find("\r\n") + 2; at < text.size(); at = text.find("\r\n", at) + 2) {
    const size_t comma = text.find(',', at);
    exported.push_back(text.substr(comma + 1, text.find(',', comma + 1) - comma - 1));
  }
  EXPECT_EQ(exported, engine);
}

// Ticking only activity brings no coverage.txt, since the note is about statements. Ticking
// transactions does bring it, even with no rows at all, and it then says there is nothing to
// cover. An empty table still gives a file with its header.
TEST_F(CsvExport, EmptyTablesAndTheCoverageRule) {
  auto only_activity = export_data(db(), out_.string(), Choices{false, false, true, false});
  ASSERT_TRUE(only_activity.ok());
  ASSERT_EQ(only_activity->size(), 1u);
  EXPECT_EQ(file("activity.csv"), "when,action,who,document,detail\r\n");
  EXPECT_FALSE(std::filesystem::exists(out_ / "coverage.txt"));
  auto transactions = export_data(db(), out_.string(), Choices{true, false, false, false});
  ASSERT_TRUE(transactions.ok());
  EXPECT_EQ(file("coverage.txt"), "These files hold no bank statements, so there is nothing to cover.\n");
}

// Calls with more than one thing wrong show which refusal comes first: a locked database before an
// empty path, and an empty path before nothing ticked. A path of one space is not trimmed to
// empty; it is looked for as a folder and not found.
TEST_F(CsvExport, RefusalsInOrder) {
  EXPECT_EQ(export_data(db(), "", Choices{}).error(), "choose somewhere to put the files");
  EXPECT_EQ(export_data(db(), " ", Choices{true}).error(), "that folder is not there any more");
  testing::write_file(out_ / "a-file", "x");
  EXPECT_EQ(export_data(db(), (out_ / "a-file").string(), Choices{true}).error(), "that folder is not there any more");
  EXPECT_EQ(export_data(db(), out_.string(), Choices{}).error(), "nothing was ticked, so there was nothing to write");
  // Taking the connection away is what locks the database here. From this point the lock is
  // reported even though the path is empty and nothing is ticked.
  ASSERT_TRUE(set_connection(db(), std::nullopt).ok());
  EXPECT_EQ(export_data(db(), "", Choices{}).error(), kLockedSentence);
  EXPECT_EQ(export_counts(db()).error(), kLockedSentence);
}

// An export file's name taken by a link: the export refuses to write through
// it, and the file it reaches keeps its bytes; an ordinary file is replaced.
TEST_F(CsvExport, NeverWritesThroughALink) {
  namespace fs = std::filesystem;
  const fs::path elsewhere = t_.dir.path() / "elsewhere";
  // The ways a name can be taken already. A hard link has no file type of its own and looks like a
  // regular file, so only its link count, 2 here, tells it from the ordinary case.
  enum class Made { Symbolic, Dangling, Hard, Ordinary };
  struct Case {
    const char* folder;
    const char* name;
    Made made;
    Choices choices;
  };
  // The "cover" case ticks statements and blocks coverage.txt, so the refusal comes after one file
  // is already in place. That is why its expected sentence has an extra ending below.
  const std::vector<Case> cases = {
      {"sym", "transactions.csv", Made::Symbolic, Choices{true, false, false, false}},
      {"dangling", "transactions.csv", Made::Dangling, Choices{true, false, false, false}},
      {"hard", "transactions.csv", Made::Hard, Choices{true, false, false, false}},
      {"cover", "coverage.txt", Made::Symbolic, Choices{false, true, false, false}},
      {"activity", "activity.csv", Made::Symbolic, Choices{false, false, true, false}},
      {"plain", "transactions.csv", Made::Ordinary, Choices{true, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = out_ / c.folder;
    const fs::path target = elsewhere / c.folder;
    fs::create_directories(folder);
    if (c.made != Made::Dangling) testing::write_file(target, "the person's own file");
    if (c.made == Made::Symbolic || c.made == Made::Dangling) fs::create_symlink(target, folder / c.name);
    if (c.made == Made::Hard) fs::create_hard_link(target, folder / c.name);
    if (c.made == Made::Ordinary) testing::write_file(folder / c.name, "an earlier export");

    auto r = export_data(db(), folder.string(), c.choices);
    if (c.made == Made::Ordinary) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(testing::read_file(folder / c.name).rfind("date,description,", 0), 0u);
      continue;
    }
    EXPECT_EQ(r.ok() ? std::string("ok") : r.error(),
              std::string(c.name) +
                  " in that folder is a link to another file, so nothing was written to it. Remove the link or "
                  "choose another folder." +
                  (c.choices.statements ? " statements.csv was written before that." : ""));
    // Opening a dangling link for creation would make the file it points to, so the check here is
    // that the target still does not exist, rather than that its bytes are unchanged.
    if (c.made == Made::Dangling) {
      EXPECT_FALSE(fs::exists(target)) << "nothing is made where the link leads";
    } else {
      EXPECT_EQ(testing::read_file(target), "the person's own file");
    }
    // The link itself must survive as well: a refusal neither follows it nor replaces it. A hard
    // link is left out because it is not a symbolic link and would fail this check.
    if (c.made != Made::Hard) EXPECT_TRUE(fs::is_symlink(folder / c.name));
  }
}

// Names of the files an export leaves in `folder`, its own work files among them.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  // Directory order is unspecified, so the names are sorted before they are compared. Names
  // starting with a dot are listed too, which is how a leftover work file would be noticed.
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Globals, because the step hook is a plain function pointer and cannot carry any state of its
// own.
std::filesystem::path g_swap_folder, g_victim;

// Swaps activity.csv for another name of the victim between the look at the
// name and the rename, as a hostile process racing the export would.
void link_victim_at_activity(std::string_view name) {
  // The hook is handed the name of the file being placed, so other names must pass through
  // untouched.
  if (name != "activity.csv") return;
  // The existing name has to go first, since a hard link cannot be created over a name that is
  // taken.
  std::filesystem::remove(g_swap_folder / name);
  std::filesystem::create_hard_link(g_victim, g_swap_folder / name);
}

// Unlike a link found by the look, which is refused, this one appears too late to be seen and the
// export succeeds. The rename swaps the directory entry instead of writing into the file behind
// it, so the victim keeps its bytes and its link count drops from 2 back to 1.
TEST_F(CsvExport, ALinkSwappedInAfterTheLookIsNeverWrittenThrough) {
  namespace fs = std::filesystem;
  g_swap_folder = out_ / "race";
  g_victim = t_.dir.path() / "victim.txt";
  fs::create_directories(g_swap_folder);
  testing::write_file(g_victim, "the person's own file");
  testing::write_file(g_swap_folder / "activity.csv", "an earlier export");
  TEST_set_export_step_hook(&link_victim_at_activity);
  auto r = export_data(db(), g_swap_folder.string(), Choices{false, false, true, false});
  // The hook is cleared before the first ASSERT, so a failure here cannot leave it set for later
  // tests.
  TEST_set_export_step_hook(nullptr);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(testing::read_file(g_victim), "the person's own file");
  EXPECT_EQ(fs::hard_link_count(g_victim), 1u) << "only the name was replaced";
  EXPECT_EQ(testing::read_file(g_swap_folder / "activity.csv"), "when,action,who,document,detail\r\n");
  EXPECT_EQ(names_in(g_swap_folder), std::vector<std::string>{"activity.csv"});
}

// A refusal part-way: the files before it are whole, those after it are as
// they were, the answer names what was written, and no work file is left.
TEST_F(CsvExport, ARefusalPartWaySaysWhatWasWrittenAndLeavesTheRestAlone) {
  namespace fs = std::filesystem;
  // Each case puts something different in the way of statements.csv. The lambdas capture nothing,
  // which is what lets them be stored as plain function pointers.
  struct Case {
    const char* folder;
    void (*block)(const fs::path& at);
    const char* sentence;
  };
  const std::vector<Case> cases = {
      {"link",
       [](const fs::path& at) {
         testing::write_file(at.parent_path().parent_path() / "elsewhere.txt", "theirs");
         fs::create_symlink(at.parent_path().parent_path() / "elsewhere.txt", at);
       },
       "statements.csv in that folder is a link to another file, so nothing was written to it. Remove the link or "
       "choose another folder. transactions.csv was written before that."},
      {"folder", [](const fs::path& at) { fs::create_directories(at / "inside"); },
       "statements.csv in that folder is a folder, so nothing was written to it. Rename that folder or choose "
       "another folder. transactions.csv was written before that."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = out_ / c.folder;
    fs::create_directories(folder);
    testing::write_file(folder / "activity.csv", "an earlier activity");
    testing::write_file(folder / "coverage.txt", "an earlier note");
    c.block(folder / "statements.csv");
    // Files are placed in the order transactions, statements, activity, coverage. The second is
    // blocked, so the first is new and the last two must still hold their earlier text.
    auto r = export_data(db(), folder.string(), Choices{true, true, true, false});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.sentence);
    EXPECT_EQ(testing::read_file(folder / "transactions.csv").rfind("date,description,", 0), 0u);
    EXPECT_EQ(testing::read_file(folder / "activity.csv"), "an earlier activity");
    EXPECT_EQ(testing::read_file(folder / "coverage.txt"), "an earlier note");
    EXPECT_EQ(names_in(folder),
              (std::vector<std::string>{"activity.csv", "coverage.txt", "statements.csv", "transactions.csv"}));
  }
}

// The folder can be opened and listed but nothing can be created in it, so the failure comes when
// the file is written and not from the check that the folder exists.
TEST_F(CsvExport, AFolderThatCannotBeWrittenToIsSaidSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes anywhere";
  const std::filesystem::path folder = out_ / "read-only";
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  auto r = export_data(db(), folder.string(), Choices{true, false, false, false});
  // Write permission is given back before any ASSERT can leave the test, so the temporary
  // directory can still be removed.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "transactions.csv could not be written because that folder does not let Quillomere write there. Choose "
            "another folder, then export again.");
}

// What the syncs of an export saw: each file's bytes forced to the disk
// under its working name before it is renamed, then the folder forced to the
// disk once the name holds it, all before the export answers.
struct SyncSeen {
  bool folder = false;
  std::filesystem::path path;  // what the descriptor named at the call
  off_t size = 0;
  std::vector<std::string> names;  // a folder's entries then
};
// Filled in call order by the two hooks below and emptied in SetUp, as it outlives a single test.
std::vector<SyncSeen> g_syncs;
// The errno value the next syncs fail with. 0 means the real fsync is called.
int g_fail_file_sync = 0, g_fail_folder_sync = 0;

// Has to run during the sync itself. On Linux the link under /proc/self/fd gives the name the open
// file has at that moment, so a work file is recorded under its working name, before the rename
// changes it.
SyncSeen seen(int fd, bool folder) {
  SyncSeen s;
  s.folder = folder;
  s.path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
  struct stat st {};
  if (::fstat(fd, &st) == 0) s.size = st.st_size;
  if (folder) s.names = names_in(s.path);
  return s;
}
// Records first and then syncs or fails, so a failed sync is in the list as well. Setting errno
// and returning -1 is how fsync itself reports an error.
int file_sync_seen(int fd) {
  g_syncs.push_back(seen(fd, false));
  if (g_fail_file_sync == 0) return ::fsync(fd);
  errno = g_fail_file_sync;
  return -1;
}
int folder_sync_seen(int fd) {
  g_syncs.push_back(seen(fd, true));
  if (g_fail_folder_sync == 0) return ::fsync(fd);
  errno = g_fail_folder_sync;
  return -1;
}

// Adds recording hooks around both kinds of sync. They go in after the base SetUp, so that opening
// and migrating the database adds nothing to g_syncs, and come out in TearDown so that other tests
// get the real fsync.
class CsvExportSyncs : public CsvExport {
 protected:
  void SetUp() override {
    CsvExport::SetUp();
    g_syncs.clear();
    g_fail_file_sync = g_fail_folder_sync = 0;
    TEST_set_file_fsync(&file_sync_seen);
    TEST_set_folder_fsync(&folder_sync_seen);
  }
  void TearDown() override {
    TEST_set_file_fsync(nullptr);
    TEST_set_folder_fsync(nullptr);
  }
};

TEST_F(CsvExportSyncs, EachFileAndItsFolderAreForcedToTheDiskBeforeTheExportAnswers) {
  testing::write_file(out_ / "transactions.csv", "an earlier export");
  auto written = export_data(db(), out_.string(), Choices{true, true, true, true});
  ASSERT_TRUE(written.ok()) << written.error();
  ASSERT_EQ(written->size(), 5u);
  // Exactly two syncs per file, 10 for five files. The loop relies on this: the file's sync is at
  // index 2 * i and its folder's at 2 * i + 1.
  ASSERT_EQ(g_syncs.size(), 2 * written->size());
  // Links are resolved here because the paths read from /proc are resolved too; otherwise a
  // temporary directory reached through a link would not compare equal.
  const std::filesystem::path folder = std::filesystem::canonical(out_);
  std::vector<std::string> placed = {"transactions.csv"};  // the earlier export's name stands throughout
  for (size_t i = 0; i < written->size(); ++i) {
    const std::string& name = (*written)[i].name;
    SCOPED_TRACE(name);
    const SyncSeen& file = g_syncs[2 * i];
    const SyncSeen& dir = g_syncs[2 * i + 1];
    EXPECT_FALSE(file.folder);
    EXPECT_EQ(file.path.parent_path(), folder);
    EXPECT_TRUE(file.path.filename().string().starts_with(".quillomere-export-")) << file.path;
    // The size seen at the sync equals the size of the finished file, so no bytes were added after
    // the sync.
    EXPECT_EQ(static_cast<size_t>(file.size), testing::read_file(out_ / name).size()) << "written whole first";
    EXPECT_TRUE(dir.folder);
    EXPECT_EQ(dir.path, folder);
    // Builds the listing expected after each file. transactions.csv was there from the start and
    // must not be added twice; after the second file the list is statements.csv and
    // transactions.csv, sorted as names_in sorts.
    if (std::find(placed.begin(), placed.end(), name) == placed.end()) placed.push_back(name);
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(dir.names, placed) << "the folder is synced once the file has its name, and holds no work file";
  }
  EXPECT_NE(testing::read_file(out_ / "transactions.csv"), "an earlier export");
}

// A drive that cannot keep the bytes (the file's sync fails) leaves the
// earlier file as it was and no work file; one that cannot keep the new
// name (the folder's sync fails) is not told the export was written either.
TEST_F(CsvExportSyncs, ASyncThatFailsIsAFailedExport) {
  const std::string stopped =
      "transactions.csv could not be written because the drive stopped answering. Check that it is still plugged in, "
      "then export again.";
  testing::write_file(out_ / "transactions.csv", "an earlier export");
  // The file is synced before the rename, so a failure at this point still finds the old file
  // under its name.
  g_fail_file_sync = EIO;
  auto file_failed = export_data(db(), out_.string(), Choices{true, false, false, false});
  ASSERT_FALSE(file_failed.ok());
  EXPECT_EQ(file_failed.error(), stopped);
  EXPECT_EQ(testing::read_file(out_ / "transactions.csv"), "an earlier export");
  EXPECT_EQ(names_in(out_), std::vector<std::string>{"transactions.csv"});

  g_fail_file_sync = 0;
  // Now the rename has already happened when the error comes. The export still answers with the
  // same sentence, because the new name might not survive a power loss.
  g_fail_folder_sync = EIO;
  auto folder_failed = export_data(db(), out_.string(), Choices{true, false, false, false});
  ASSERT_FALSE(folder_failed.ok());
  EXPECT_EQ(folder_failed.error(), stopped);
  EXPECT_EQ(names_in(out_), std::vector<std::string>{"transactions.csv"});

  // A file system that cannot sync a folder at all (EINVAL) has done what it can.
  g_fail_folder_sync = EINVAL;
  auto no_folder_sync = export_data(db(), out_.string(), Choices{true, false, false, false});
  EXPECT_TRUE(no_folder_sync.ok()) << no_folder_sync.error();
}

// read returns an empty optional on success and the error text otherwise, which is why success is
// checked with EXPECT_FALSE. An unknown key is ignored and a missing one leaves its choice false.
TEST(CsvChoices, ObjectOrArray) {
  Choices c;
  EXPECT_FALSE(ArgRead<Choices>::read(nlohmann::json::parse(R"({"statements":true,"other":1})"), c));
  EXPECT_TRUE(c.statements);
  EXPECT_FALSE(c.transactions);
  // An array is read by position: transactions, statements, activity, disclosures. The missing
  // fourth element reads as false, and statements, set by the call before on the same object, is
  // turned off again. Too many elements are an error, as the next check shows.
  EXPECT_FALSE(ArgRead<Choices>::read(nlohmann::json::parse("[true,false,true]"), c));
  EXPECT_TRUE(c.transactions && c.activity && !c.statements && !c.disclosures);
  EXPECT_EQ(*ArgRead<Choices>::read(nlohmann::json::parse("[true,true,true,true,true]"), c),
            "invalid length 5, expected struct Choices with 4 elements");
  EXPECT_EQ(*ArgRead<Choices>::read(nlohmann::json::parse(R"({"activity":"yes"})"), c),
            "invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(*ArgRead<Choices>::read(nlohmann::json::parse("7"), c),
            "invalid type: integer `7`, expected struct Choices");
}

// Dies with the working file of activity.csv written and not yet in place.
void die_before_placing(std::string_view name) {
  // SIGKILL cannot be caught, so no destructor or cleanup code runs and whatever is on the disk at
  // this moment stays there.
  if (name == "activity.csv") ::raise(SIGKILL);
}

// An export killed part-way leaves its working file in the chosen folder; the
// record it wrote first lets the next start clear it, as a backup's does.
TEST_F(CsvExport, AWorkingFileLeftByAKilledExportIsClearedAtTheNextStart) {
  namespace fs = std::filesystem;
  const fs::path data = t_.data_dir();
  fs::create_directories(data);
  // Three runs show that leftovers add up: each killed export picks a new working name instead of
  // reusing or tripping over the last one.
  for (int run = 0; run < 3; ++run) {
    // The parent gives up its connection before the fork, so the child opens its own and does not
    // work through an inherited one. The parent opens a new one once the child is dead.
    ASSERT_TRUE(set_connection(db(), std::nullopt).ok());
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Set after the fork, so the hook exists only in the child and the parent's own export at
      // the end is not killed.
      TEST_set_export_step_hook(&die_before_placing);
      auto conn = open_and_migrate(*t_.app, nullptr);
      // _exit leaves without running the exit handlers and test teardown copied from the parent.
      // The codes 2 and 3 tell a failed setup from a failed export.
      if (!conn.ok() || !set_connection(db(), std::move(*conn)).ok()) ::_exit(2);
      ::_exit(export_data(db(), out_.string(), Choices{false, false, true, false}, data).ok() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Death by signal proves that the hook was reached. An ordinary exit, whatever its code, means
    // the export ended without stopping at activity.csv.
    ASSERT_TRUE(WIFSIGNALED(status));
    auto reopened = open_and_migrate(*t_.app, nullptr);
    ASSERT_TRUE(reopened.ok());
    ASSERT_TRUE(set_connection(db(), std::move(*reopened)).ok());
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out_)) left.push_back(e.path().filename().string());
  ASSERT_EQ(left.size(), 3u);
  for (const std::string& n : left) EXPECT_TRUE(n.starts_with(".quillomere-export-") && n.ends_with(".part")) << n;
  // A file of the person's with a name alike is no working file of a record.
  testing::write_file(out_ / ".quillomere-export-mine.part", "theirs");

  // Counts the records in the data folder by their name prefix; adding the bool from starts_with
  // adds 1 for each match.
  auto records = [&] {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(data)) n += e.path().filename().string().starts_with("unfinished-");
    return n;
  };
  EXPECT_EQ(records(), 3u);
  // Only the data folder is passed in. The export folder is reached through the records, so a file
  // with a fitting name but no record, like the one written above, stays where it is.
  clear_backup_work_files(data);
  left.clear();
  for (const auto& e : fs::directory_iterator(out_)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{".quillomere-export-mine.part"});
  EXPECT_EQ(records(), 0u) << "the records went with their files";

  // An export that finishes keeps no record.
  auto done = export_data(db(), out_.string(), Choices{false, false, true, false}, data);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(records(), 0u);
  EXPECT_EQ(file("activity.csv").substr(0, 10), "when,actio");
}

}  // namespace
}  // namespace quill
