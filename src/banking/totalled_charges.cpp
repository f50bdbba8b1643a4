// Charges printed without a date between two totals; see totalled_charges.h.
#include "banking/totalled_charges.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "banking/shapes.h"
#include "banking/statement.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

// A line of words and one figure after them, its last token, and no date.
struct FigureLine {
  int64_t cents = 0;
  float right = 0;
  bool total = false;  // its words name a total
};

std::optional<FigureLine> figure_line(const TextLine& line) {
  if (line.tokens.size() < 2 || !is_money(line.tokens.back().shape)) return std::nullopt;
  std::string words;
  for (size_t i = 0; i + 1 < line.tokens.size(); ++i) {
    const Token& t = line.tokens[i];
    if (is_money(t.shape) || is_date(t.shape)) return std::nullopt;
    words.append(t.text).push_back(' ');
  }
  return FigureLine{money_cents(line.tokens.back().shape), line.tokens.back().right, names(words, Term::Total)};
}

void take_under(const std::vector<TextLine>& lines, StatementTable& table) {
  if (table.lines.empty() || table.rows.empty() || !table.description_column) return;
  const size_t last = table.lines.back();
  const uint32_t page = lines[last].page;
  auto on_page = [&](size_t li) { return li < lines.size() && lines[li].page == page; };
  if (!on_page(last + 1)) return;
  const std::optional<FigureLine> first = figure_line(lines[last + 1]);
  if (!first || !first->total) return;
  size_t column = table.money_columns.size();
  for (size_t m = 0; m < table.money_columns.size(); ++m)
    if (within_column(first->right, table.money_columns[m])) column = m;
  if (column == table.money_columns.size()) return;
  int64_t rows = 0;
  for (const auto& row : table.rows) {
    for (size_t m = 0; m < row.amounts.size(); ++m)
      if (row.amounts[m] && m != column) return;
    if (row.amounts[column] && !add_cents(rows, row.amounts[column]->cents, rows)) return;
  }
  if (rows != first->cents) return;
  int64_t reached = first->cents;
  size_t li = last + 2;
  for (; on_page(li); ++li) {
    const std::optional<FigureLine> next = figure_line(lines[li]);
    if (!next || !within_column(next->right, table.money_columns[column])) return;
    if (next->total) break;
    if (!add_cents(reached, next->cents, reached)) return;
  }
  if (!on_page(li) || li == last + 2 || figure_line(lines[li])->cents != reached) return;
  for (size_t charge = last + 2; charge < li; ++charge) {
    const TextLine& line = lines[charge];
    TableRow row;
    row.page = page;
    row.amounts.resize(table.money_columns.size());
    for (size_t i = 0; i + 1 < line.tokens.size(); ++i)
      row.cells.push_back({*table.description_column, line.tokens[i]});
    const Token& figure = line.tokens.back();
    row.amounts[column] = AmountCell{money_cents(figure.shape), figure.text, figure.mark};
    row.first_line_cells = row.cells.size();
    table.rows.push_back(std::move(row));
    table.lines.push_back(charge);
  }
}

}  // namespace

void take_charges_between_totals(const std::vector<TextLine>& lines, std::vector<StatementTable>& tables) {
  for (auto& table : tables) take_under(lines, table);
}

}  // namespace quill
