// Lines and table grid: line grouping, edge clustering, filler tokens, and
// the two row layouts.
#include "banking/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "statement_builder.h"

namespace quill {
namespace {

using testing::kBalanceR;
using testing::kDateX;
using testing::kDebitR;
using testing::kDescX;
using testing::StatementBuilder;

TEST(GroupTextLines, TolerancesAndPages) {
  std::vector<TextItem> items = {{"a", 10, 100.0f, 5, 1}, {"b", 20, 98.5f, 5, 1}, {"c", 30, 98.4f, 5, 1}};
  auto lines = group_text_lines(items);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tokens.size(), 2u);

  items = {{"a", 10, 100.0f, 5, 1}, {"b", 20, 99.0f, 5, 1}, {"c", 30, 98.4f, 5, 1}};
  lines = group_text_lines(items);
  ASSERT_EQ(lines.size(), 2u);  // 98.4 is compared with 100.0, the line's first y
  EXPECT_EQ(lines[1].tokens[0].text, "c");

  items = {{"a", 10, 100, 5, 1}, {"b", 20, 100, 5, 2}, {"   ", 30, 100, 5, 1}};
  lines = group_text_lines(items);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].page, 1u);
  EXPECT_EQ(lines[1].page, 2u);
}

TEST(GroupTextLines, SortsTokensAndTrims) {
  std::vector<TextItem> items = {{" right ", 200, 100, 20, 1}, {"left", 10, 100.5f, 20, 1}};
  auto lines = group_text_lines(items);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tokens[0].text, "left");
  EXPECT_EQ(lines[0].tokens[1].text, "right");
  EXPECT_FLOAT_EQ(lines[0].tokens[1].right, 220);
}

// A token that opens with a time of day is what a page shows of a date it
// covers but for its time; a figure, a time of another form or a time after
// words is none.
TEST(GroupTextLines, ATokenOpeningWithATimeOfDayIsMarked) {
  const std::pair<const char*, bool> cases[] = {
      {"9:38", true},    {"09:38:15", true}, {"9:38CASH", true},   {"12:05 CARD PAYMENT", true},
      {"938", false},    {"9:5", false},     {"123:45", false},    {"9:38:1", false},
      {"12:345", false}, {":38", false},     {"CASH 9:38", false}, {"1,234.56", false},
  };
  for (const auto& [text, marked] : cases) {
    const std::vector<TextItem> items = {{text, 10, 100, 60, 1}};
    const auto lines = group_text_lines(items);
    ASSERT_EQ(lines.size(), 1u) << text;
    ASSERT_FALSE(lines[0].tokens.empty()) << text;
    EXPECT_EQ(lines[0].tokens.front().opens_with_time, marked) << text;
  }
}

TEST(ClusterEdges, SpanFromFirstMember) {
  auto g = cluster_edges({105.0f, 100.0f, 104.0f, 103.0f});
  ASSERT_EQ(g.size(), 2u);
  EXPECT_NEAR(g[0].x, 102.333f, 0.001f);
  EXPECT_EQ(g[0].count, 3u);
  EXPECT_FLOAT_EQ(g[1].x, 105.0f);
  EXPECT_TRUE(cluster_edges({}).empty());
}

TEST(IsFillerToken, PlaceholdersOnly) {
  for (const char* t : {"-", "--", "*", "n/a", "N/A", "NIL", "nIl", " - ", "\u2014"})
    EXPECT_TRUE(is_filler_token(t)) << t;
  for (const char* t : {"", "a", "1", "----", "na", "n/a.", "Ab", "\u0661"}) EXPECT_FALSE(is_filler_token(t)) << t;
}

TEST(FindTableBlocks, SameLineLayoutWithContinuationAndFooter) {
  StatementBuilder b;
  b.page().heading();
  b.row("", "Opening balance", "", "", "1,000.00");
  b.row("02/01", "Coffee", "50.00", "", "950.00");
  b.row("", "Ref 1234", "", "", "");  // wrapped description joins the row above
  b.row("03/01", "Salary", "", "100.00", "1,050.00");
  b.text(20, "Page footer").next_line();  // ends the table
  b.row("04/01", "Tea", "5.00", "", "1,045.00");
  auto lines = group_text_lines(b.items());
  auto tables = find_table_blocks(lines);
  ASSERT_EQ(tables.size(), 2u);
  const auto& t = tables[0];
  EXPECT_EQ(t.money_columns.size(), 3u);
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0].cells.size(), 1u);  // an amount line without a date is a row
  EXPECT_EQ(t.rows[1].cells.size(), 3u);  // date, Coffee, then the wrapped "Ref 1234"
  EXPECT_EQ(t.rows[1].first_line_cells, 2u);
  EXPECT_EQ(t.rows[1].amounts[0]->cents, 5000);
  EXPECT_FALSE(t.rows[1].amounts[1]);
  EXPECT_EQ(t.rows[1].amounts[2]->text, "950.00");
  EXPECT_EQ(tables[1].rows.size(), 1u);
}

TEST(FindTableBlocks, SameLineLayoutTakesAWrappedRowsDatedFirstLine) {
  StatementBuilder b;
  b.page().heading();
  b.row("21/06", "Balance brought forward", "", "", "344.39");
  b.row("21/06", "Corner Bakery", "20.00", "", "324.39");
  b.row("25/06", "ATM CORNER SHOP 12", "", "", "");  // no amount: a row's first line
  b.row("", "CITY CENTRE @18:53", "30.00", "", "294.39");
  b.row("26/06", "Notice of charges", "", "", "");  // no amount line follows: ignored
  b.row("27/06", "Salary", "", "100.00", "394.39");
  b.row("28/06", "Standing order", "", "", "");
  b.row("", "To savings", "", "", "");  // a second line of the same wrapped row
  b.row("", "Ref 99", "10.00", "", "384.39");
  b.row("29/06", "Held line", "", "", "");
  b.text(300, "Late").figure(kBalanceR, "400.00").next_line();  // starts elsewhere: a row of its own
  auto lines = group_text_lines(b.items());
  auto tables = find_table_blocks(lines);
  ASSERT_EQ(tables.size(), 1u);
  const auto& t = tables[0];
  ASSERT_EQ(t.rows.size(), 6u);
  auto texts = [&](const TableRow& r) {
    std::string out;
    for (const auto& c : r.cells) out += (out.empty() ? "" : "|") + std::string(c.token.text);
    return out;
  };
  EXPECT_EQ(texts(t.rows[2]), "25/06|ATM CORNER SHOP 12|CITY CENTRE @18:53");
  EXPECT_EQ(t.rows[2].first_line_cells, 2u);
  EXPECT_EQ(t.rows[2].amounts[0]->cents, 3000);
  EXPECT_EQ(texts(t.rows[3]), "27/06|Salary");
  EXPECT_EQ(texts(t.rows[4]), "28/06|Standing order|To savings|Ref 99");
  EXPECT_EQ(texts(t.rows[5]), "Late");
}

TEST(FindTableBlocks, SameLineLayoutWrappedDetailsAfterAPaymentType) {
  // Details printed after a payment type wrap under the details, not under
  // the type the description column was found at.
  StatementBuilder b;
  b.page().heading();
  b.row("21/06", "DD", "", "", "344.39");
  b.text(kDateX, "22/06").text(kDescX, "VIS").text(140, "BAKERY").figure(kDebitR, "20.00");
  b.figure(kBalanceR, "324.39").next_line();
  b.text(kDateX, "25/06").text(kDescX, "ATM").text(140, "CORNER SHOP 12").next_line();
  b.text(140, "CITY CENTRE").figure(kDebitR, "30.00").figure(kBalanceR, "294.39").next_line();
  auto tables = find_table_blocks(group_text_lines(b.items()));
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].rows.size(), 3u);
  EXPECT_EQ(tables[0].rows[2].cells.size(), 4u);
  EXPECT_EQ(tables[0].rows[2].cells[3].token.text, "CITY CENTRE");
}

TEST(FindTableBlocks, DateAboveLayoutFormsOneRowOfThreeLines) {
  StatementBuilder b;
  b.page();
  for (int i = 0; i < 2; ++i) {
    b.row(i == 0 ? "02/01" : "03/01", "Payee", "", "", "");
    b.row("", "Reference", "", "", "");
    b.row("", "", "10.00", "", i == 0 ? "90.00" : "80.00");
  }
  auto tables = find_table_blocks(group_text_lines(b.items()));
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].rows.size(), 2u);
  EXPECT_EQ(tables[0].rows[0].cells.size(), 3u);
  EXPECT_EQ(tables[0].rows[0].first_line_cells, 2u);
  EXPECT_EQ(tables[0].lines.size(), 6u);
}

TEST(FindTableBlocks, ALaterRowOfTheDayStartsAtThePaymentTypeWithoutADate) {
  // The date only on a day's first row, a payment type before the details,
  // rows wrapping onto a line that carries the amount: a line that starts at
  // the payment type starts a row; a footer at the left margin still ends
  // the table.
  StatementBuilder b;
  b.page().heading();
  const float details = 140;
  b.text(kDateX, "01/05").text(details, "BALANCE BROUGHT FORWARD").figure(kBalanceR, "640.00").next_line();
  b.text(kDateX, "02/05").text(kDescX, "VIS").text(details, "CAFE ROMA").next_line();
  b.text(details, "LEEDS").figure(kDebitR, "12.50").next_line();
  b.text(kDescX, ")))").text(details, "TRAIN TICKET").next_line();
  b.text(details, "OFFICE").figure(kDebitR, "7.50").figure(kBalanceR, "620.00").next_line();
  b.text(kDateX, "03/05").text(kDescX, "DD").text(details, "TV LICENCE").figure(kDebitR, "13.25").next_line();
  b.text(kDescX, "VIS").text(details, "BOOKS").figure(kDebitR, "5.00").figure(kBalanceR, "601.75").next_line();
  b.text(kDateX, "Page 1 of 2").next_line();
  b.text(kDescX, "VIS").text(details, "AFTER THE FOOTER").figure(kDebitR, "1.00").next_line();
  auto tables = find_table_blocks(group_text_lines(b.items()));
  ASSERT_GE(tables.size(), 1u);
  const auto& t = tables[0];
  auto words = [&](const TableRow& r) {
    std::string out;
    for (const auto& c : r.cells)
      if (c.column >= *t.description_column) out += (out.empty() ? "" : " ") + std::string(c.token.text);
    return out;
  };
  ASSERT_EQ(t.rows.size(), 5u);
  EXPECT_EQ(words(t.rows[0]), "BALANCE BROUGHT FORWARD");
  EXPECT_EQ(words(t.rows[1]), "VIS CAFE ROMA LEEDS");
  EXPECT_EQ(words(t.rows[2]), "))) TRAIN TICKET OFFICE");
  EXPECT_EQ(t.rows[2].amounts[0]->cents, 750);
  EXPECT_EQ(t.rows[2].amounts.back()->cents, 62000);
  EXPECT_EQ(words(t.rows[3]), "DD TV LICENCE");
  EXPECT_EQ(words(t.rows[4]), "VIS BOOKS");
  for (const auto& table : tables)
    for (const auto& row : table.rows) EXPECT_NE(row.cells.front().token.text, "Page 1 of 2");
}

TEST(FindTableBlocks, PageWithoutMoneyHasNoTable) {
  StatementBuilder b;
  b.page().row("02/01", "Nothing to see", "", "", "");
  EXPECT_TRUE(find_table_blocks(group_text_lines(b.items())).empty());
}

// Rows at the top of a page that print only their dates and figures are a
// table only where they go on from the one of the page before: dated in its
// date column, an amount and a balance each, every figure in its columns.
TEST(FindTableBlocks, RowsOfFiguresAloneGoOnOnlyFromTheTableOfThePageBefore) {
  struct Case {
    const char* name;
    bool table_before;
    float date_x;
    float amount_right;
    bool balance;
    bool table_after;
  };
  const Case cases[] = {
      {"an amount and a balance in the columns of the table before", true, kDateX, kDebitR, true, true},
      {"no table before them", false, kDateX, kDebitR, true, false},
      {"a balance alone (a list of days and their balances)", true, kDateX, kDebitR, false, false},
      {"an amount where the table before printed none", true, kDateX, 300, true, false},
      {"dated right of the table's dates", true, kDateX + 30, kDebitR, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatementBuilder b;
    b.page();
    if (c.table_before) {
      b.heading();
      b.row("02/01", "Shop", "10.00", "", "90.00");
      b.row("03/01", "Salary", "", "100.00", "190.00");
    } else {
      b.text(kDateX, "Statement of account").next_line();
    }
    b.page().heading();
    const std::pair<std::string, std::string> charges[] = {{"6.90", "183.10"}, {"2.50", "180.60"}};
    for (const auto& [amount, balance] : charges) {
      b.text(c.date_x, "31/01").figure(c.amount_right, amount);
      if (c.balance) b.figure(kBalanceR, balance);
      b.next_line();
    }
    const auto lines = group_text_lines(b.items());
    const auto tables = find_table_blocks(lines);
    const bool found = std::any_of(tables.begin(), tables.end(), [](const StatementTable& t) { return t.page == 2; });
    ASSERT_EQ(found, c.table_after);
    if (!found) continue;
    const StatementTable& t = tables.back();
    ASSERT_EQ(t.rows.size(), 2u);
    ASSERT_TRUE(t.description_column);
    EXPECT_EQ(t.columns[*t.description_column], kDescX);
    ASSERT_EQ(t.money_columns.size(), 2u);
    EXPECT_EQ(t.rows[1].amounts[1]->text, "180.60");
  }
}

TEST(BuildTable, NearestMoneyColumnAndFillerAtMoneyColumn) {
  StatementBuilder b;
  b.page();
  b.row("02/01", "Shop", "10.00", "", "90.00");
  b.text(testing::kDateX, "03/01").text(testing::kDescX, "Shop").figure(testing::kDebitR, "-");
  b.figure(testing::kBalanceR, "80.00").next_line();
  auto lines = group_text_lines(b.items());
  auto tables = find_table_blocks(lines);
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].rows.size(), 2u);
  EXPECT_EQ(tables[0].rows[1].cells.size(), 2u);  // the dash is dropped
}

}  // namespace
}  // namespace quill
