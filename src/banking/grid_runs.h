// What the grid's readers of one run of lines share: where the run's columns
// stand, and the tests of a line against them (whether it starts a row,
// ends the table, holds a row's figures). Internal to the statement reader.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <vector>

#include "banking/grid.h"

namespace quill {

struct RunContext {
  float date_x;
  float description_x;
  const std::vector<float>* money_columns;
  const std::vector<float>* row_starts = nullptr;
  // Where dated lines print left of the descriptions (a number, an id, the
  // dates): a row's cells there may wrap onto its next lines too.
  const std::vector<float>* row_cells = nullptr;
  // Where a day's later rows print only the day the bank booked them: the
  // column of those dates, at which such a row begins.
  const std::vector<float>* booked_starts = nullptr;
  // Where those cells end: the part of a cell a page shows of it (a date
  // covered but for its time, "8:58" ending where the dates end).
  const std::vector<float>* row_cell_rights = nullptr;
};
bool is_dated(const TextLine& line, float date_x);
// A line that begins a transaction.
bool starts_row(const TextLine& line, const RunContext& c);
// Whether a line that starts no row ends the table.
bool ends_table(const TextLine& line, const RunContext& c);
// A figure standing in one of the run's money columns.
bool is_amount(const Token& t, const RunContext& c);
bool holds_amount(const TextLine& line, const RunContext& c);
bool at_money_column(float right, const std::vector<float>& money);
// The column a token starting at `left` stands in.
size_t column_at(const std::vector<float>& columns, float left);

}  // namespace quill
