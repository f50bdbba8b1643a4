// The column choice: for one table, which money column (if any) is its
// running balance. A column counts as the balance where its figures move, row
// to row, by the amount printed to their left on the same row, or by the
// amounts printed since, summed per column (a balance printed once per day);
// the column with most such moves wins, the rightmost of equals. Without a
// move, the column where the table before printed its balance is taken, and a
// table of one money column takes that one.
//
// What it decides: a table's balance column, or that it has none, or that it
// cannot be laid out (no dated rows in its date column, no description
// column after it, no money columns, or dated rows with several amounts and
// no balance).
// It also reads what the headings over the money columns say of them.
// What it never decides: whether a row adds up (the walk, table.h) or what
// the statement's verdict is (verdict.h).
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "banking/grid.h"
#include "banking/table.h"

namespace quill {

enum class ColumnKind { Rejected, WithBalance, WithoutBalance };

struct ColumnChoice {
  ColumnKind kind = ColumnKind::Rejected;
  size_t balance_column = 0;  // with balance
  std::vector<float> money_columns;
  float balance_position = 0;
  bool balance_with_amounts = false;
};

// The moves of the table's columns, counted by count_balance_moves, weigh
// the same under every hint: a layout counts them once and every reading
// weighs its own hint against them.
BalanceCount count_balance_moves(const StatementTable& table);
// REQUIRES: `counted` is count_balance_moves(table). `hint` is where the
// table before printed its balance, when `has_hint`.
ColumnChoice find_balance_column(const StatementTable& table, const BalanceCount& counted, bool has_hint, float hint);

// Beside each of the table's money columns, what the line of column headings
// printed just above its first line says ("Money out", "Paid in", "Debit",
// "Haben"): the words standing over the column, between it and the column
// before.
std::vector<ColumnHead> column_heads(const std::vector<TextLine>& lines, const StatementTable& table);

// Beside each of the table's money columns, the words of that heading line
// standing over it; empty where none stand there or no heading is printed.
std::vector<std::string> column_heading_words(const std::vector<TextLine>& lines, const StatementTable& table);

// Whether a row dated in `date_column` carries two amounts or more.
bool has_dated_row_with_several_amounts(const StatementTable& table, size_t date_column);

}  // namespace quill
