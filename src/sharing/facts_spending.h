// The spending by category answer: per granted account and month, the money
// that went out summed per shared category, largest first, and one figure for
// everything without a shared category. Category names leave the computer
// only when the grant's category switch is on.
//
// Thread safety: runs on the connection of its caller, who holds the database
// lock; keeps nothing between calls.
#pragma once

#include "db/sqlite.h"
#include "sharing/gate.h"
#include "sharing/grants.h"

namespace quill {

FactAnswer facts_spending_by_category(Connection& conn, const Grant& grant);

}  // namespace quill
