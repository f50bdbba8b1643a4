// Charges printed without a date between two totals; see totalled_charges.h.
#include "banking/totalled_charges.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "banking/shapes.h"
#include "banking/statement.h"
#include "banking/subtotals.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

// A line of words and one figure after them, its last token, and no date.
struct FigureLine {
  int64_t cents = 0;
  float right = 0;
  bool total = false;  // its words name a total
};

// words_before_figure decides whether the line qualifies; once it gives words, the last token is
// read as the figure, so its shape yields the cents and its right edge the place later matched to
// a money column.
std::optional<FigureLine> figure_line(const TextLine& line) {
  const std::optional<std::string> words = words_before_figure(line);
  if (!words) return std::nullopt;
  return FigureLine{money_cents(line.tokens.back().shape), line.tokens.back().right, names(*words, Term::Total)};
}

// Nothing is returned at the first condition that fails, and `table` itself is only read, so a
// refusal leaves the caller's tables as they were.
std::optional<StatementTable> take_under(const std::vector<TextLine>& lines, const StatementTable& table) {
  if (table.lines.empty() || table.rows.empty() || !table.description_column) return std::nullopt;
  const size_t last = table.lines.back();
  const uint32_t page = lines[last].page;
  auto on_page = [&](size_t li) { return li < lines.size() && lines[li].page == page; };
  if (!on_page(last + 1)) return std::nullopt;
  const std::optional<FigureLine> first = figure_line(lines[last + 1]);
  if (!first || !first->total) return std::nullopt;
  // The count of money columns stands for "none found"; where tolerances overlap, the last
  // matching column wins.
  size_t column = table.money_columns.size();
  for (size_t m = 0; m < table.money_columns.size(); ++m)
    if (within_column(first->right, table.money_columns[m])) column = m;
  if (column == table.money_columns.size()) return std::nullopt;
  int64_t rows = 0;
  for (const auto& row : table.rows) {
    // An amount in another money column refuses the whole table, since the total under this column
    // could not account for it.
    for (size_t m = 0; m < row.amounts.size(); ++m)
      if (row.amounts[m] && m != column) return std::nullopt;
    if (row.amounts[column] && !add_cents(rows, row.amounts[column]->cents, rows)) return std::nullopt;
  }
  if (rows != first->cents) return std::nullopt;
  // With a first total of 100.00 and charges of 2.00 and 0.50, `reached` goes 10000, 10200, 10250,
  // so the second total must print 102.50.
  int64_t reached = first->cents;
  size_t li = last + 2;
  for (; on_page(li); ++li) {
    const std::optional<FigureLine> next = figure_line(lines[li]);
    if (!next || !within_column(next->right, table.money_columns[column])) return std::nullopt;
    if (next->total) break;
    if (!add_cents(reached, next->cents, reached)) return std::nullopt;
  }
  // on_page(li) holds here only if the loop broke on a total, so figure_line has a value to
  // dereference. Two totals with no charge between them give nothing.
  if (!on_page(li) || li == last + 2 || figure_line(lines[li])->cents != reached) return std::nullopt;
  // The charges are a table of their own under the section's columns: a
  // date printed over the section's rows dates none of them.
  StatementTable charges;
  charges.page = page;
  charges.date_column = table.date_column;
  charges.description_column = table.description_column;
  charges.columns = table.columns;
  charges.money_columns = table.money_columns;
  for (size_t charge = last + 2; charge < li; ++charge) {
    const TextLine& line = lines[charge];
    TableRow row;
    row.page = page;
    row.amounts.resize(table.money_columns.size());
    // Stops before the last token, which is the figure; every token ahead of it goes under the
    // description column.
    for (size_t i = 0; i + 1 < line.tokens.size(); ++i)
      row.cells.push_back({*table.description_column, line.tokens[i]});
    const Token& figure = line.tokens.back();
    row.amounts[column] = AmountCell{money_cents(figure.shape), figure.text, figure.mark};
    row.first_line_cells = row.cells.size();
    charges.rows.push_back(std::move(row));
    // Only the charges' own lines are listed, in step with `rows`; neither total is claimed.
    charges.lines.push_back(charge);
  }
  return charges;
}

}  // namespace

void take_charges_between_totals(const std::vector<TextLine>& lines, std::vector<StatementTable>& tables) {
  std::vector<StatementTable> out;
  out.reserve(tables.size());
  for (auto& table : tables) {
    std::optional<StatementTable> charges = take_under(lines, table);
    // The table is moved only after take_under has read it, and its charges follow it directly.
    // They go to `out`, so they are not searched for charges in turn.
    out.push_back(std::move(table));
    if (charges) out.push_back(std::move(*charges));
  }
  tables = std::move(out);
}

}  // namespace quill
