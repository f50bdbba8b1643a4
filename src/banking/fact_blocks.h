// Blocks of the statement's own facts laid out like a table: a summary that
// prints, line under line, a date and a figure each under words that name
// them ("From Date: 01/10/2025   Opening Balance: R2 101.35", "To Date:
// 13/01/2026   Closing Balance: R1 177.79"). The grid sees dated lines with
// a figure at one right edge and lays them out as a table; walked, its
// opening and closing would be balances that move with no amount, and its
// figures where the rows print their balance would look like rows left out.
//
// A transaction's line never names its own date: its date opens the line or
// stands in a column of dates. A block is the statement's facts only where
// every one of its lines prints, before its date, words that are nothing but
// a label of a date in the vocabulary ("From Date:", "Datum bis:", "Fecha
// desde:"), and a label names what each of its figures is. Its lines are
// then read as the lines outside the tables are: the period's ends, the
// opening and closing as their labels name them.
//
// What it decides: which tables are such blocks. What it never decides:
// what their figures are (labels.h reads them as any line outside the
// tables) or the verdict.
//
// Thread safety: pure functions.
#pragma once

#include <vector>

#include "banking/grid.h"

namespace quill {

// Takes out of `tables` the blocks of the statement's own facts (see above).
void drop_fact_blocks(std::vector<StatementTable>& tables);

}  // namespace quill
