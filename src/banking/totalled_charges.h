// Charges printed without a date between two totals under a table: a card's
// section prints its rows, the total they come to ("Total purchases"), then
// a charge on them that has no day of its own (a tax on foreign purchases),
// then the section's total with the charge ("Total with tax"). The charge is
// a row of the section: the second total says so, being the first total and
// the charge together to the cent.
//
// A line is taken so only where all of that is printed: right under a
// table's last row a line of words naming a total with one figure, standing
// in the table's money column, that the table's rows come to; then one or
// more lines of words, none naming a total, each with one figure in that
// column; then a line of words naming a total whose figure is the first
// total and those figures added. A charge so taken is a row with no date:
// its day is not printed, and none is given it (not even the day of the
// rows printed once a day above it). Anything less
// leaves every line where it was: the rows then miss the statement's own
// totals, and the verdict refuses.
//
// Thread safety: pure functions.
#pragma once

#include <vector>

#include "banking/grid.h"

namespace quill {

// Adds to `tables` (laid out from `lines`) every charge printed between two
// totals under one of them, as the rows of a table of their own right after
// it, under its columns.
void take_charges_between_totals(const std::vector<TextLine>& lines, std::vector<StatementTable>& tables);

}  // namespace quill
