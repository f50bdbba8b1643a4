// A card's payment printed only in its summary: an invoice that lists the
// purchases of the period among its rows, and the payment made to it only
// as a line of the summary box ("Total of the previous invoice 2.935,53",
// "Payment made on 07/12/2023 - 2.935,53", "Total of this invoice
// 3.620,02").
//
// Such a line is a row of the statement where it is a dated, labelled line
// of its own: outside the tables, a label naming nothing but a payment made
// to a card (and the words that join it to its date), one date, one figure,
// nothing else. Its row is dated as printed and goes the other way from the
// purchases, as a payment among the rows would (mark_card_payments). Nothing
// here decides that the row belongs: the pair test does, taking it with the
// other rows from the previous invoice's total to this one's, and a
// statement whose rows print the payment already takes none from its
// summary.
//
// Thread safety: pure functions.
#pragma once

#include <vector>

#include "banking/grid.h"
#include "banking/table.h"

namespace quill {

// The payments the lines of `lines` outside `tables` print as dated lines
// of their own, each as a row marked a credit.
std::vector<PlainRow> payments_in_summary(const std::vector<TextLine>& lines,
                                          const std::vector<StatementTable>& tables);

// Adds `payments` before the rows of `read` where the statement is a card's
// (its summary in a card's own words) and no row of its tables is a payment
// made to the card.
void take_payments_in_summary(const std::vector<PlainRow>& payments, StatementTables& read);

}  // namespace quill
