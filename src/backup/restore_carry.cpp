// The hook by which the areas above carry their rows into a restored database; see restore_carry.h. A file of its
// own, since the restore cannot include the areas built on it.
#include "backup/restore_carry.h"

#include "base/hook.h"

namespace quill {
namespace {

Hook<RestoreCarry>& installed() {
  static Hook<RestoreCarry> carry;
  return carry;
}

}  // namespace

void set_restore_carry(RestoreCarry carry) {
  installed().set(std::move(carry));
}

Status run_restore_carry(Connection& conn, std::string_view from, std::string_view into) {
  const RestoreCarry carry = installed().get();
  if (!carry) return Status::Ok();
  return carry(conn, from, into);
}

}  // namespace quill
