// Rows printed in two sets of columns side by side, and charges printed
// without a date between two totals.
#include "banking/side_by_side.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "banking/grid.h"
#include "banking/subtotals.h"
#include "banking/totalled_charges.h"
#include "statement_builder.h"

namespace quill {
namespace {

using testing::StatementBuilder;

// The texts of each line, joined by "|".
std::vector<std::string> texts(const std::vector<TextLine>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::string s;
    for (const auto& t : line.tokens) s += (s.empty() ? "" : "|") + std::string(t.text);
    out.push_back(s);
  }
  return out;
}

// Rows of a left set at 50 (figures ending at 200) and of a right set at
// 300 (ending at 450), `beside` of them on the same lines.
StatementBuilder two_sets(int left_rows, int right_rows) {
  StatementBuilder b;
  b.page().text(50, "Summary").figure(450, "99.00").next_line();
  b.text(50, "Purchases").text(300, "Purchases").next_line();
  for (int i = 0; i < std::max(left_rows, right_rows); ++i) {
    const std::string n = std::to_string(i + 1);
    if (i < left_rows) b.text(50, "0" + n + "/01").text(80, "LEFT " + n).figure(200, n + ".00");
    if (i < right_rows) b.text(300, "1" + n + "/01").text(330, "RIGHT " + n).figure(450, n + "0.00");
    b.next_line();
  }
  return b;
}

TEST(SideBySide, TwoSetsAreReadLeftSetFirstOnItsColumns) {
  const StatementBuilder page = two_sets(3, 3);
  const std::vector<TextLine> lines = read_side_by_side(group_text_lines(page.items()));
  EXPECT_EQ(texts(lines),
            (std::vector<std::string>{"Summary|99.00", "Purchases", "01/01|LEFT 1|1.00", "02/01|LEFT 2|2.00",
                                      "03/01|LEFT 3|3.00", "Purchases", "11/01|RIGHT 1|10.00", "12/01|RIGHT 2|20.00",
                                      "13/01|RIGHT 3|30.00"}));
  // The right set stands on the left set's columns, below its last line.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_FLOAT_EQ(lines[6].tokens[0].left, 50);
  EXPECT_LT(lines[6].y, lines[4].y);
  // A line above both sets keeps its figure beside its words.
  EXPECT_EQ(lines[0].tokens.size(), 2u);
}

TEST(SideBySide, OneSetOrAFewRowsBesideItIsLeftAsPrinted) {
  struct Case {
    const char* what;
    StatementBuilder b;
  };
  // A booking date beside a value date, then words and a balance: one set.
  StatementBuilder value_dates;
  value_dates.page();
  for (int i = 1; i <= 4; ++i)
    value_dates.text(50, "0" + std::to_string(i) + "/01")
        .text(80, "ROW")
        .figure(200, "1.00")
        .text(230, "0" + std::to_string(i) + "/01")
        .figure(300, "5.00")
        .next_line();
  const std::vector<Case> cases = {
      {"rows of one set", two_sets(4, 0)},
      {"two rows beside them", two_sets(4, 2)},
      {"a value date and a balance after the amount", value_dates},
  };
  for (const auto& c : cases) {
    const std::vector<TextLine> printed = group_text_lines(c.b.items());
    EXPECT_EQ(texts(read_side_by_side(printed)), texts(printed)) << c.what;
  }
}

// A section's rows, its total, a charge without a date, its total with the
// charge: `charge` and `with_charge` as printed.
StatementBuilder section(const std::string& charge, const std::string& with_charge) {
  StatementBuilder b;
  b.page().row("01/01", "Shop", "10.00", "", "").row("02/01", "Online", "5.00", "", "");
  b.text(50, "Total foreign purchases").figure(380, "15.00").next_line();
  b.text(50, "Foreign transaction tax").figure(380, charge).next_line();
  b.text(50, "Total foreign with tax").figure(380, with_charge).next_line();
  return b;
}

TEST(TotalledCharges, AChargeBetweenTwoTotalsItJoinsIsARowWithoutADate) {
  const StatementBuilder page = section("0.45", "15.45");
  const std::vector<TextLine> lines = group_text_lines(page.items());
  std::vector<StatementTable> tables = find_table_blocks(lines);
  ASSERT_EQ(tables.size(), 1u);
  take_charges_between_totals(lines, tables);
  ASSERT_EQ(tables.size(), 2u);
  ASSERT_EQ(tables[1].rows.size(), 1u);
  const TableRow& charge = tables[1].rows[0];
  ASSERT_TRUE(charge.amounts[0]);
  EXPECT_EQ(charge.amounts[0]->cents, 45);
  for (const auto& cell : charge.cells) EXPECT_FALSE(is_date(cell.token.shape));
  EXPECT_FALSE(subtotal_not_reached(lines, tables));
}

TEST(TotalledCharges, AChargeTheSecondTotalDoesNotHoldIsLeftWhereItWas) {
  const StatementBuilder page = section("0.45", "15.46");
  const std::vector<TextLine> lines = group_text_lines(page.items());
  std::vector<StatementTable> tables = find_table_blocks(lines);
  take_charges_between_totals(lines, tables);
  EXPECT_EQ(tables.size(), 1u);
}

// What the totals under a page's rows say of them: the sentence for the
// first total they do not come to, or nothing.
std::optional<std::string> subtotal_said(const StatementBuilder& page) {
  const std::vector<TextLine> lines = group_text_lines(page.items());
  const auto missed = subtotal_not_reached(lines, find_table_blocks(lines));
  if (!missed) return std::nullopt;
  return subtotal_missed_text(*missed);
}

TEST(Subtotals, ATotalUnderRowsMustBeWhatTheyComeTo) {
  auto card = [](const std::string& first_total) {
    StatementBuilder b;
    b.page().row("01/01", "Shop", "10.00", "", "").row("02/01", "Cafe", "5.00", "", "");
    b.text(50, "Card 1234 total").figure(380, first_total).next_line();
    b.text(50, "Card 5678").next_line();
    b.row("03/01", "Books", "7.00", "", "");
    b.text(50, "Card 5678 total").figure(380, "7.00").next_line();
    return b;
  };
  EXPECT_EQ(subtotal_said(card("15.00")), std::nullopt);
  EXPECT_EQ(subtotal_said(card("15.01")),
            "On page 1, a total printed under its rows is 15.01, but the rows above it come to 15.00.");
}

// A card's rows running on from the foot of one page to the head of the
// next make two tables under one total: a total they do not come to is
// named beside what the rows of both come to, not those of the last alone.
TEST(Subtotals, ATotalOverRowsRunningOnFromThePageBeforeIsNamedBesideAllOfThem) {
  auto card = [](const std::string& total) {
    StatementBuilder b;
    b.page().text(50, "Card 1234").next_line();
    b.row("01/01", "Shop", "10.00", "", "").row("02/01", "Cafe", "5.00", "", "");
    b.page().row("03/01", "Books", "7.00", "", "").row("04/01", "Bakery", "3.00", "", "");
    b.text(50, "Card 1234 total").figure(380, total).next_line();
    return b;
  };
  ASSERT_EQ(find_table_blocks(group_text_lines(card("25.00").items())).size(), 2u);
  EXPECT_EQ(subtotal_said(card("25.00")), std::nullopt);
  EXPECT_EQ(subtotal_said(card("25.01")),
            "On page 2, a total printed under its rows is 25.01, but the rows above it come to 25.00.");
}

}  // namespace
}  // namespace quill
