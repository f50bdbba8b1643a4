#include "backup/restore_carry.h"

#include <mutex>

namespace quill {
namespace {

std::mutex& carry_mutex() {
  static std::mutex m;
  return m;
}

RestoreCarry& installed() {
  static RestoreCarry carry;
  return carry;
}

}  // namespace

void set_restore_carry(RestoreCarry carry) {
  std::lock_guard<std::mutex> hold(carry_mutex());
  installed() = std::move(carry);
}

Status run_restore_carry(Connection& conn, std::string_view from, std::string_view into) {
  RestoreCarry carry;
  {
    std::lock_guard<std::mutex> hold(carry_mutex());
    carry = installed();
  }
  if (!carry) return Status::Ok();
  return carry(conn, from, into);
}

}  // namespace quill
