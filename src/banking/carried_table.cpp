// A table the page break cut; see carried_table.h.
#include "banking/carried_table.h"

#include "banking/grid_runs.h"

namespace quill {

std::optional<float> description_carried_over(const std::vector<TextLine>& lines, const std::vector<size_t>& run,
                                              size_t first_dated, size_t window_end, float date_x,
                                              const StatementTable* before) {
  if (!before || !before->date_column || !before->description_column || before->money_columns.size() < 2 ||
      before->lines.empty() || first_dated >= window_end)
    return std::nullopt;
  if (!within_column(before->columns[*before->date_column], date_x)) return std::nullopt;
  if (lines[run[first_dated]].page <= lines[before->lines.back()].page) return std::nullopt;
  bool any = false;
  for (size_t p = first_dated; p < window_end; ++p) {
    const TextLine& line = lines[run[p]];
    if (!is_dated(line, date_x)) continue;
    size_t figures = 0;
    for (const auto& t : line.tokens) {
      if (is_date(t.shape) && within_column(t.left, date_x)) continue;
      if (!is_money(t.shape) || !at_money_column(t.right, before->money_columns)) return std::nullopt;
      ++figures;
    }
    // An amount and the balance it leads to: a line of one figure is a
    // day's balance, which no row moves.
    if (figures < 2) return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  return before->columns[*before->description_column];
}

}  // namespace quill
