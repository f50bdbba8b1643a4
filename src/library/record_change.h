// One change to the records and its action-log row, committed together: a
// library command that updates rows and logs what it did runs both inside one
// transaction, so the history never shows a change that was rolled back, nor
// lacks one that stands.
//
// Thread safety: called with the Database lock held, on the holder's connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace quill {

// Begins the transaction of a change (nothing when one is already open: the
// change is then part of the caller's). A failure to begin is written to
// standard error and the change runs statement by statement.
std::optional<Transaction> begin_change(Connection& conn, std::string_view what);

// Commits the change; a failure is written to standard error as
// "could not record {what}: {}" and everything of the change is rolled back.
// Answers whether the change stands.
bool finish_change(std::optional<Transaction>& tx, std::string_view what);

// Runs `body` (its updates and its log_action) as one change; answers whether it stands.
template <class Body>
bool record_change(Connection& conn, std::string_view what, Body&& body) {
  auto tx = begin_change(conn, what);
  body();
  return finish_change(tx, what);
}

}  // namespace quill
