// The monthly summaries answer: per granted account and calendar month, money
// in, money out, the closing balance and the number of transactions, from the
// rows of verified statements only, with the coverage notes where the
// statements leave gaps.
//
// Thread safety: runs on the connection of its caller, who holds the database
// lock; keeps nothing between calls.
#pragma once

#include "db/sqlite.h"
#include "sharing/gate.h"
#include "sharing/grants.h"

namespace quill {

FactAnswer facts_monthly_summaries(Connection& conn, const Grant& grant);

}  // namespace quill
