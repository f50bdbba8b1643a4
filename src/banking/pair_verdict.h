// The verdict of a statement without a running balance: its rows checked by
// the opening and closing it prints.
//
// Thread safety: pure functions.
#pragma once

#include "banking/check.h"
#include "banking/table.h"

namespace quill {

// Adds up to a pair where exactly one reading of the rows leads from one
// printed balance to another; `any_two_column` where a table prints money in
// and money out apart.
StatementVerdict verdict_without_running(const StatementTables& read, bool any_two_column);

}  // namespace quill
