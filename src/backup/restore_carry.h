// What a restore carries from today's database into the restored one for the
// areas built on the records (today the highest contact number handed out, so
// that the restored database never hands out a number either one gave). The
// restore cannot call those areas itself, since they are built on it; src/root
// builds the carry from the area that owns the carried rows and the App holds
// it as a managed state, which the restore's merge is handed.
//
// Thread safety: constant once built; it runs with the caller's connection,
// under its lock.
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "base/hook.h"
#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

// Writes into schema `into` of `conn` what the areas keep of schema `from`.
struct RestoreCarry : Hook<Status(Connection&, std::string_view from, std::string_view into)> {
  explicit RestoreCarry(std::function<Status(Connection&, std::string_view, std::string_view)> fn)
      : Hook("the restore's carry", std::move(fn)) {}
};

}  // namespace quill
