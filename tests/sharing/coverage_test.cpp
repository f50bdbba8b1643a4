// The coverage notes: month labels and runs, partial months, balances that do
// not carry over, and the texts when nothing can be sent.
#include "sharing/coverage.h"

#include <gtest/gtest.h>

#include "sharing/answer.h"
#include "sharing_fixture.h"

namespace quill::testing {
namespace {

// Indexing alone creates each entry with default totals; the tests that use this map care only
// about which months are present.
std::map<std::string, MonthTotals> months_of(std::initializer_list<const char*> keys) {
  std::map<std::string, MonthTotals> out;
  for (const char* k : keys) out[k];
  return out;
}

TEST(Coverage, MonthsAndRunsOfMissingMonths) {
  // Months are counted from year 0 as year * 12 + month - 1: 2026 * 12 + 5 = 24317.
  EXPECT_EQ(parse_month("2026-06"), 24'317);
  EXPECT_EQ(month_label(24'317), "2026-06");
  // Month 13 is not rejected but runs over into the next year: 2026 * 12 + 12 equals 2027 * 12 +
  // 0.
  EXPECT_EQ(parse_month("2026-13"), parse_month("2027-01"));
  EXPECT_EQ(parse_month("202606"), std::nullopt);
  EXPECT_EQ(parse_month("2026-x6"), std::nullopt);
  // 60 / 12 gives year 5 with remainder 0, hence January, and the year is padded to four digits.
  EXPECT_EQ(month_label(12 * 5), "0005-01");
  // Both ends of the range count. With February and May present, January and June stand alone,
  // while March and April join into one run.
  EXPECT_EQ(range_label(months_of({"2026-02", "2026-05"}), "2026-01", "2026-06"),
            (std::vector<std::string>{"2026-01", "2026-03 to 2026-04", "2026-06"}));
  EXPECT_TRUE(range_label(months_of({"2026-01", "2026-02"}), "2026-01", "2026-02").empty());
  // A range that ends before it starts, or whose start cannot be parsed, gives no labels rather
  // than an error.
  EXPECT_TRUE(range_label({}, "2026-03", "2026-02").empty());
  EXPECT_TRUE(range_label({}, "", "2026-02").empty());
}

TEST(Coverage, PartialMonthNotes) {
  AccountMonths s;
  s.add_statement("2026-02-14", "a");
  s.add_statement("2026-06-14", "b");
  // January has no statement of its own, but the one dated 14 February reaches back into it.
  EXPECT_EQ(coverage_note(s, "2026-01"),
            "partial: before the earliest statement (2026-02-14), so only its final days are covered");
  // February's statement also stops mid-month, yet a later statement exists, so only June, the
  // month of the latest one, is reported as cut short.
  EXPECT_EQ(coverage_note(s, "2026-02"), std::nullopt);
  EXPECT_EQ(coverage_note(s, "2026-06"), "partial: covered only to 2026-06-14");
  // The flag tells whether a note is expected. The last day of a month gives none, so leap years
  // matter: 28 February ends the month in 2023 and in 2100, but not in 2000, which is divisible by
  // 400.
  for (const auto& [last, note] : std::vector<std::pair<std::string, bool>>{{"2026-06-30", false},
                                                                            {"2024-02-29", false},
                                                                            {"2023-02-28", false},
                                                                            {"2100-02-28", false},
                                                                            {"2000-02-28", true}}) {
    AccountMonths one;
    // An earlier statement keeps the tested month from being the first one, so only the check on
    // the latest date can produce a note.
    one.add_statement("2000-01-01", "a");
    one.add_statement(last, "b");
    EXPECT_EQ(coverage_note(one, last.substr(0, 7)).has_value(), note) << last;
  }
  EXPECT_EQ(coverage_note(AccountMonths{}, "2026-01"), std::nullopt);
}

TEST(Coverage, AStatementOverSeveralMonthsCoversThemWhole) {
  // A savings statement over 2019-04-09 to 2019-08-08, its rows from April on.
  AccountMonths s;
  // The third argument is the date of the statement's first row, from which its coverage is
  // spread.
  s.add_statement("2019-08-08", "savings", "2019-04-09");
  // Only the first and last months get an entry, so May to July have to be covered by the
  // statement's span alone.
  for (const char* month : {"2019-04", "2019-08"}) s.months[month];
  EXPECT_EQ(coverage_note(s, "2019-04"),
            "partial: before the earliest statement (2019-08-08), so only its final days are covered");
  for (const char* month : {"2019-05", "2019-06", "2019-07"}) EXPECT_EQ(coverage_note(s, month), std::nullopt) << month;
  EXPECT_EQ(coverage_note(s, "2019-08"), "partial: covered only to 2019-08-08");
  // Its quiet months are covered, not missing; the months after it are.
  EXPECT_EQ(missing_months_line(s, std::nullopt, "2019-10"),
            "  No statement for 2019-09 to 2019-10. Missing, not empty: Quillomere has nothing for those months, "
            "which is not the same as nothing having happened.");
  // A row misread decades before its statement spreads no coverage.
  AccountMonths odd;
  odd.add_statement("2019-08-08", "a", "1990-01-01");
  // No month at all is added, not even a shortened run close to the statement.
  EXPECT_TRUE(odd.covered_months.empty());
}

TEST(Coverage, EachStatementsFirstRowDate) {
  MoneyContext rows;
  rows.statements.resize(2);
  // The date parameter is gone once the lambda returns, so its text is kept in rows.texts, which
  // lives as long as the rows.
  auto add = [&](uint32_t statement, std::optional<std::string> date) {
    MoneyRow row;
    row.statement = statement;
    if (date) row.occurred_on = *rows.texts.keep(*date);
    rows.transactions.push_back(row);
  };
  // The earliest date is added last and an undated row sits in between, so taking the first row or
  // the first dated row would fail.
  add(0, "2019-05-02");
  add(0, std::nullopt);
  add(0, "2019-04-09");
  const auto first = first_row_dates(rows);
  // The result is indexed by statement, so the second statement keeps its place although it has no
  // rows.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], std::optional<std::string_view>("2019-04-09"));
  EXPECT_EQ(first[1], std::nullopt);
}

TEST(Coverage, NothingToSendTexts) {
  MoneyContext none;
  none.excluded_documents = 2;
  EXPECT_EQ(facts_nothing_to_send(none, 0, 0, std::nullopt),
            "Nothing to send. Quillomere has no verified bank statements yet — 2 statement(s) exist but are not yet "
            "read, waiting for the user to check them, or filed under no account.");
  none.excluded_documents = 0;
  EXPECT_EQ(facts_nothing_to_send(none, 0, 0, std::nullopt),
            "Nothing to send. Quillomere has no verified bank "
            "statements yet.");
  MoneyContext some;
  // One default row is enough to leave the texts about having no verified statements.
  some.transactions.emplace_back();
  // The same date limit is passed here and in the next call, but with a third argument of 0 the
  // reason given is the accounts; only with 1 is it the date, shortened to 2026-05.
  EXPECT_EQ(facts_nothing_to_send(some, 3, 0, "2026-05-01"),
            "Nothing to send. Quillomere has verified statements, but none for the accounts the user chose to share.");
  EXPECT_EQ(facts_nothing_to_send(some, 3, 1, "2026-05-01"),
            "Nothing to send. Quillomere has verified statements, but none from 2026-05 onwards, which is as far back "
            "as the user allowed.");
  EXPECT_EQ(facts_nothing_to_send(some, 0, 0, std::nullopt),
            "Nothing to send for the accounts the user chose to "
            "share.");
}

class BalanceNotes : public SharingTest {};

TEST_F(BalanceNotes, OnlyABreakInTheCarryOverGivesANote) {
  add_document({.id = "a", .path = "a.pdf", .doc_date = "2026-01-31", .closing_balance = "1,234.50"});
  // The opening balance comes from the checks and is written without a thousands comma; it must
  // still equal the 1,234.50 that the first statement closed with.
  add_document({.id = "b",
                .path = "b.pdf",
                .doc_date = "2026-02-28",
                .closing_balance = "1,000.00",
                .checks = R"({"opening_balance":{"value":"1234.50"}})"});
  // Without a stated opening balance, it is worked back from the totals: 5.00 + 10.00 - 0.00 =
  // 15.00, which does not match the 1,000.00 before it.
  add_document({.id = "c",
                .path = "c.pdf",
                .doc_date = "2026-03-31",
                .closing_balance = "5.00",
                .total_debits = "10.00",
                .total_credits = "0.00"});
  AccountMonths s;
  s.add_statement("2026-01-31", "a");
  auto guard = with_database(*db);
  // A single statement has no neighbour to compare with, so there is nothing to note.
  EXPECT_TRUE(statement_balance_note(guard->connection(), s)->empty());
  s.add_statement("2026-02-28", "b");
  EXPECT_TRUE(statement_balance_note(guard->connection(), s)->empty());
  s.add_statement("2026-03-31", "c");
  EXPECT_EQ(*statement_balance_note(guard->connection(), s),
            std::vector<std::string>{"  The balance does not carry over from the statement of 2026-02-28 to the one "
                                     "of 2026-03-31: a statement between them may be missing or left out."});
  // No document has this id, so the whole call fails instead of skipping the statement.
  s.add_statement("2026-04-30", "missing");
  EXPECT_FALSE(statement_balance_note(guard->connection(), s).ok());
}

// What an answer tells of statements: one whose date was not read is counted
// as such (never "from  to "), and a proven account without a single row is
// listed with its closing balance, neither dropped nor counted as left out.
class StatementsTold : public SharingTest {
 protected:
  // Three cases, one per account: only an undated statement, a dated statement without rows, and a
  // dated statement next to an undated one.
  void SetUp() override {
    SharingTest::SetUp();
    add_account("acc-idr", "BRI giro", "IDR");
    add_account("acc-gbp", "Bonus saver", "GBP");
    add_account("acc-eur", "Current", "EUR");
    add_document({.id = "undated", .path = "giro.pdf", .account_id = "acc-idr", .closing_balance = "150.00"});
    add_row("undated", 0, 5000, "out", 15000, "2026-05-02", "TOKO");
    add_document({.id = "quiet",
                  .path = "saver.pdf",
                  .doc_date = "2026-05-31",
                  .account_id = "acc-gbp",
                  .closing_balance = "32.22"});
    add_document({.id = "dated", .path = "current.pdf", .doc_date = "2026-05-31", .account_id = "acc-eur"});
    add_document({.id = "also-undated", .path = "current-2.pdf", .account_id = "acc-eur"});
    add_row("dated", 0, 1000, "in", 2000, "2026-05-03", "PAY");
    add_row("also-undated", 0, 700, "out", 1300, "2026-04-03", "TEA");
  }
  // The guard is a local, so the database stays held while the producer runs and is released once
  // the answer has been built.
  FactAnswer answer(Request request) {
    Grant g;
    g.tier = Tier::real;
    g.status = GrantStatus::in_effect;
    auto guard = with_database(*db);
    return fact_producer(request)(guard->connection(), g);
  }
};

TEST_F(StatementsTold, EveryAnswerCountsStatementsWithoutADateAndNeverPrintsAnEmptyOne) {
  for (Request request : {Request::MonthlySummaries, Request::TransactionsWithRealNames}) {
    const std::string text = answer(request).text;
    EXPECT_EQ(text.find("from  to"), std::string::npos) << text;
    // The statement's only row is dated 2026-05-02, but a row's date must not stand in for the
    // statement's own.
    EXPECT_NE(text.find("BRI giro (IDR) — 1 statement whose date was not read\n"), std::string::npos) << text;
    // The undated statement is counted beside the range and does not widen it, although its row is
    // from April.
    EXPECT_NE(text.find("Current (EUR) — statements from 2026-05-31 to 2026-05-31, and 1 statement whose date was "
                        "not read\n"),
              std::string::npos)
        << text;
  }
}

TEST_F(StatementsTold, MonthlySummariesListAProvenAccountWithoutRows) {
  const FactAnswer a = answer(Request::MonthlySummaries);
  // Both lines are matched as one string, so the remark must directly follow the heading of its
  // own account.
  EXPECT_NE(a.text.find("Bonus saver (GBP) — statements from 2026-05-31 to 2026-05-31\n"
                        "  No transactions on the statement of 2026-05-31; its closing balance is 32.22 as printed."),
            std::string::npos)
      << a.text;
  EXPECT_EQ(a.text.find("left out"), std::string::npos) << a.text;
  // The scope must agree with the text: the account without rows counts as one of the three.
  EXPECT_EQ(a.scope["accounts"].size(), 3u) << a.scope.dump();
}

}  // namespace
}  // namespace quill::testing
