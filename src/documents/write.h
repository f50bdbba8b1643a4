// Storing a statement: writes a bank statement whose reading the statement
// reader accepted (proven row by row, or adding up to one pair of printed
// balances, stored for a person to confirm). In one unit it updates the
// statement's row with its figures and checks record, stores the text,
// replaces all the statement's rows with the rows just read, carries the
// categories a person set by hand and the attachment links from the old rows
// to the new ones, and lets the category and contact rules see the new rows.
// After the unit it writes one action-log row; it emits no event.
//
// Carry-over: an old row and a new row match when their amount, direction and
// balance after are equal. Hand-set categories and link lists wait in one
// queue per key, in the old rows' order, and each new row takes from the front
// of its key's queues; so the cost stays linear in the number of rows.
//
// Thread safety: runs under the database lock held by the caller.
#pragma once

#include <string>

#include "banking/statement.h"
#include "base/result.h"
#include "db/sqlite.h"
#include "documents/neighbours.h"
#include "documents/records.h"

namespace quill {

// The reason stored with a statement whose rows only add up to a pair of balances.
inline constexpr const char* kUncheckedReason =
    "This statement has no running balance beside its transactions, so they cannot be checked one by one.";

// `unchecked` is false for a proven reading, true for one that adds up to a
// pair or day by day; `day_by_day` says an unchecked one's rows were checked
// against a balance printed once per day, which its checks record keeps as
// its outcome beside the reason it gives the person.
// On failure nothing of the store remains and the database error's text is answered.
// `neighbours` files the rows by the category and contact rules before the
// store commits.
Result<FiledDocument> store_statement(Connection& conn, const Neighbours& neighbours, const std::string& path,
                                      const std::string& text, const StatementReading& statement, bool unchecked,
                                      bool day_by_day = false);

}  // namespace quill
