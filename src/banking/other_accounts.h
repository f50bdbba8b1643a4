// Boxes and tables of other products: a statement may sum up, beside its own account,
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
// A statement may also print, after its account's rows, the tables of the
// holder's other products (a mortgage's instalments, the insured capitals)
// or the rows still to come after its period, or rows not yet booked (a
// card's pending purchases), each under a title that names it in the
// vocabulary's words alone (Term::OtherContract, Term::Scheduled,
// Term::Pending).
// Their figures stand where the account's balance stands, and walked as the
// account's they would be balances moving without an amount. A table is
// set apart only under such a title printed above its headings, with no
// figure between, or right after a table so set apart with no line of
// words between: a title names the tables of its section and no other.
//
// What it decides: which tables belong to other products, and which figures outside the tables are another account's
// opening, closing and money in and out, named so no more. What it never decides: the verdict.
//
// Thread safety: pure functions.
#pragma once

#include <vector>

#include "banking/grid.h"
#include "banking/table.h"

namespace quill {

// Renames, in `read`, the opening and closing of every box of another
// account (see above) as figures of no told kind, and its figures between
// them as totals of no way.
// REQUIRES: the tables of `read` have been walked (its sections are final).
void set_apart_other_accounts(StatementTables& read);

// Takes out of `tables` those of other products, of rows still to come and
// of rows not yet booked (see above), and answers them, in their order.
std::vector<StatementTable> set_apart_other_products(const std::vector<TextLine>& lines,
                                                     std::vector<StatementTable>& tables);

}  // namespace quill
