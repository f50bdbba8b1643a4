// Figures the reader could not read: a run printed where a table's amounts
// stand, on a row's dated line, that would be a figure but for the spaces a
// text layer set among its digits ("2 5 5 .0 0 Cr", each character drawn on
// its own). The row's amount is then unknown, and no pair of balances its
// table's other rows reach can stand for the statement.
//
// What it decides: nothing of the verdict; it finds the first such run, for
// the refusal of a statement without a running balance to name it
// (pair_verdict.h).
// What it never decides: what the run's figure is. Spaced digits are never
// joined into a figure: where they stand a figure may have been cut, and
// nothing on the page says which of its spaces part two figures.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "banking/grid.h"

namespace quill {

struct UnreadFigure {
  uint32_t page = 0;
  std::string date;         // the row's date, as printed
  std::string description;  // the row's words on its dated line
  std::string printed;      // the run, as the text layer gives it
};

// The first dated line, in print order, that prints such a run right of
// the descriptions of a table on its page, where that table's amounts stand,
// and no figure read there: the row whose amount is unknown.
std::optional<UnreadFigure> first_unread_figure(const std::vector<TextLine>& lines,
                                                const std::vector<StatementTable>& tables);

// The refusal naming it: "On page 1, the row of 18/04/2021 “CASHBACK
// CREDIT” prints “2 5 5 .0 0 Cr” where its amounts stand, …".
std::string unread_figure_text(const UnreadFigure& unread);

}  // namespace quill
