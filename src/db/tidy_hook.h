// The tidy that runs on a database after it is opened, after a document's
// record is forgotten, and on the pre-upgrade copy after rows are forgotten in
// it: rows other areas derive from the stored ones (today the shared-as names
// of descriptions no row carries any more) are removed. The database layer
// cannot call those areas itself, since they are built on it; src/root builds
// the tidy from the area that owns the derived rows and the App holds it as a
// managed state, which the opening and the forgetting are handed.
//
// Thread safety: constant once built; it runs with the caller's connection,
// under its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "base/hook.h"
#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

// Tidies `schema` ("main", or an attached copy) of `conn`; answers the rows removed.
struct TidyHook : Hook<Result<int64_t>(Connection&, std::string_view schema)> {
  explicit TidyHook(std::function<Result<int64_t>(Connection&, std::string_view)> fn)
      : Hook("the database's tidy", std::move(fn)) {}
};

}  // namespace quill
