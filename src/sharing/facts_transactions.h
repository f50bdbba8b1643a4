// The transactions answers: one producer for the three transaction tools, a
// mode saying how much of each row's description may leave the computer
// (none, the shared-as name, or the description as printed). Only rows of
// verified statements, only for the granted accounts and months, never more
// than kTransactionsLimit rows in one answer. When the grant shares category
// names, the scope counts the distinct names that went with the rows
// ("categories"), so the history can say whether any did.
//
// Thread safety: runs on the connection of its caller, who holds the database
// lock; keeps nothing between calls.
#pragma once

#include <cstddef>

#include "db/sqlite.h"
#include "sharing/gate.h"
#include "sharing/grants.h"

namespace quill {

enum class TransactionsMode { without_descriptions = 0, with_aliases = 1, with_real_names = 2 };

inline constexpr size_t kTransactionsLimit = 500;

FactAnswer facts_transactions(Connection& conn, const Grant& grant, TransactionsMode mode);
FactAnswer facts_transactions_without_descriptions(Connection& conn, const Grant& grant);
FactAnswer facts_transactions_with_aliases(Connection& conn, const Grant& grant);
FactAnswer facts_transactions_with_real_names(Connection& conn, const Grant& grant);

}  // namespace quill
