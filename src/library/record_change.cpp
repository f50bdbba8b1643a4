// A change and its action-log row in one transaction: see record_change.h.
#include "library/record_change.h"

#include <cstdio>

namespace quill {
namespace {

// Opens and closes the transaction around a change, with an empty optional meaning that there is
// none to commit here, and writes failures to standard error.
void report(std::string_view what, const std::string& error) {
  std::fprintf(stderr, "could not record %.*s: %s\n", static_cast<int>(what.size()), what.data(), error.c_str());
}

}  // namespace

std::optional<Transaction> begin_change(Connection& conn, std::string_view what) {
  if (conn.in_transaction()) return std::nullopt;
  auto tx = Transaction::begin(conn, true);
  if (!tx.ok()) {
    report(what, tx.error());
    return std::nullopt;
  }
  return std::move(*tx);
}

bool finish_change(std::optional<Transaction>& tx, std::string_view what) {
  // Either an outer transaction will decide, or the statements ran singly; both count as standing
  // here.
  if (!tx) return true;
  Status s = tx->commit();
  tx.reset();
  if (!s.ok()) report(what, s.error());
  return s.ok();
}

}  // namespace quill
