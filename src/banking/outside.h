// Balances outside the tables: a money figure printed where the running
// tables print their balance but outside any laid-out table, that is none of
// the balances the walk reached, is a balance the proof could not account for
// (a row the reader did not lay out, say); so is money standing there in a
// table that was not read with a balance column. A figure in a column under
// a heading that names fees ("Fee Charged", a box of what each kind of
// transaction cost) is no balance.
//
// The same look over the lines gathers what they print that says the
// reading is not all of the statement (whole.h), and the first row whose
// amount could not be read (unread_figures.h).
//
// What it decides: a BalanceOutsideTable problem per such line or table.
// What it never decides: the verdict (verdict.h tells such a statement as not
// understood: a row may be missing, not a figure wrong).
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "banking/grid.h"
#include "banking/table.h"

namespace quill {

// Where a laid-out table printed its balance column.
struct BalanceColumnNote {
  std::vector<size_t> lines;
  float balance_position;
  bool running = false;  // a balance column beside amounts
};

// `notes` stand beside `tables`, none for a rejected table; the problems go
// into `out`, whose tables and sections the walk has filled.
// REQUIRES: `said` is read_whole_lines(lines, tables) (whole.h).
void check_balances_outside_tables(const std::vector<TextLine>& lines, const WholeLines& said,
                                   const std::vector<StatementTable>& tables,
                                   const std::vector<std::optional<BalanceColumnNote>>& notes, StatementTables& out);

}  // namespace quill
