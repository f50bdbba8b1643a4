// What a restore carries from today's database into the restored one for the
// areas built on the records (today the highest contact number handed out, so
// that the restored database never hands out a number either one gave). The
// restore cannot call those areas itself, since they are built on it; the area
// that owns the carried rows installs the carry when it is set up. Until then
// there is nothing to carry.
//
// Thread safety: install the carry during set-up, before any restore runs; it
// runs with the caller's connection, under its lock.
#pragma once

#include <functional>
#include <string_view>

#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

// Writes into schema `into` of `conn` what the areas keep of schema `from`.
using RestoreCarry = std::function<Status(Connection&, std::string_view from, std::string_view into)>;

void set_restore_carry(RestoreCarry carry);

// Runs the installed carry; succeeds at once when none is installed.
Status run_restore_carry(Connection& conn, std::string_view from, std::string_view into);

}  // namespace quill
