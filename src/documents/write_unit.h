// WriteUnit: a group of writes that takes effect whole or not at all. Begun
// outside a transaction it is a transaction of its own; begun inside one (a
// command that files a document as one step of a larger change) it is a
// savepoint of that transaction, so the engine, which has no nested BEGIN,
// still undoes exactly this unit on failure.
//
// Thread safety: as the Connection it is given.
#pragma once

#include <utility>

#include "app/result.h"
#include "db/sqlite.h"

namespace quill {

class WriteUnit {
 public:
  [[nodiscard]] static Result<WriteUnit> begin(Connection& conn);
  WriteUnit(WriteUnit&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)), savepoint_(other.savepoint_) {}
  WriteUnit& operator=(WriteUnit&&) = delete;
  ~WriteUnit();

  // Makes the unit's writes stand (or, for a savepoint, part of the enclosing
  // transaction). On failure everything of the unit is undone.
  Status commit();

 private:
  WriteUnit(Connection* conn, bool savepoint) : conn_(conn), savepoint_(savepoint) {}
  void undo();
  Connection* conn_;
  bool savepoint_;
};

}  // namespace quill
