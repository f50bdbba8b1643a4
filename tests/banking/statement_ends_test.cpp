// What a statement prints of its two ends, read from where it prints them:
// a summary's labels printed over its figures, a closing balance line dated
// the period's end, and a closing line printed with its sign under balances
// printed bare.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "banking/check.h"
#include "banking/period.h"
#include "banking/table.h"
#include "statement_builder.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::kDateX;
using testing::StatementBuilder;

// Labels in four languages: the reading of their places knows no language,
// the labels are the vocabulary's.
struct Labels {
  const char* opening;
  const char* closing;
};
constexpr Labels kLabels[] = {
    {"Saldo Awal", "Saldo Akhir"}, {"Baki Awal", "Baki Akhir"}, {"Alter Saldo", "Neuer Saldo"}, {"Opening", "Closing"}};

// A summary box whose labels stand at their columns' left edges and whose
// figures, on the line below, end at their right ones: no label overlaps
// its figure. Then a table that runs from 1,240.50 to 1,195.40.
StatementBuilder summary_under_labels(const Labels& l, const std::string& opening, const std::string& closing) {
  StatementBuilder b;
  b.page().text(kDateX, l.opening).text(200, l.closing).next_line();
  b.figure(170, opening).figure(320, closing).next_line().next_line();
  b.heading();
  b.row("04/03/2024", "GROCER MARKET", "45.10", "", "1,195.40");
  b.row("09/03/2024", "CITY PARKING", "12.00", "", "1,183.40");
  b.row("13/03/2024", "INTEREST", "", "12.00", "1,195.40");
  return b;
}

std::vector<FigureLabel> labels_of(const StatementBuilder& b) {
  return lay_out_statement(b.items()).outside.printed_labels;
}

TEST(SummaryLabelsOverFigures, EachFigureIsNamedByTheLabelOfItsColumn) {
  for (const Labels& l : kLabels) {
    const StatementBuilder b = summary_under_labels(l, "1,240.50", "1,195.40");
    EXPECT_EQ(labels_of(b), (std::vector<FigureLabel>{FigureLabel::Opening, FigureLabel::Closing})) << l.opening;
    const StatementVerdict v = read_statement(b.items());
    ASSERT_TRUE(std::holds_alternative<Proven>(v)) << l.opening << ": " << testing::verdict_name(v);
    EXPECT_EQ(std::get<Proven>(v).reading.opening_balance, 124050) << l.opening;
    // Named, the closing must be the one the rows reach.
    EXPECT_FALSE(testing::kept(read_statement(summary_under_labels(l, "1,240.50", "1,196.40").items()))) << l.opening;
  }
}

TEST(SummaryLabelsOverFigures, FiguresOutOfTheirColumnsAreNamedByNone) {
  const std::vector<FigureLabel> none = {FigureLabel::None, FigureLabel::None};
  const std::vector<FigureLabel> three_none = {FigureLabel::None, FigureLabel::None, FigureLabel::None};
  struct Case {
    const char* what;
    std::vector<std::pair<float, const char*>> figures;  // right edge, text
    std::vector<FigureLabel> labels;
  };
  const Case cases[] = {
      {"both figures in the first label's column", {{150, "1,240.50"}, {195, "1,195.40"}}, none},
      {"three figures under two labels", {{150, "1,240.50"}, {320, "1,195.40"}, {420, "10.00"}}, three_none},
  };
  for (const Case& c : cases) {
    StatementBuilder b;
    b.page().text(kDateX, "Saldo Awal").text(200, "Saldo Akhir").next_line();
    for (const auto& [right, text] : c.figures) b.figure(right, text);
    b.next_line().next_line().heading();
    b.row("04/03/2024", "GROCER MARKET", "45.10", "", "1,195.40");
    EXPECT_EQ(labels_of(b), c.labels) << c.what;
  }
  // A sentence above the figures is no row of labels.
  StatementBuilder sentence;
  sentence.page().text(kDateX, "Thank you for banking with us.").text(200, "Saldo Akhir").next_line();
  sentence.figure(170, "1,240.50").figure(320, "1,195.40").next_line().next_line().heading();
  sentence.row("04/03/2024", "GROCER MARKET", "45.10", "", "1,195.40");
  EXPECT_EQ(labels_of(sentence), none);
}

}  // namespace
}  // namespace quill
