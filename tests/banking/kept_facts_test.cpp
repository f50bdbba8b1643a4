// Reading rules judged by what they could keep wrongly, on in-memory items:
// a money-in column is no balance, a table without a balance column hands
// none on, a day-balance statement is not kept without a table's rows, and
// the words printed before a figure say whether it is a balance.
#include <gtest/gtest.h>

#include "banking/check.h"
#include "banking/columns.h"
#include "banking/labels.h"
#include "banking/meaning.h"
#include "banking/table.h"
#include "banking/verdict.h"
#include "statement_builder.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::kBalanceR;
using testing::kCreditR;
using testing::kDateX;
using testing::kDebitR;
using testing::kDescX;
using testing::StatementBuilder;

// A plain statement: money out and money in columns, no balance. The money
// in figures 60.00 and 90.00 differ by the 30.00 out between them.
StatementBuilder plain_in_and_out() {
  StatementBuilder b;
  b.page().text(kDateX, "Opening balance").figure(300, "500.00").next_line();
  b.text(kDateX, "Closing balance").figure(300, "620.00").next_line().next_line();
  b.row("03/02/2024", "Deposit", "", "60.00", "");
  b.row("10/02/2024", "Withdrawal", "30.00", "", "");
  b.row("20/02/2024", "Deposit", "", "90.00", "");
  return b;
}

TEST(KeptFacts, AMoneyInColumnThatMovesByTheMoneyOutIsNoBalance) {
  StatementBuilder b = plain_in_and_out();
  auto tables = find_table_blocks(group_text_lines(b.items()));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(find_balance_column(tables[0], count_balance_moves(tables[0]), false, 0).kind, ColumnKind::WithoutBalance);
  const StatementVerdict v = read_statement(b.items());
  ASSERT_TRUE(std::holds_alternative<AddsUpToPair>(v)) << v.index();
  const StatementReading& r = std::get<AddsUpToPair>(v).reading;
  EXPECT_EQ(r.opening_balance, 50000);
  EXPECT_EQ(r.closing_balance, 62000);
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[1].direction, Direction::Out);
}

TEST(KeptFacts, OnlyATableWithABalanceColumnHandsItOn) {
  // Page 1 has no balance column; its rightmost column (money in) must not
  // become the balance of page 2, whose rows then are plain rows too.
  StatementBuilder b;
  b.page().text(kDateX, "Opening balance").figure(300, "500.00").next_line();
  b.text(kDateX, "Closing balance").figure(300, "620.00").next_line().next_line();
  b.row("03/02/2024", "Deposit", "", "60.00", "");
  b.row("10/02/2024", "Withdrawal", "30.00", "", "");
  b.page().row("20/02/2024", "Deposit", "", "90.00", "");
  b.row("21/02/2024", "Deposit", "", "90.00", "");
  b.row("22/02/2024", "Withdrawal", "90.00", "", "");
  const StatementTables t = read_statement_tables(b.items());
  ASSERT_EQ(t.tables.size(), 2u);
  EXPECT_FALSE(t.tables[1].balance_with_amounts);
  EXPECT_EQ(t.plain_rows.size(), 5u);
  const StatementVerdict v = read_statement(b.items());
  ASSERT_TRUE(std::holds_alternative<AddsUpToPair>(v)) << v.index();
  EXPECT_EQ(std::get<AddsUpToPair>(v).reading.rows.size(), 5u);
}

TEST(KeptFacts, ADayBalanceStatementIsNotKeptWithoutATablesRows) {
  // Days closed by their balance on page 1; page 2's table has no balance
  // column at all: its rows were checked against nothing.
  StatementBuilder alone;
  testing::balance_once_a_day(alone);
  ASSERT_TRUE(std::holds_alternative<AddsUpDayByDay>(read_statement(alone.items())));

  StatementBuilder with_plain_page;
  testing::balance_once_a_day(with_plain_page);
  with_plain_page.page().row("04/05", "Shop", "10.00", "", "").row("05/05", "Refund", "", "5.00", "");
  const StatementVerdict v = read_statement(with_plain_page.items());
  EXPECT_TRUE(testing::held(v)) << v.index();
}

TEST(KeptFacts, TheWordsBeforeAFigureSayWhetherItIsABalance) {
  struct Case {
    const char* words;
    FigureLabel label;
  } cases[] = {
      {"Previous balance", FigureLabel::Opening},
      {"Opening Balance", FigureLabel::Opening},
      {"BALANCE BROUGHT FORWARD", FigureLabel::Opening},
      {"Beginning", FigureLabel::Opening},
      {"New Balance", FigureLabel::Closing},
      {"Ending balance:", FigureLabel::Closing},
      {"Balance carried forward", FigureLabel::Closing},
      {"Closing available balance", FigureLabel::Other},
      {"Average closing balance", FigureLabel::Other},
      {"Balance at 31 May", FigureLabel::Balance},
      {"Opening and closing", FigureLabel::Balance},
      {"Your spending", FigureLabel::Other},
      {"Withdrawals", FigureLabel::Other},
      {"Payments since previous statement", FigureLabel::Other},
      {"", FigureLabel::None},
      {"31/05", FigureLabel::None},
  };
  for (const auto& c : cases) EXPECT_EQ(figure_label(c.words), c.label) << c.words;
}

TEST(KeptFacts, ThePairTestSaysWhyNoReadingWasKept) {
  using F = FigureLabel;
  // Charges of 1,000.00 and credits of 300.00, as the two readings of one
  // column with its credits marked.
  const std::vector<Hypothesis> two = {{-100000, 30000}, {100000, -30000}};
  struct Case {
    const char* name;
    std::vector<int64_t> values;
    std::vector<FigureLabel> labels;
    std::optional<size_t> kept;
    PairFailure failure;
  } cases[] = {
      {"labelled, previous first", {40000, 110000}, {F::Opening, F::Closing}, 1, PairFailure::NoPair},
      {"labelled, new first", {110000, 40000}, {F::Closing, F::Opening}, 1, PairFailure::NoPair},
      // The order of printing alone never tells the opening.
      {"unlabelled, one order", {40000, 110000}, {F::None, F::None}, std::nullopt, PairFailure::EitherWay},
      {"unlabelled, new first", {110000, 40000}, {F::None, F::None}, std::nullopt, PairFailure::EitherWay},
      {"balances of no told kind", {40000, 110000}, {F::Balance, F::Balance}, std::nullopt, PairFailure::EitherWay},
      {"unlabelled, both orders",
       {110000, 40000, 110000},
       {F::None, F::None, F::None},
       std::nullopt,
       PairFailure::EitherWay},
      {"labelled, both orders", {110000, 40000, 110000}, {F::Closing, F::Opening, F::Closing}, 1, PairFailure::NoPair},
      {"a sub-total for an end", {40000, 110000}, {F::Opening, F::Other}, std::nullopt, PairFailure::NoPair},
      // The labels say the balance fell from 1,100.00 to 400.00: the
      // charges' column went out.
      {"labels against the order", {40000, 110000}, {F::Closing, F::Opening}, 0, PairFailure::NoPair},
      {"only the totals", {30000, 100000}, {F::Other, F::Other}, std::nullopt, PairFailure::OnlyTotals},
      // A card paid in full: its named balances equal its totals, and are
      // still its balances.
      {"named ends equal to the totals", {30000, 100000}, {F::Opening, F::Closing}, 1, PairFailure::NoPair},
  };
  for (const auto& c : cases) {
    const PairDecision d = decide_pair(two, true, c.values, c.labels);
    EXPECT_EQ(d.kept.has_value(), c.kept.has_value()) << c.name;
    if (d.kept && c.kept) EXPECT_EQ(d.kept->index, *c.kept) << c.name;
    if (!d.kept) EXPECT_EQ(d.failure, c.failure) << c.name;
  }
}

TEST(KeptFacts, APageWithoutABalanceColumnHoldingMoneyAtTheBalanceIsNotProven) {
  // Page 1's balance column cannot be told (no row moves a column by an
  // amount left of it): its rows would be missing from a proof of page 2.
  // Laid out without a balance, or rejected for a dated row with two
  // amounts, the page is not proven past.
  StatementBuilder b;
  b.page().heading();
  b.row("01/01", "Shop", "10.00", "", "");
  b.row("02/01", "Shop", "", "", "990.00");
  b.page().heading();
  b.row("03/01", "Brought forward", "", "", "975.00");
  b.row("04/01", "Coffee", "5.00", "", "970.00");
  b.row("05/01", "Salary", "", "100.00", "1,070.00");
  EXPECT_EQ(read_statement(b.items()),
            StatementVerdict(NotUnderstood{
                {"On page 1, as Quillomere read it, a balance sits outside the table, so a row may be missing."}}));

  StatementBuilder rejected;
  rejected.page().heading();
  rejected.row("01/01", "Shop", "10.00", "", "990.00");
  rejected.row("02/01", "Shop", "20.00", "", "975.00");
  rejected.page().heading();
  rejected.row("03/01", "Brought forward", "", "", "975.00");
  rejected.row("04/01", "Coffee", "5.00", "", "970.00");
  EXPECT_EQ(read_statement(rejected.items()),
            StatementVerdict(NotUnderstood{
                {"On page 1, as Quillomere read it, a balance sits outside the table, so a row may be missing."}}));

  // Pending rows in the money columns alone, with nothing at the balance,
  // still leave the proof to the running-balance table.
  StatementBuilder pending = testing::basic_statement();
  pending.page().row("05/01", "Pending", "3.00", "", "").row("06/01", "Pending", "", "4.00", "");
  EXPECT_TRUE(std::holds_alternative<Proven>(read_statement(pending.items())));
}

}  // namespace
}  // namespace quill
