// Blocks of the statement's own facts laid out like a table, and the words
// that name a column of fees and a total of fees, in every language the
// reader knows.
#include "banking/fact_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking/grid.h"
#include "banking/labels.h"
#include "banking/vocabulary.h"
#include "statement_builder.h"

namespace quill {
namespace {

using testing::StatementBuilder;

// Two lines, each a label at 50, a date at 125, a label at 200 and a figure
// ending at 380, then a table of transactions: what the grid laid out, and
// what is left of it once the blocks of facts are dropped.
struct Laid {
  size_t tables = 0;
  size_t kept = 0;
};
Laid lay_out(const std::vector<std::vector<std::string>>& block) {
  StatementBuilder b;
  b.page();
  for (const auto& line : block)
    b.text(50, line[0]).text(125, line[1]).text(200, line[2]).figure(380, line[3]).next_line();
  b.next_line().heading();
  b.row("02/03/2024", "Coffee", "50.00", "", "950.00");
  b.row("03/03/2024", "Salary", "", "100.00", "1,050.00");
  const std::vector<TextLine> lines = group_text_lines(b.items());
  std::vector<StatementTable> tables = find_table_blocks(lines);
  Laid out{tables.size(), 0};
  drop_fact_blocks(tables);
  out.kept = tables.size();
  return out;
}

TEST(FactBlocks, ABlockIsNoTableOnlyWhereEveryLineLabelsItsDate) {
  struct Case {
    std::vector<std::vector<std::string>> block;
    bool dropped;
  };
  const std::vector<Case> cases = {
      {{{"From Date:", "01/03/2024", "Opening Balance:", "1,000.00"},
        {"To Date:", "31/03/2024", "Closing Balance:", "1,050.00"},
        {"Print Date:", "31/03/2024", "Available Balance:", "1,020.00"}},
       true},
      {{{"Datum von:", "01.03.2024", "Alter Saldo:", "1.000,00"},
        {"Datum bis:", "31.03.2024", "Neuer Saldo:", "1.050,00"}},
       true},
      {{{"Fecha desde:", "01/03/2024", "Saldo anterior:", "1.000,00"},
        {"Fecha hasta:", "31/03/2024", "Saldo final:", "1.050,00"}},
       true},
      // A reference before the date: a transaction's line.
      {{{"From Date:", "01/03/2024", "Opening Balance:", "1,000.00"},
        {"REF 7001", "02/03/2024", "Card purchase", "50.00"}},
       false},
      // A payee's words after the date, though a date's label before it.
      {{{"From Date:", "01/03/2024", "Opening Balance:", "1,000.00"},
        {"To Date:", "02/03/2024", "Transfer to Jane Smith", "50.00"}},
       false},
  };
  for (const Case& c : cases) {
    const Laid laid = lay_out(c.block);
    EXPECT_EQ(laid.tables, 2u) << c.block[1][0] << " " << c.block[1][2];
    EXPECT_EQ(laid.kept, c.dropped ? 1u : 2u) << c.block[1][0] << " " << c.block[1][2];
  }
}

TEST(FeeWords, EveryLanguageNamesAColumnOfFees) {
  for (const char* heading : {"Fee*", "Fees", "Charges", "Geb\u00fchr", "Entgelte", "Frais", "Comisi\u00f3n", "Tarifa",
                              "Taxa", "Commissione", "Kosten", "Caj", "Biaya", "Fooi"})
    EXPECT_TRUE(names(heading, Term::Fee)) << heading;
  for (const char* heading : {"Balance", "Money Out", "Category", "Saldo"})
    EXPECT_FALSE(names(heading, Term::Fee)) << heading;
}

TEST(FeeWords, ATotalOfFeesIsNamedByNothingElse) {
  for (const char* label : {"Total Fees", "Total charges", "Geb\u00fchren gesamt", "Total comisiones", "Total frais"})
    EXPECT_TRUE(names_a_fee_total(label)) << label;
  for (const char* label : {"Total", "Fees", "Total money out", "Total fees and interest", "Fee Summary",
                            "Total Fees and Charges for Card 5521"})
    EXPECT_FALSE(names_a_fee_total(label)) << label;
}

}  // namespace
}  // namespace quill
