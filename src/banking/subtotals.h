// Totals printed right under the rows they sum up: a card's statement closes
// each card's rows with that card's total ("Total for card ending 8038",
// "Lançamentos no cartão (final 8038)"), a section's rows with the section's
// ("Total purchases"). Such a line is no row, and its figure checks the rows
// above it, back to the last such line: a row's amount changed, or a row
// removed, moves the sum off the figure the page prints.
//
// A line is read as such a total only where it stands right under a table's
// last row, prints no date, ends in the one figure of its line standing in
// the table's money column, and its words name a total or a card and no
// balance (an opening, a closing, what is available or the minimum due are
// figures of their own, checked where they are named). Its figure must be
// what the rows since the last such total come to, that total with them (a
// section's total with a charge on it), or what every row so far comes to
// (a statement's total under its one table). What the rows come to is
// the one figure the total's print grounds: printed with its sign or a
// marker, the rows' sum sign for sign; printed bare under words of one way
// ("Total purchases"), the rows' figures added whole, all of them printed
// the same way; printed bare under words of no way, the rows' sum without
// its sign. A total that could only be met by another of them is not. A table
// whose rows could not each be read as one figure leaves the totals under
// it unchecked until the next.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "banking/grid.h"

namespace quill {

struct SubtotalMissed {
  uint32_t page = 0;
  int64_t printed = 0;
  int64_t reached = 0;  // what the rows since the last total come to
};

// The words of a line that prints words and then one figure, its last
// token, and no other figure or date among them (each word followed by a
// space); nothing for any other line. A total's line is one, and so is a
// charge's printed between two totals (totalled_charges.h).
std::optional<std::string> words_before_figure(const TextLine& line);

// The first total under a table's rows that they do not come to; nothing
// where every one is reached.
std::optional<SubtotalMissed> subtotal_not_reached(const std::vector<TextLine>& lines,
                                                   const std::vector<StatementTable>& tables);

// "On page 2, a total printed under its rows is 1,901.24, but the rows above
// it come to 1,901.23."
std::string subtotal_missed_text(const SubtotalMissed& missed);

}  // namespace quill
