// Words printed apart after a row's amount that say which way it went: a
// column of markers of its own between the amounts and the balance
// ("Debit/Credit" over "DR" and "CR"), too far right of each figure to be
// its own marker (take_trailing_marks, grid.cpp), so the figure stays bare
// and the word a word of the row. Where every row goes one way, the balance's
// moves read as money in to an account in credit as well as charges to one
// owed; the word says which, whichever way the balance is read.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <optional>

#include "banking/grid.h"

namespace quill {

// The way the one marker word printed after `row`'s amount in money column
// `column`, before the next money column to its right, says that amount
// went: true for a credit's marker ("CR", "Kt"), false for a debit's ("DR",
// "Dt"). Nothing where no such word stands there, or words of both ways do.
std::optional<bool> way_word_after(const TableRow& row, const StatementTable& table, size_t column);

}  // namespace quill
