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

// A table that closes on a line dated the period's end, after `rows`.
StatementBuilder closing_on(const std::vector<std::array<const char*, 4>>& rows, const char* date, const char* words,
                            const char* closing) {
  StatementBuilder b;
  b.page().heading();
  b.row("01/01/2026", "Balance brought forward", "", "", "1,000.00");
  for (const auto& [d, what, out, balance] : rows) b.row(d, what, out, "", balance);
  b.row(date, words, "", "", closing);
  return b;
}

TEST(ClosingLineDate, TheDatedClosingLineGivesTheStatementItsDate) {
  // Each row's day and month read both ways; its year and the closing
  // line's day above 12 settle them.
  const std::vector<std::array<const char*, 4>> fifths = {{"05/01/2026", "RENT", "100.00", "900.00"},
                                                          {"05/02/2026", "RENT", "100.00", "800.00"},
                                                          {"05/03/2026", "RENT", "100.00", "700.00"}};
  struct Case {
    const char* what;
    StatementBuilder b;
    std::optional<std::string> date;
  };
  const Case cases[] = {
      {"a closing line", closing_on(fifths, "31/03/2026", "Closing balance", "700.00"), "2026-03-31"},
      {"German", closing_on(fifths, "31/03/2026", "Neuer Saldo", "700.00"), "2026-03-31"},
      // A page's balance carried forward is no end of the period.
      {"carried forward", closing_on(fifths, "31/03/2026", "Balance carried forward", "700.00"), std::nullopt},
      // The day before a row's is no day the statement ends.
      {"a closing dated before a row", closing_on(fifths, "28/02/2026", "Closing balance", "700.00"), std::nullopt},
  };
  for (const Case& c : cases) {
    const StatementVerdict v = read_statement(c.b.items());
    ASSERT_TRUE(std::holds_alternative<Proven>(v)) << c.what << ": " << testing::verdict_name(v);
    EXPECT_EQ(std::get<Proven>(v).reading.doc_date, c.date) << c.what;
  }
}

TEST(ClosingLineDate, DatesTheStatementAsAPrintedEndWould) {
  auto rows = [](std::vector<const char*> dates) {
    std::vector<RowToDate> out;
    for (const char* d : dates) out.push_back(RowToDate{"row", std::string(d), 100, Direction::Out});
    return out;
  };
  struct Case {
    const char* what;
    std::vector<const char*> rows;
    std::vector<std::string> lines;
    const char* closing;
    std::optional<std::string> date;
    std::optional<std::string> first_row;
  };
  const Case cases[] = {
      // Rows without their year take it from the closing's day.
      {"rows without a year", {"20/12", "05/01", "05/03"}, {}, "31/03/2026", "2026-03-31", "2025-12-20"},
      // A closing printed without its year places nothing.
      {"a closing without its year", {"05/01", "05/03"}, {}, "31/03", std::nullopt, std::nullopt},
      // The date the statement names its own is its date.
      {"a statement date",
       {"05/01/2026", "05/03/2026"},
       {"Statement date 02/04/2026"},
       "31/03/2026",
       "2026-04-02",
       "2026-01-05"},
      // A period printed is the period: its end stands.
      {"a period",
       {"05/01", "05/03"},
       {"Statement period 01/01/2026 to 31/03/2026"},
       "31/03/2026",
       "2026-03-31",
       "2026-01-05"},
  };
  for (const Case& c : cases) {
    const DatedRows got = resolve_row_dates(rows(c.rows), c.lines, 0, {}, std::string(c.closing));
    EXPECT_EQ(got.statement_date ? std::optional<std::string>(date_text(*got.statement_date)) : std::nullopt, c.date)
        << c.what;
    EXPECT_EQ(got.rows.front().occurred_on, c.first_row) << c.what;
  }
}

// Overdrawn all month, the balances printed bare beside "Debit" and
// "Credit" (or, not `ways_headed`, two columns headed "Amount" that say
// neither way): 500.00 overdrawn, 50.00 out, 100.00 in, and a closing line.
StatementBuilder overdrawn_bare(const char* closing, const char* last_balance = "450.00", bool ways_headed = true) {
  StatementBuilder b;
  b.page();
  if (ways_headed)
    b.heading();
  else
    b.text(kDateX, "Date")
        .text(testing::kDescX, "Description")
        .text(340, "Amount")
        .text(415, "Amount")
        .text(490, "Balance")
        .next_line();
  b.row("01/03/2024", "Balance brought forward", "", "", "500.00");
  b.row("04/03/2024", "GROCER MARKET", "50.00", "", "550.00");
  b.row("09/03/2024", "SALARY", "", "100.00", last_balance);
  b.row("31/03/2024", "Closing balance", "", "", closing);
  return b;
}

// The debit's marker beside the closing line's figure ("450.00 Dr") says
// what its minus says, and either says it under headings that name no way.
TEST(SignedClosingUnderBareBalances, SettlesWhichSideOfZeroTheyStand) {
  for (const bool ways_headed : {true, false})
    for (const char* closing : {"-450.00", "450.00 Dr", "450.00 DR", "450.00 D"}) {
      const std::string what = std::string(closing) + (ways_headed ? "" : ", headed Amount");
      const StatementVerdict v = read_statement(overdrawn_bare(closing, "450.00", ways_headed).items());
      ASSERT_TRUE(std::holds_alternative<Proven>(v)) << what << ": " << testing::verdict_said(v);
      const StatementReading& r = std::get<Proven>(v).reading;
      EXPECT_EQ(r.opening_balance, -50000) << what;
      EXPECT_EQ(r.closing_balance, -45000) << what;
      EXPECT_EQ(r.total_debits, 5000) << what;
      EXPECT_EQ(r.total_credits, 10000) << what;
      EXPECT_EQ(r.doc_date, "2024-03-31") << what;
    }

  struct Case {
    const char* what;
    StatementBuilder b;
  };
  const Case refused[] = {
      // The closing another figure than the balance before it.
      {"a closing of another figure", overdrawn_bare("-451.00")},
      {"the last balance changed", overdrawn_bare("-450.00", "451.00")},
      {"a marked closing of another figure", overdrawn_bare("451.00 Dr")},
      {"the last balance changed under a marked closing", overdrawn_bare("450.00 Dr", "451.00")},
      // Marked as a credit, the closing stands on the other side of zero
      // from the rows' balances read either way.
      {"the closing marked as a credit", overdrawn_bare("450.00 Cr")},
      // Printed bare too, nothing on the page says which side of zero the
      // balances stand.
      {"the closing bare", overdrawn_bare("450.00")},
  };
  for (const Case& c : refused) EXPECT_FALSE(testing::kept(read_statement(c.b.items()))) << c.what;

  // In credit, the balances falling with money out: a closing line printed
  // below zero is no reading of them either way.
  StatementBuilder credit;
  credit.page().heading();
  credit.row("01/03/2024", "Balance brought forward", "", "", "500.00");
  credit.row("04/03/2024", "GROCER MARKET", "50.00", "", "450.00");
  credit.row("31/03/2024", "Closing balance", "", "", "-450.00");
  EXPECT_FALSE(testing::kept(read_statement(credit.items())));
}

}  // namespace
}  // namespace quill
