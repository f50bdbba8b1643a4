// Rows printed in bands, at the grid: which lines each row takes when the
// gaps between lines part the bands, which lines no row takes when nothing
// parts them, and that a plain table with one line nearer the next dated
// line is read as plain.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "banking/grid.h"
#include "statement_builder.h"

namespace quill {
namespace {

using testing::kBalanceR;
using testing::kCharWidth;
using testing::kDateX;
using testing::kDebitR;
using testing::kDescX;

// Items placed at the heights given, each line of a row its own call.
class Page {
 public:
  Page& words(float y, float x, const std::string& s) {
    items_.push_back({s, x, y, kCharWidth * static_cast<float>(s.size()), 1});
    return *this;
  }
  // A dated line: the date, perhaps words, the amount out and the balance.
  Page& dated(float y, const std::string& date, const std::string& amount, const std::string& balance,
              const std::string& on_line = "") {
    words(y, kDateX, date);
    if (!on_line.empty()) words(y, kDescX, on_line);
    figure(y, kDebitR, amount);
    return figure(y, kBalanceR, balance);
  }
  Page& figure(float y, float right, const std::string& s) {
    const float w = kCharWidth * static_cast<float>(s.size());
    items_.push_back({s, right - w, y, w, 1});
    return *this;
  }
  std::vector<StatementTable> tables() {
    lines_ = group_text_lines(items_);
    return find_table_blocks(lines_);
  }

 private:
  std::vector<TextItem> items_;
  std::vector<TextLine> lines_;
};

Page& headed(Page& p) {
  p.words(700, kDateX, "Date").words(700, kDescX, "Description").words(700, 340, "Debit").words(700, 490, "Balance");
  return p.words(680, kDescX, "Balance brought forward").figure(680, kBalanceR, "900.00");
}

std::vector<std::string> texts(const TableRow& row) {
  std::vector<std::string> out;
  for (const auto& c : row.cells) out.emplace_back(c.token.text);
  return out;
}

TEST(Bands, EachRowTakesTheLinesNearerItsDatedLine) {
  Page p;
  headed(p);
  // One line above and one below each dated line, 10 apart inside a band
  // and 22 from one band to the next.
  p.words(658, kDescX, "CARD PAYMENT").dated(648, "02/01", "10.00", "890.00").words(638, kDescX, "GROCER");
  p.words(616, kDescX, "DIRECT DEBIT").dated(606, "03/01", "20.00", "870.00").words(596, kDescX, "POWER CO");
  p.words(574, kDescX, "CASH").dated(564, "04/01", "30.00", "840.00", "ATM 12").words(554, kDescX, "HIGH ST");
  const auto tables = p.tables();
  ASSERT_EQ(tables.size(), 1u);
  const auto& rows = tables[0].rows;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(texts(rows[1]), (std::vector<std::string>{"CARD PAYMENT", "02/01", "GROCER"}));
  EXPECT_EQ(texts(rows[2]), (std::vector<std::string>{"DIRECT DEBIT", "03/01", "POWER CO"}));
  EXPECT_EQ(texts(rows[3]), (std::vector<std::string>{"CASH", "04/01", "ATM 12", "HIGH ST"}));
  // The first line runs to the end of the dated line.
  EXPECT_EQ(rows[3].first_line_cells, 3u);
}

TEST(Bands, LinesNoGapPartsAreNeitherRowsButStayInTheTable) {
  Page p;
  headed(p);
  p.words(658, kDescX, "CARD PAYMENT").dated(648, "02/01", "10.00", "890.00").words(638, kDescX, "GROCER");
  p.words(616, kDescX, "DIRECT DEBIT").dated(606, "03/01", "20.00", "870.00");
  // Evenly spaced between two dated lines: either row's, or shared.
  p.words(596, kDescX, "POWER CO").words(586, kDescX, "STANDING ORDER");
  p.dated(576, "04/01", "30.00", "840.00").words(566, kDescX, "RENT");
  p.words(544, kDescX, "CASH").dated(534, "05/01", "40.00", "800.00").words(524, kDescX, "HIGH ST");
  const auto tables = p.tables();
  ASSERT_EQ(tables.size(), 1u);
  const auto& t = tables[0];
  ASSERT_EQ(t.rows.size(), 5u);
  EXPECT_EQ(texts(t.rows[2]), (std::vector<std::string>{"DIRECT DEBIT", "03/01"}));
  EXPECT_EQ(texts(t.rows[3]), (std::vector<std::string>{"04/01", "RENT"}));
  EXPECT_EQ(texts(t.rows[4]), (std::vector<std::string>{"CASH", "05/01", "HIGH ST"}));
  // Lines 7 and 8 of the page (POWER CO, STANDING ORDER) are the table's, in no row.
  EXPECT_TRUE(std::binary_search(t.lines.begin(), t.lines.end(), size_t{7}));
  EXPECT_TRUE(std::binary_search(t.lines.begin(), t.lines.end(), size_t{8}));
}

TEST(Bands, OneLineNearerTheNextDatedLineLeavesAPlainTablePlain) {
  Page p;
  headed(p);
  // Continuation lines under their dated lines; one note set closer to the
  // dated line after it than to its own.
  p.dated(660, "02/01", "10.00", "890.00", "CARD PAYMENT").words(650, kDescX, "GROCER");
  p.dated(636, "03/01", "20.00", "870.00", "DIRECT DEBIT").words(626, kDescX, "POWER CO");
  p.dated(612, "04/01", "30.00", "840.00", "STANDING ORDER").words(602, kDescX, "RENT");
  p.words(584, kDescX, "NOTE").dated(578, "05/01", "40.00", "800.00", "CASH");
  const auto tables = p.tables();
  ASSERT_EQ(tables.size(), 1u);
  const auto& rows = tables[0].rows;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(texts(rows[1]), (std::vector<std::string>{"02/01", "CARD PAYMENT", "GROCER"}));
  EXPECT_EQ(texts(rows[3]), (std::vector<std::string>{"04/01", "STANDING ORDER", "RENT", "NOTE"}));
  EXPECT_EQ(texts(rows[4]), (std::vector<std::string>{"05/01", "CASH"}));
}

}  // namespace
}  // namespace quill
