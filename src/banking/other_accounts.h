// Boxes of other accounts: a statement may sum up, beside its own account,
// another account of the same holder whose rows it does not print (a
// savings account under the current account's rows: its own opening, what
// came in and went out, its own closing). Such a box names an opening and a
// closing too, and read as the statement's own it would make the file look
// like two statements, or like one whose closing the rows do not reach.
//
// A box is told apart only by its arithmetic and the rows': the statement
// names its own opening and closing, and its rows lead from the one to the
// other; the box's opening, its figures between and its closing lead from
// the one to the other by themselves; and none of the box's ends is a
// balance the rows reach. Anything less (a box whose figures do not add up,
// a statement whose own ends the rows do not reach) leaves every figure as
// its words name it, and the verdict refuses as it would.
//
// What it decides: which figures outside the tables are another account's
// opening, closing and money in and out, named so no more. What it never decides: the verdict.
//
// Thread safety: pure functions.
#pragma once

#include "banking/table.h"

namespace quill {

// Renames, in `read`, the opening and closing of every box of another
// account (see above) as figures of no told kind, and its figures between
// them as totals of no way.
// REQUIRES: the tables of `read` have been walked (its sections are final).
void set_apart_other_accounts(StatementTables& read);

}  // namespace quill
