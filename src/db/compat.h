// The few SQL forms newer than the engine (SQLite 3.15 inside SQLCipher 3.4.1)
// written once, here, in forms it runs with the same effect:
//   upsert ("INSERT … ON CONFLICT … DO UPDATE")  -> UPDATE, then INSERT when nothing changed
//   "VACUUM INTO"                                 -> ATTACH + sqlcipher_export + user_version
//   sqlite_schema                                 -> sqlite_master
//   pragma_table_info(t)                          -> PRAGMA schema.table_info(t)
// Never use "INSERT OR REPLACE" on a table with cascading children: it deletes
// the row first and takes its children with it.
//
// Thread safety: as the Connection passed in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

// Runs `update_sql`; when it changed no row, runs `insert_sql`. Both take the
// same parameters. Run inside the caller's transaction when atomicity matters
// (the engine's lock on the connection keeps the pair whole otherwise).
Status upsert(Connection& conn, std::string_view update_sql, std::string_view insert_sql,
              const std::vector<SqlValue>& params);

// The same, when the insert takes parameters of its own (a new row's id, its
// creation time): `insert_params` bind to `insert_sql` only.
Status upsert(Connection& conn, std::string_view update_sql, const std::vector<SqlValue>& update_params,
              std::string_view insert_sql, const std::vector<SqlValue>& insert_params);

// True when `schema` (a fixed name: "main", "incoming", …) holds a table `table`.
Result<bool> table_exists(Connection& conn, std::string_view schema, std::string_view table);

// The column names of `schema`.`table`, in stored order (empty when no table).
Result<std::vector<std::string>> table_columns(Connection& conn, std::string_view schema, std::string_view table);

// The number of entries in the main database's schema: the first read that
// fails when the database was opened with another key.
Result<int64_t> count_schema_entries(Connection& conn);

// Writes a complete, compacted copy of the connection's main database to
// `target` (which must not exist), encrypted with the main database's key
// (plain when the main database is plain), at the same user_version.
// The engine's error text on failure; a partial target may remain.
Status export_copy(Connection& conn, const std::filesystem::path& target);

// export_copy in two steps, for a copy under a key of its own: attaches
// `target` (which must not exist) as `alias` (a fixed name) encrypted with
// `key_text` (the engine's key text; the caller wipes it), then writes the
// copy at `user_version` into it and detaches it, whatever the copy came to.
Status attach_for_export(Connection& conn, std::string_view alias, const std::filesystem::path& target,
                         std::string_view key_text);
Status export_attached(Connection& conn, std::string_view alias, int64_t user_version);

}  // namespace quill
