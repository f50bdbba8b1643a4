// The tidy that runs on a database after it is opened, after a document's
// record is forgotten, and on the pre-upgrade copy after rows are forgotten in
// it: rows other areas derive from the stored ones (today the shared-as names
// of descriptions no row carries any more) are removed. The database layer
// cannot call those areas itself, since they are built on it; the area that
// owns the derived rows installs the tidy when it is set up. Until then there
// is nothing to tidy.
//
// Thread safety: install the tidy during set-up, before any database is opened
// on another thread; it runs with the caller's connection, under its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

// Tidies `schema` ("main", or an attached copy) of `conn`; answers the rows removed.
using TidyHook = std::function<Result<int64_t>(Connection&, std::string_view schema)>;

void set_tidy_hook(TidyHook hook);

// Runs the installed tidy; answers 0 when none is installed.
Result<int64_t> run_tidy_hook(Connection& conn, std::string_view schema);

}  // namespace quill
