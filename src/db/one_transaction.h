// Runs a change of several rows as one database transaction together with the
// action-log rows it writes: either all of it is kept or none of it, so a
// failure half-way through re-filing never leaves the ledger half-filed.
// Inside an open transaction the change is a savepoint of it (db/sqlite.h).
//
// Thread safety: as the Connection it is given (the caller holds the lock).
#pragma once

#include <type_traits>
#include <utility>

#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

// Begins a transaction ("BEGIN IMMEDIATE", or a savepoint when one is already
// open), runs `body` (returning a Result<T> or a Status), and commits when it
// succeeded; otherwise everything it wrote is rolled back. A failure to begin
// or commit answers the database's error text.
template <class Body>
auto in_one_transaction(Connection& conn, Body&& body) -> std::invoke_result_t<Body> {
  auto tx = Transaction::begin(conn, true);
  if (!tx.ok()) return tx.failure();
  auto result = std::forward<Body>(body)();
  if (!result.ok()) return result;  // the transaction rolls back as it goes
  if (Status s = tx->commit(); !s.ok()) return s.failure();
  return result;
}

}  // namespace quill
