// Reading a statement end to end on in-memory items: the running-balance
// proof, account sections, wrapped descriptions, totals lines, every problem
// sentence, statements without a running balance, and the verdict order.
#include "banking/check.h"

#include <ostream>

namespace quill {
void PrintTo(const StatementRow& r, std::ostream* os);
}

#include <gtest/gtest.h>

#include "banking/columns.h"
#include "banking/labels.h"
#include "banking/meaning.h"
#include "banking/table.h"
#include "banking/verdict.h"
#include "statement_builder.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::basic_statement;
using testing::kBalanceR;
using testing::kDateX;
using testing::kDescX;
using testing::StatementBuilder;

StatementReading proven(const StatementVerdict& v) {
  if (!std::holds_alternative<Proven>(v)) {
    std::string why = "verdict index " + std::to_string(v.index());
    for (const auto& r : testing::held_reasons(v)) why += "; " + r;
    throw std::runtime_error(why);
  }
  return std::get<Proven>(v).reading;
}

std::vector<std::string> reasons(const StatementVerdict& v) {
  EXPECT_TRUE(testing::held(v)) << v.index();
  return testing::held_reasons(v);
}

TEST(ReadStatement, ProvesDebitCreditBalanceColumns) {
  const StatementReading r = proven(read_statement(basic_statement().items()));
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0], (StatementRow{"2024-01-02", "Coffee", 5000, 95000, Direction::Out}));
  EXPECT_EQ(r.rows[1], (StatementRow{"2024-01-03", "Salary", 10000, 105000, Direction::In}));
  EXPECT_EQ(r.opening_balance, 100000);
  EXPECT_EQ(r.closing_balance, 105000);
  EXPECT_EQ(r.closing_text, "1,050.00");
  EXPECT_EQ(r.total_debits, 5000);
  EXPECT_EQ(r.total_credits, 10000);
  EXPECT_EQ(r.doc_date, "2024-01-31");
}

TEST(ReadStatement, EmptyOrMoneylessItemsHaveNoTable) {
  EXPECT_TRUE(std::holds_alternative<NoTable>(read_statement({})));
  StatementBuilder b;
  b.page().row("02/01", "Words only", "", "", "");
  EXPECT_TRUE(std::holds_alternative<NoTable>(read_statement(b.items())));
}

TEST(ReadStatement, DateAboveLayoutIsProven) {
  StatementBuilder b;
  b.page().row("01/01", "Opening", "", "", "100.00");
  b.row("02/01", "Shop", "", "", "").row("", "Card 1234", "", "", "").row("", "", "10.00", "", "90.00");
  b.row("03/01", "Refund", "", "", "").row("", "", "", "5.00", "95.00");
  const StatementReading r = proven(read_statement(b.items()));
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0].description, "Shop Card 1234");
  EXPECT_EQ(r.rows[0].direction, Direction::Out);
  EXPECT_EQ(r.rows[1].direction, Direction::In);
}

TEST(ReadStatement, MismatchGivesOneSentenceWithItsPage) {
  StatementBuilder b = basic_statement();
  b.page().row("04/01", "Shop", "40.00", "", "1,000.00");  // should be 1,010.00
  b.row("05/01", "Shop", "10.00", "", "990.00");           // checked against 1,000.00
  const StatementVerdict v = read_statement(b.items());
  ASSERT_TRUE(std::holds_alternative<FiguresDisagree>(v)) << testing::verdict_said(v);
  const FiguresDisagree& d = std::get<FiguresDisagree>(v);
  ASSERT_EQ(d.where.size(), 1u);
  EXPECT_EQ(d.where[0], (Disagreement{2, "the balance printed after \u201cShop\u201d (04/01)", 100000, {101000}}));
  EXPECT_EQ(d.reasons, std::vector<std::string>{"On page 2, the balance printed after \u201cShop\u201d (04/01) is "
                                                "1,000.00, but the balance before it, 1,050.00, with its amount of "
                                                "40.00 leads to 1,010.00."});
}

// The period's last charges printed on a page of their own, only their
// dates and figures, with a closing line under them or none: the walk
// checks them from the balance the page before reached, and names the one
// that does not lead to its balance by its date.
TEST(ReadStatement, ChargesWithoutDescriptionsOnAPageOfTheirOwnAreChecked) {
  for (const bool closing_line : {false, true}) {
    SCOPED_TRACE(closing_line ? "a closing line under them" : "nothing under them");
    auto statement = [&](const char* second_charge_balance) {
      StatementBuilder b = basic_statement();
      b.page().heading();
      b.row("31/01", "", "6.90", "", "1,043.10");
      b.row("31/01", "", "2.50", "", second_charge_balance);
      if (closing_line) b.row("", "Closing balance", "", "", second_charge_balance);
      return b;
    };
    const StatementReading r = proven(read_statement(statement("1,040.60").items()));
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.rows[3].amount, 250);
    EXPECT_EQ(r.rows[3].balance_after, 104060);
    EXPECT_EQ(r.closing_balance, 104060);
    const StatementVerdict v = read_statement(statement("1,041.60").items());
    ASSERT_TRUE(std::holds_alternative<FiguresDisagree>(v)) << testing::verdict_said(v);
    EXPECT_EQ(std::get<FiguresDisagree>(v).reasons,
              std::vector<std::string>{"On page 2, the balance printed on the row of 31/01 that prints no "
                                       "description is 1,041.60, but the balance before it, 1,043.10, with its "
                                       "amount of 2.50 leads to 1,040.60."});
  }
}

TEST(ReadStatement, RepeatedSentencesDropOnlyImmediateRepeats) {
  StatementBuilder b = basic_statement();
  auto bad_page = [&](const char* day) {
    b.page().row(day, "Shop", "40.00", "", "1,050.00").row(day, "Shop", "40.00", "", "1,050.00");
  };
  // The same balance twice with an amount in between is a totals line only
  // when the amount equals a running total; 40.00 is not, so each row raises
  // on its page an amount its balance does not move with, and says so of
  // its one amount, not of more than one.
  bad_page("04/01");
  bad_page("05/01");
  EXPECT_EQ(reasons(read_statement(b.items())),
            std::vector<std::string>{"On pages 2 and 3, as Quillomere read it, a row prints an amount, but the "
                                     "balance beside it is the one before it, so it cannot tell whether that amount "
                                     "was taken."});
}

// Only a sentence equal to the one just before it is dropped: the same
// sentence again after a different one stays. Here one page raises a
// mismatch, then an ambiguous line, then a mismatch again: all three stay.
TEST(ReadStatement, RepeatedSentencesFurtherApartAllStay) {
  StatementBuilder b = basic_statement();
  b.page().row("04/01", "Shop", "40.00", "", "1,000.00");     // should be 1,010.00
  b.row("05/01", "Two amounts", "40.00", "10.00", "900.00");  // neither amount gives 900.00
  b.row("06/01", "Shop", "40.00", "", "800.00");              // should be 860.00
  EXPECT_EQ(reasons(read_statement(b.items())),
            (std::vector<std::string>{"On page 2, 2 rows, as Quillomere read them, do not lead from the balance before "
                                      "them to the balance printed beside them.",
                                      "On page 2, as Quillomere read it, a line has more than one amount, and not "
                                      "exactly one of them fits the balance."}));
}

TEST(ReadStatement, AmbiguousWhenNeitherAmountFitsAlone) {
  StatementBuilder b = basic_statement();
  b.row("04/01", "Two amounts", "40.00", "10.00", "1,000.00");
  EXPECT_EQ(reasons(read_statement(b.items())),
            std::vector<std::string>{"On page 1, as Quillomere read it, a line has more than one amount, and not "
                                     "exactly one of them fits the balance."});
}

TEST(ReadStatement, OpeningFromSummaryBox) {
  StatementBuilder b;
  b.page().text(kDateX, "Opening balance").figure(200, "1,000.00").next_line();
  b.heading();
  b.row("02/01", "Coffee", "50.00", "", "950.00");
  b.row("03/01", "Tea", "10.00", "", "940.00");
  const StatementReading r = proven(read_statement(b.items()));
  EXPECT_EQ(r.opening_balance, 100000);
  EXPECT_EQ(r.rows.size(), 2u);

  // A figure the statement does not call a balance is never the opening,
  // whatever the first row leads from; two it calls balances that the first
  // row leads from either way leave the opening untold.
  auto with_second_figure = [](const std::string& label) {
    StatementBuilder s;
    s.page().text(kDateX, "Opening balance").figure(200, "1,000.00").next_line();
    s.text(kDateX, label).figure(200, "900.00").next_line();
    s.heading();
    s.row("02/01", "Coffee", "50.00", "", "950.00");
    s.row("03/01", "Tea", "10.00", "", "940.00");
    return s;
  };
  EXPECT_EQ(proven(read_statement(with_second_figure("Other").items())).opening_balance, 100000);
  const StatementBuilder both = with_second_figure("Balance");
  EXPECT_EQ(
      reasons(read_statement(both.items())),
      std::vector<std::string>{"On page 1, as Quillomere read it, the row \u201cCoffee\u201d (02/01) comes before "
                               "any balance it could be checked against."});
}

// A named opening or closing the rows' balances do not start from or end
// at: the sentence names the first end missed, the figure printed and the
// one the rows reach there.
TEST(ReadStatement, AnEndNotReachedIsNamedWithItsFigures) {
  struct Case {
    std::string opening, closing, said;
  };
  const Case cases[] = {
      {"1,000.00", "1,040.00",
       "As Quillomere read it, it prints 1,040.00 as its closing balance, but the balances beside its rows end at "
       "940.00, so a row may be missing."},
      {"1,100.00", "940.00",
       "As Quillomere read it, it prints 1,100.00 as its opening balance, but the balances beside its rows start "
       "from 1,000.00, so a row may be missing."},
      {"1,100.00", "1,040.00",
       "As Quillomere read it, it prints 1,100.00 as its opening balance, but the balances beside its rows start "
       "from 1,000.00, so a row may be missing."},
  };
  for (const auto& c : cases) {
    StatementBuilder b;
    b.page().text(kDateX, "Opening balance").figure(200, c.opening).next_line();
    b.text(kDateX, "Closing balance").figure(200, c.closing).next_line();
    b.heading();
    b.row("01/01", "Balance brought forward", "", "", "1,000.00");
    b.row("02/01", "Coffee", "50.00", "", "950.00");
    b.row("03/01", "Tea", "10.00", "", "940.00");
    EXPECT_EQ(reasons(read_statement(b.items())), std::vector<std::string>{c.said}) << c.opening << " " << c.closing;
  }
}

TEST(ReadStatement, BalanceChangeWithoutAmount) {
  StatementBuilder b = basic_statement();
  b.row("04/01", "Adjustment", "", "", "1,060.00");
  EXPECT_EQ(reasons(read_statement(b.items())),
            std::vector<std::string>{
                "On page 1, the figure Quillomere read as the balance changes on a line where it read no amount."});
}

TEST(ReadStatement, TotalsLinesInsideAndWithoutBalance) {
  StatementBuilder b = basic_statement();
  b.row("31/01", "Totals", "50.00", "100.00", "1,050.00");  // balance unchanged, amounts = totals
  b.row("", "Total credits", "", "100.00", "");             // amount without balance = total in
  const StatementReading r = proven(read_statement(b.items()));
  EXPECT_EQ(r.rows.size(), 2u);

  StatementBuilder bad = basic_statement();
  bad.row("", "Something", "", "70.00", "");
  EXPECT_EQ(
      reasons(read_statement(bad.items())),
      std::vector<std::string>{
          "On page 1, as Quillomere read it, a line has an amount but no balance, and it is not the month's total."});
}

TEST(ReadStatement, MixedDirectionColumn) {
  StatementBuilder b = basic_statement();
  b.row("04/01", "Reversal", "", "20.00", "1,030.00");  // credit column, balance goes down
  EXPECT_EQ(reasons(read_statement(b.items())),
            std::vector<std::string>{"As Quillomere read it, one money column holds both money in and money out."});
}

TEST(ReadStatement, ZeroAmountTakesItsColumnsDirection) {
  StatementBuilder b = basic_statement();
  b.row("04/01", "Fee waived", "0.00", "", "1,050.00");
  b.row("05/01", "Shop", "10.00", "", "1,040.00");
  const StatementReading r = proven(read_statement(b.items()));
  ASSERT_EQ(r.rows.size(), 4u);
  EXPECT_EQ(r.rows[2].amount, 0);
  EXPECT_EQ(r.rows[2].direction, Direction::Out);
}

TEST(ReadStatement, BalanceOutsideTable) {
  StatementBuilder b = basic_statement();
  b.text(20, "Closing note").next_line();
  b.text(20, "Lost row").figure(kBalanceR, "999.00").next_line();
  EXPECT_EQ(reasons(read_statement(b.items())),
            std::vector<std::string>{
                "On page 1, as Quillomere read it, a balance sits outside the table, so a row may be missing."});

  StatementBuilder ok = basic_statement();
  ok.text(20, "Closing balance").figure(kBalanceR, "1,050.00").next_line();
  EXPECT_TRUE(std::holds_alternative<Proven>(read_statement(ok.items())));
}

TEST(ReadStatement, TwoAccountSections) {
  StatementBuilder b = basic_statement();
  b.page().heading();
  b.row("01/01", "Savings brought forward", "", "", "5,000.00");
  b.row("02/01", "Interest", "", "1.00", "5,001.00");
  EXPECT_EQ(
      reasons(read_statement(b.items())),
      std::vector<std::string>{"This statement holds 2 accounts, and Quillomere keeps one account per statement."});
}

TEST(ReadStatement, ProblemsWinOverSeveralSections) {
  StatementBuilder b = basic_statement();
  b.row("04/01", "Shop", "40.00", "", "1,000.00");
  b.page().heading();
  b.row("01/01", "Savings brought forward", "", "", "5,000.00");
  b.row("02/01", "Interest", "", "1.00", "5,001.00");
  const StatementVerdict v = read_statement(b.items());
  EXPECT_EQ(testing::verdict_kind(v), "figures_disagree");
  EXPECT_EQ(reasons(v), std::vector<std::string>{"On page 1, the balance printed after \u201cShop\u201d (04/01) is "
                                                 "1,000.00, but the balance before it, 1,050.00, with its amount of "
                                                 "40.00 leads to 1,010.00."});
}

TEST(ReadStatement, RepeatedBalanceLinesInsideOneTableAreIgnored) {
  StatementBuilder quiet;
  quiet.page().row("01/01", "Opening", "", "", "100.00").row("", "", "", "", "");
  quiet.row("02/01", "Same", "", "", "100.00").row("03/01", "Same", "", "1.00", "101.00");
  quiet.row("04/01", "Back", "1.00", "", "100.00");
  EXPECT_TRUE(std::holds_alternative<Proven>(read_statement(quiet.items())));
}

TEST(ReadStatement, WrappedDescriptionAcrossPages) {
  StatementBuilder b = basic_statement();
  b.page().heading();
  b.row("", "Brought forward", "", "", "1,050.00");
  b.row("", "Salary part two", "", "", "");
  b.row("04/01", "Shop", "10.00", "", "1,040.00");
  const StatementReading r = proven(read_statement(b.items()));
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[1].description, "Salary Salary part two");
}

TEST(ReadStatement, SecondTableFindsBalanceByHint) {
  StatementBuilder b = basic_statement();
  b.page().row("04/01", "Shop", "10.00", "", "1,040.00");
  const StatementReading r = proven(read_statement(b.items()));
  EXPECT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.closing_balance, 104000);
}

StatementBuilder signed_column(bool print_950) {
  StatementBuilder b;
  b.page().text(kDateX, "Period 01/01/2024 to 31/01/2024").next_line();
  b.text(kDateX, "Opening balance").figure(300, "1,000.00").next_line();
  b.text(kDateX, "Closing balance").figure(300, "1,050.00").next_line();
  b.text(kDateX, "Money in").figure(300, "100.00").next_line();
  if (print_950) b.text(kDateX, "Lowest").figure(300, "950.00").next_line();
  b.text(kDateX, "Transactions").next_line();
  b.row("02/01/2024", "Coffee", "", "", "-20.00");
  b.row("01/01/2024", "Tea", "", "", "-30.00");
  b.row("03/01/2024", "Salary", "", "", "100.00");
  return b;
}

TEST(ReadStatement, AddsUpToOnePairOfBalances) {
  auto v = read_statement(signed_column(false).items());
  ASSERT_TRUE(std::holds_alternative<AddsUpToPair>(v)) << v.index();
  const StatementReading r = std::get<AddsUpToPair>(v).reading;
  EXPECT_EQ(r.opening_balance, 100000);
  EXPECT_EQ(r.closing_balance, 105000);
  EXPECT_EQ(r.total_debits, 5000);
  EXPECT_EQ(r.total_credits, 10000);
  EXPECT_FALSE(r.closing_text);
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0], (StatementRow{"2024-01-01", "Tea", 3000, 97000, Direction::Out}));
  EXPECT_EQ(r.rows[1], (StatementRow{"2024-01-02", "Coffee", 2000, 95000, Direction::Out}));
  EXPECT_EQ(r.rows[2].balance_after, 105000);
}

TEST(ReadStatement, TwoPairsAreNotAPair) {
  EXPECT_EQ(reasons(read_statement(signed_column(true).items())), (std::vector<std::string>{kNoBalancePair}));
}

TEST(ReadStatement, DaysAddUpOnlyWhenEveryTableWasRead) {
  // A balance printed once per day: 640.00, then 12.50 and 7.50 out on one
  // day closed by 620.00, then a day of one row.
  auto days = [](StatementBuilder& b) { testing::balance_once_a_day(b); };
  StatementBuilder alone;
  days(alone);
  auto v = read_statement(alone.items());
  ASSERT_TRUE(std::holds_alternative<AddsUpDayByDay>(v)) << v.index();
  const StatementReading& r = std::get<AddsUpDayByDay>(v).reading;
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0].balance_after, 62750);
  EXPECT_EQ(r.rows[1].description, "Train");
  EXPECT_EQ(r.rows[1].balance_after, 62000);
  EXPECT_EQ(r.rows[2].direction, Direction::Out);

  // A page before it whose table could not be laid out (a dated row with
  // two amounts and no balance column) holds rows nobody checked.
  StatementBuilder after_unread;
  after_unread.page().row("01/04", "A", "1.00", "2.00", "").row("02/04", "B", "3.00", "", "");
  days(after_unread);
  EXPECT_EQ(
      reasons(read_statement(after_unread.items())),
      (std::vector<std::string>{
          "On page 2, as Quillomere read it, a row does not lead from the balance before it to the balance printed "
          "beside it.",
          "On page 2, as Quillomere read it, a line has an amount but no balance, and it is not the month's total."}));
}

// A balance a day prints that is not the account's (what is available) is
// measured against what the day's rows before it lead to, and the sentence
// names that figure: inside a day's run, the run so far; right after a day's
// printed balance, that balance itself, whatever the next row leads to.
TEST(ReadStatement, ADaysAvailableBalanceIsNamedBesideWhatTheRowsBeforeItLeadTo) {
  struct Case {
    const char* name;
    bool after_the_day;  // printed after the day's printed balance, not inside its run
    const char* reason;
  };
  const Case cases[] = {
      {"inside the day's run", false,
       "On page 1, \u201cAvailable balance\u201d (02/05) prints 615.00, but from the balance before that day, "
       "640.00, the day's rows before it, less those printed with a mark, lead to 627.50."},
      {"after the day's balance", true,
       "On page 1, \u201cAvailable balance\u201d (02/05) prints 615.00, but from the balance before that day, "
       "620.00, the day's rows before it, less those printed with a mark, lead to 620.00."},
  };
  for (const Case& c : cases) {
    StatementBuilder b;
    b.page().heading();
    b.row("01/05", "Brought forward", "", "", "640.00");
    b.row("02/05", "Cafe", "12.50", "", "");
    if (!c.after_the_day) b.row("02/05", "Available balance", "", "615.00", "");
    b.row("", "Train", "7.50", "", "620.00");
    if (c.after_the_day) b.row("02/05", "Available balance", "", "615.00", "");
    b.row("03/05", "TV licence", "13.25", "", "606.75");
    EXPECT_EQ(reasons(read_statement(b.items())), std::vector<std::string>{c.reason}) << c.name;
  }
}

TEST(ReadStatement, ADaysLastDescriptionGoesOnAcrossThePage) {
  // The day closed at the foot of page 1 wraps its description onto page 2,
  // under the balance brought forward: the words are that row's, not those of
  // the last row proven on its own.
  StatementBuilder b;
  b.page().heading();
  b.row("01/05", "Brought forward", "", "", "640.00");
  b.row("02/05", "TV licence", "13.25", "", "626.75");
  b.row("03/05", "Cafe", "12.50", "", "");
  b.row("", "Train", "7.50", "", "606.75");
  b.page().heading();
  b.row("03/05", "Brought forward", "", "", "606.75");
  b.row("", "ticket office", "", "", "");
  b.row("04/05", "Shop", "1.00", "", "605.75");
  auto v = read_statement(b.items());
  ASSERT_TRUE(std::holds_alternative<AddsUpDayByDay>(v)) << v.index();
  std::vector<std::string> descriptions;
  for (const auto& r : std::get<AddsUpDayByDay>(v).reading.rows) descriptions.push_back(r.description.value_or(""));
  EXPECT_EQ(descriptions, (std::vector<std::string>{"TV licence", "Cafe", "Train ticket office", "Shop"}));
}

// A statement without a running balance whose every amount carries its
// marker: read as what is owed, each amount going the way its marker says,
// only where its summary labels a figure in a card's own words; the markers
// alone say nothing of which way its balance stands.
// A card's rows each marked, from 264.24 owed to 19.85 by a payment of
// 264.24; its summary in a card's words where `card_words`, with the
// payments it names where given.
StatementBuilder marked_card(bool card_words, const std::string& payments = "") {
  StatementBuilder b;
  b.page().text(kDateX, "Opening balance").figure(300, "264.24").next_line();
  b.text(kDateX, "Closing balance").figure(300, "19.85").next_line();
  if (card_words) b.text(kDateX, "Minimum payment").figure(300, "10.00").next_line();
  if (!payments.empty()) b.text(kDateX, "Payment received").figure(300, payments).next_line();
  b.next_line();
  b.row("23/06/2025", "ZUDIO STORE", "", "9.98 Dr.", "");
  b.row("30/06/2025", "PAYMENT RECEIVED", "", "264.24 Cr.", "");
  b.row("04/07/2025", "WEB SERVICES", "", "4.88 Dr.", "");
  b.row("16/07/2025", "FILM SUBSCRIPTION", "", "4.99 Dr.", "");
  return b;
}

TEST(ReadStatement, EveryAmountMarkedIsOwedOnlyWhereItsSummaryIsACards) {
  for (const bool card_words : {true, false}) {
    const StatementBuilder b = marked_card(card_words);
    const StatementVerdict v = read_statement(b.items());
    if (!card_words) {
      EXPECT_FALSE(kept_reading(v)) << testing::verdict_kind(v);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<AddsUpToPair>(v)) << testing::verdict_kind(v);
    const StatementReading& r = std::get<AddsUpToPair>(v).reading;
    EXPECT_EQ(r.opening_balance, -26424);
    EXPECT_EQ(r.closing_balance, -1985);
    EXPECT_EQ(r.total_credits, 26424);
    EXPECT_EQ(r.total_debits, 1985);
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.rows[1].direction, Direction::In);
    EXPECT_EQ(r.rows[0].direction, Direction::Out);
  }
}

// Read as what is owed, a card's summary's payments ("Payment received")
// are what its rows bring in: a figure they do not reach refuses the
// reading, saying which.
TEST(ReadStatement, ACardsPrintedPaymentsAreWhatItsRowsBringIn) {
  for (const std::string payments : {"264.24", "265.24"}) {
    const StatementBuilder b = marked_card(true, payments);
    const StatementVerdict v = read_statement(b.items());
    if (payments == "264.24") {
      EXPECT_TRUE(std::holds_alternative<AddsUpToPair>(v)) << testing::verdict_kind(v);
      continue;
    }
    EXPECT_EQ(reasons(v), (std::vector<std::string>{"As Quillomere read its rows, they bring in 264.24, but it prints "
                                                    "its money in as 265.24."}));
  }
}

TEST(ReadStatement, ThirdMoneyColumnWithoutBalance) {
  StatementBuilder b;
  b.page().row("02/01", "A", "1.00", "", "").row("03/01", "B", "", "2.00", "");
  b.row("04/01", "C", "", "", "3.00");
  EXPECT_EQ(reasons(read_statement(b.items())), (std::vector<std::string>{kTooManyMoneyColumns}));
}

// Only a located mismatch says the figures disagree: rows read but never
// checked, or figures of unknown meaning, are a layout not understood.
TEST(ReadStatement, FiguresDisagreeOnlyWhereAMismatchIsLocated) {
  StatementBuilder third;
  third.page().row("02/01", "A", "1.00", "", "").row("03/01", "B", "", "2.00", "");
  third.row("04/01", "C", "", "", "3.00");
  EXPECT_EQ(testing::verdict_kind(read_statement(third.items())), "not_understood");
  EXPECT_EQ(testing::verdict_kind(read_statement(signed_column(true).items())), "not_understood");
  StatementBuilder mismatch = testing::basic_statement();
  mismatch.row("04/01", "Shop", "10.00", "", "1.00");
  EXPECT_EQ(testing::verdict_kind(read_statement(mismatch.items())), "figures_disagree");
}

TEST(MeaningOfRows, PairsAndHypotheses) {
  Hypothesis h = {-2000, -3000, 10000};
  EXPECT_EQ(find_balance_pairs(h, {100000, 105000, 10000}), (std::vector<BalancePair>{{100000, 105000}}));
  EXPECT_EQ(find_balance_pairs(h, {95000, 100000, 105000}).size(), 2u);
  EXPECT_TRUE(find_balance_pairs({100, -100}, {0, 100, 200}).empty());
  std::vector<PlainRow> rows = {{"a", std::nullopt, 500, 0, 1}, {"b", std::nullopt, 700, 1, 1}};
  auto two = direction_hypotheses(rows, true);
  EXPECT_EQ(two[0], (Hypothesis{-500, 700}));
  EXPECT_EQ(two[1], (Hypothesis{500, -700}));
  // The second reading is the first one negated, so each finds the same
  // pair the other way round: the order of printing does not tell which is
  // the opening, the words before the figures do.
  EXPECT_FALSE(decide_pair(two, true, {1000, 1200}, {}).kept);
  EXPECT_FALSE(decide_pair(two, true, {1200, 1000}, {}).kept);
  using F = FigureLabel;
  auto decided = decide_pair(two, true, {1000, 1200}, {F::Opening, F::Closing});
  ASSERT_TRUE(decided.kept);
  EXPECT_EQ(decided.kept->index, 0u);
  EXPECT_EQ(decided.kept->pair, (BalancePair{1000, 1200}));
  decided = decide_pair(two, true, {1000, 1200}, {F::Closing, F::Opening});
  ASSERT_TRUE(decided.kept);
  EXPECT_EQ(decided.kept->index, 1u);
  EXPECT_EQ(decided.kept->pair, (BalancePair{1200, 1000}));
}

TEST(MeaningOfRows, MarkedRowsGoTheOtherWayFromTheBareOnes) {
  // One amount column: charges bare, a payment marked CR (read with its sign
  // unchanged, so positive like the charges).
  std::vector<PlainRow> rows = {{"charge", std::nullopt, 100000, 0, 1, false},
                                {"payment", std::nullopt, 30000, 0, 1, true}};
  EXPECT_EQ(direction_hypotheses(rows, false), (std::vector<Hypothesis>{{100000, 30000}}));
  auto marked = direction_hypotheses(rows, false, true);
  EXPECT_EQ(marked, (std::vector<Hypothesis>{{-100000, 30000}, {100000, -30000}}));
  // Previous balance 500.00 printed before the new balance 1,200.00.
  auto decided = decide_pair(marked, true, {50000, 120000}, {FigureLabel::Opening, FigureLabel::Closing});
  ASSERT_TRUE(decided.kept);
  EXPECT_EQ(decided.kept->index, 1u);
  EXPECT_EQ(decided.kept->pair, (BalancePair{50000, 120000}));
  // Balances equal to the totals are set apart unless asked otherwise.
  EXPECT_TRUE(find_balance_pairs({-50000, 120000}, {50000, 120000}).empty());
  EXPECT_EQ(find_balance_pairs({-50000, 120000}, {50000, 120000}, false), (std::vector<BalancePair>{{50000, 120000}}));
}

// Rows whose money in and out come to one sum lead from every figure to
// itself: only a figure the statement names its opening and a balance again
// is their pair, and only where their signs tell which way each went.
TEST(MeaningOfRows, RowsOfOneSumStandAtTheFigureNamedBothEnds) {
  using F = FigureLabel;
  const Hypothesis signed_rows = {64012, -64012, 3000, -3000};
  struct Case {
    const char* what;
    std::vector<Hypothesis> hypotheses;
    bool two;
    std::vector<int64_t> values;
    std::vector<F> labels;
    std::optional<BalancePair> kept;
  };
  const Case cases[] = {
      {"named opening and closing",
       {signed_rows},
       false,
       {124050, 67012, 124050},
       {F::Opening, F::Other, F::Closing},
       BalancePair{124050, 124050}},
      {"named opening, a balance now", {signed_rows}, false, {0, 0}, {F::Opening, F::Balance}, BalancePair{0, 0}},
      {"the closing a figure of its own", {signed_rows}, false, {124050, 124150}, {F::Opening, F::Closing}, {}},
      {"a second balance of another figure",
       {signed_rows},
       false,
       {124050, 124050, 5000},
       {F::Opening, F::Closing, F::Balance},
       {}},
      {"the opening alone named", {signed_rows}, false, {124050, 124050}, {F::Opening, F::Other}, {}},
      {"no labels", {signed_rows}, false, {124050, 124050}, {}, {}},
      {"bare figures, no sign", {{64012, 64012}}, false, {124050, 124050}, {F::Opening, F::Closing}, {}},
      {"two columns read either way",
       {signed_rows, {-64012, 64012, -3000, 3000}},
       true,
       {124050, 124050},
       {F::Opening, F::Closing},
       {}},
  };
  for (const Case& c : cases) {
    const PairDecision d = decide_pair(c.hypotheses, c.two, c.values, c.labels);
    EXPECT_EQ(d.kept.has_value(), c.kept.has_value()) << c.what;
    if (d.kept && c.kept) EXPECT_EQ(d.kept->pair, *c.kept) << c.what;
    if (!d.kept && !c.two && c.hypotheses.front() == signed_rows)
      EXPECT_EQ(d.failure, PairFailure::NetsToNothing) << c.what;
  }
}

TEST(MeaningOfRows, OverflowFindsNoPair) {
  Hypothesis h = {INT64_MAX, 1};
  EXPECT_TRUE(find_balance_pairs(h, {0, INT64_MAX}).empty());
}

TEST(StatementTotals, OpeningFromClosing) {
  std::vector<StatementRow> rows = {{std::nullopt, std::nullopt, 2500, 0, Direction::Out},
                                    {std::nullopt, std::nullopt, 10000, 0, Direction::In}};
  auto r = statement_totals(rows, CalendarDate{2024, 3, 5}, 150000, std::string("1,500.00"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->total_debits, 2500);
  EXPECT_EQ(r->total_credits, 10000);
  EXPECT_EQ(r->opening_balance, 142500);
  EXPECT_EQ(r->doc_date, "2024-03-05");
  EXPECT_FALSE(statement_totals(rows, std::nullopt, INT64_MAX, std::nullopt));
}

// Each kind of problem is said once, as a sentence of its own, with the
// pages it concerns.
TEST(VerdictReasons, EachKindOnceWithItsPages) {
  StatementTables read;
  read.tables = {TableOutcome{false, 3, true}};
  read.sections.emplace_back();
  read.problems = {{ProblemKind::BeforeAnyBalance, 4},
                   {ProblemKind::BalanceChangeWithoutAmount, 12},
                   {ProblemKind::BalanceChangeWithoutAmount, 13},
                   {ProblemKind::BalanceChangeWithoutAmount, 15},
                   {ProblemKind::MixedDirectionColumn, std::nullopt},
                   {ProblemKind::BalanceOutsideTable, 1},
                   {ProblemKind::BalanceMismatch, 2}};
  const StatementVerdict v = decide_verdict(read);
  ASSERT_TRUE(std::holds_alternative<NotUnderstood>(v)) << testing::verdict_said(v);
  EXPECT_EQ(std::get<NotUnderstood>(v).reasons,
            (std::vector<std::string>{
                "On page 4, as Quillomere read it, a transaction comes before any balance it could be checked against.",
                "On page 2, as Quillomere read it, a row does not lead from the balance before it to the balance "
                "printed beside it.",
                "On pages 12, 13 and 15, the figure Quillomere read as the balance changes on a line where it read no "
                "amount.",
                "On page 1, as Quillomere read it, a balance sits outside the table, so a row may be missing.",
                "As Quillomere read it, one money column holds both money in and money out."}));
}

}  // namespace
}  // namespace quill
namespace quill {
void PrintTo(const StatementRow& r, std::ostream* os) {
  *os << "{" << r.occurred_on.value_or("-") << ", " << r.description.value_or("-") << ", " << r.amount << ", "
      << r.balance_after << ", " << direction_text(r.direction) << "}";
}
}  // namespace quill

namespace quill {
namespace {

TEST(ReadStatement, TotalsThatLeaveSixtyFourBitsAreNotAProof) {
  // The balance swings between 0 and the largest printable amount; the money
  // in adds up past the range of 64-bit cents after 93 rows.
  testing::StatementBuilder b;
  b.page().row("01/01", "Opening", "", "", "0.00");
  const std::string big = "999,999,999,999,999.99";
  for (int i = 0; i < 200; ++i) {
    if (i % 40 == 39) b.page();
    bool in = i % 2 == 0;
    b.row("02/01", in ? "In" : "Out", in ? "" : big, in ? big : "", in ? big : "0.00");
  }
  EXPECT_EQ(read_statement(b.items()), StatementVerdict(NotUnderstood{{kSumsTooLarge}}));
}

TEST(ReadStatement, RunningBalanceRulesIgnoreOtherTables) {
  testing::StatementBuilder b = basic_statement();
  b.page().row("05/01", "Pending", "3.00", "", "").row("06/01", "Pending", "", "4.00", "");
  EXPECT_TRUE(std::holds_alternative<Proven>(read_statement(b.items())));
}

TEST(FindBalanceColumn, RightmostOfEqualCountsAndRejectedDatedRowsWithTwoAmounts) {
  // Two columns both move by the amount printed left of them: the rightmost wins.
  testing::StatementBuilder b;
  b.page().row("01/01", "Open", "", "100.00", "100.00");
  b.row("02/01", "Shop", "10.00", "90.00", "90.00");
  b.row("03/01", "Shop", "10.00", "80.00", "80.00");
  auto tables = find_table_blocks(group_text_lines(b.items()));
  ASSERT_EQ(tables.size(), 1u);
  ColumnChoice c = find_balance_column(tables[0], count_balance_moves(tables[0]), false, 0);
  EXPECT_EQ(c.kind, ColumnKind::WithBalance);
  EXPECT_EQ(c.balance_column, 2u);

  testing::StatementBuilder two;
  two.page().row("01/01", "A", "1.00", "2.00", "").row("02/01", "B", "3.00", "", "");
  tables = find_table_blocks(group_text_lines(two.items()));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(find_balance_column(tables[0], count_balance_moves(tables[0]), false, 0).kind, ColumnKind::Rejected);
}

TEST(BuildTable, FirstAmountOfAColumnKeepsTheSlot) {
  testing::StatementBuilder b;
  b.page().row("01/01", "Open", "1.00", "", "100.00");
  b.row("02/01", "Shop", "2.00", "", "98.00");
  // Two figures in the balance column of one line: the one further left fills it.
  b.text(testing::kDateX, "03/01").text(testing::kDescX, "Odd").figure(testing::kDebitR + 3, "1.00");
  b.figure(testing::kBalanceR, "97.00").figure(testing::kBalanceR - 1, "1,005.00").next_line();
  auto tables = find_table_blocks(group_text_lines(b.items()));
  ASSERT_EQ(tables.size(), 1u);
  const TableRow& row = tables[0].rows[2];
  ASSERT_TRUE(row.amounts[0]);
  EXPECT_EQ(row.amounts[0]->cents, 100);
  ASSERT_TRUE(row.amounts.back());
  EXPECT_EQ(row.amounts.back()->text, "1,005.00");
}

}  // namespace
}  // namespace quill
