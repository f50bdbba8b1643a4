/*
 * Opens either a transaction or a savepoint, depending on whether the connection is already inside
 * a transaction, and keeps that choice in savepoint_ so that commit and undo issue the matching
 * statement. A non-null conn_ marks a unit still open.
 */
#include "documents/write_unit.h"

namespace quill {

Result<WriteUnit> WriteUnit::begin(Connection& conn) {
  if (conn.in_transaction()) {
    if (Status s = conn.exec("SAVEPOINT documents_unit"); !s.ok()) return s.failure();
    return WriteUnit(&conn, true);
  }
  if (Status s = conn.exec("BEGIN"); !s.ok()) return s.failure();
  return WriteUnit(&conn, false);
}

WriteUnit::~WriteUnit() {
  if (conn_ != nullptr) undo();
}

void WriteUnit::undo() {
  Connection* conn = std::exchange(conn_, nullptr);
  // ROLLBACK TO leaves the savepoint itself on the stack, so RELEASE has to follow.
  if (savepoint_) {
    (void)conn->exec("ROLLBACK TO documents_unit");
    (void)conn->exec("RELEASE documents_unit");
  } else if (conn->in_transaction()) {
    (void)conn->exec("ROLLBACK");
  }
}

Status WriteUnit::commit() {
  if (conn_ == nullptr) throw FatalFault("a write unit committed twice");
  Status s = conn_->exec(savepoint_ ? "RELEASE documents_unit" : "COMMIT");
  if (!s.ok()) {
    undo();
    return s;
  }
  conn_ = nullptr;
  return Status::Ok();
}

}  // namespace quill
