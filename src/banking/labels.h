// Figure labels: what the words printed before a figure outside the tables
// call it (an opening, a closing, a balance of no told kind, something else),
// and the lines outside the tables with the money printed on them.
//
// What it decides: a figure's label from its words alone, as whole words of
// the languages it knows.
// What it never decides: whether a labelled figure is the statement's
// balance (the pair test, meaning.h, and the verdict, verdict.h, weigh the
// labels against the rows).
//
// Thread safety: pure functions.
#pragma once

#include <string_view>
#include <vector>

#include "banking/grid.h"
#include "banking/table.h"

namespace quill {

// The label of the words `text` (lower-cased or not) printed before a figure.
FigureLabel figure_label(std::string_view text);
// Whether those words carry a balance from page to page (brought or carried
// forward) rather than name the statement's own opening or closing.
bool carries_forward(std::string_view text);

// Whether the words `text` name nothing but money gone one way: a total of
// money in or out ("Deposits and additions", "Total checks paid").
ColumnHead way_named(std::string_view text);
// Whether the words `text` name nothing but the payments made to a card
// ("Payment received", "Total pagamento recebido").
bool names_a_card_payment(std::string_view text);

// Whether the words `text` name nothing but a total of fees ("Total fees",
// "Gebühren gesamt", "Total comisiones").
bool names_a_fee_total(std::string_view text);

// Whether a heading names another product than the account (a pot, a
// rewards scheme, a savings space).
bool names_another_product(std::string_view text);

// The text of every line outside the tables, and the money printed there (a
// summary box's opening balance, say) with its label, into `out`; the
// figures right under a heading that names another product are left out.
// A figure's label is the words before it on its line, else the heading over
// it (in a row of headings over a row of as many figures, the heading of the
// column it stands in), else a balance's label alone on the line above; a balance of no told
// kind printed once before the tables and once after them is their opening
// and closing.
void read_lines_outside_tables(const std::vector<TextLine>& lines, const std::vector<StatementTable>& tables,
                               StatementTables& out);

}  // namespace quill
