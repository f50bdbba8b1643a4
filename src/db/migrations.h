// Schema migrations: PRAGMA user_version records how far a database has come;
// each newer migration runs in its own transaction together with the new
// version, so a failure leaves the database at the last committed version.
// Also the pre-upgrade copy `quillomere.backup`, taken before an existing
// database is upgraded.
//
// Thread safety: run on the opening thread, before the connection is shared.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

struct Migration {
  int32_t version;
  const char* name;
  const char* sql;
};

inline constexpr int32_t kSchemaVersion = 9;

// The compiled list, ascending by version.
const std::array<Migration, 9>& migrations();

// PRAGMA user_version as a signed 32-bit number; the engine's error otherwise.
Result<int32_t> read_schema_version(Connection& conn);

// The first column of the first row of `stmt` as a signed 32-bit integer; an
// error when the statement expects parameters, returns no row, or the value is
// not an integer that fits.
Result<int32_t> query_first_column(Statement& stmt);

// Brings the schema to kSchemaVersion; answers it, or the failure sentence.
Result<int32_t> migrate_schema(Connection& conn);

// Runs the migrations up to and including `version` only (tests build older
// databases with the migrations' own SQL).
Result<int32_t> TEST_migrate_to(Connection& conn, int32_t version);

// Writes `quillomere.backup` beside `db_path` through `quillomere.backup-new`.
Status make_pre_upgrade_copy(Connection& conn, const std::filesystem::path& db_path);

}  // namespace quill
