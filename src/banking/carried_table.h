// A table the page break cut: the rows printed at the top of a page that go
// on from the table of the page before, printing nothing but their dates and
// figures (charges taken on the period's last day, whose descriptions the
// bank leaves out). Such a run shows no description column of its own, and
// rows of figures alone are otherwise no transactions (a summary's dated line
// of figures, a list of days and their balances); they are the table's where
// they stand in its columns: their dates in its date column, and each line
// an amount and the balance it leads to, every figure in one of its money
// columns. The walk then checks them as it checks every row, from the
// balance the page before reached.
//
// What it decides: whether a run goes on from the table before, and so
// which column its descriptions would stand in.
// What it never decides: any row's reading; the columns of a run that shows
// its own words.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "banking/grid.h"

namespace quill {

// The description column of `before`, the statement's last table before the
// run, where the run's dated lines from `first_dated` up to `window_end`
// (positions in `run`) print no word, only their date in its date column
// (at `date_x`) and at least two figures, each in one of its money columns,
// and `before` ended on an earlier page. Nothing otherwise, or where
// `before` is null.
std::optional<float> description_carried_over(const std::vector<TextLine>& lines, const std::vector<size_t>& run,
                                              size_t first_dated, size_t window_end, float date_x,
                                              const StatementTable* before);

}  // namespace quill
