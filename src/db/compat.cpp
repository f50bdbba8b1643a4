// The SQL forms newer than SQLite 3.15, written once in forms it runs; see compat.h. One place, so no other file
// spells an upsert, a copy or a look at the schema its own way.
#include "db/compat.h"

namespace quill {
Status upsert(Connection& conn, std::string_view update_sql, std::string_view insert_sql,
              const std::vector<SqlValue>& params) {
  // Both statements get the whole list, so their parameter numbers must mean the same in each.
  return upsert(conn, update_sql, params, insert_sql, params);
}

Status upsert(Connection& conn, std::string_view update_sql, const std::vector<SqlValue>& update_params,
              std::string_view insert_sql, const std::vector<SqlValue>& insert_params) {
  auto updated = conn.execute(update_sql, update_params);
  if (!updated.ok()) return updated.failure();
  // SQLite counts a matched row as changed even when its values stay the same, so the insert runs
  // only when no row matched.
  if (*updated > 0) return Status::Ok();
  auto inserted = conn.execute(insert_sql, insert_params);
  if (!inserted.ok()) return inserted.failure();
  return Status::Ok();
}

Result<bool> table_exists(Connection& conn, std::string_view schema, std::string_view table) {
  // A schema name cannot be a bound parameter, so it is spliced into the SQL and must be a fixed
  // name; the table name is bound. A view or index of that name does not count.
  auto n = conn.query_int64(
      "SELECT COUNT(*) > 0 FROM " + std::string(schema) + ".sqlite_master WHERE type = 'table' AND name = ?1",
      {std::string(table)});
  if (!n.ok()) return n.failure();
  return *n != 0;
}

Result<std::vector<std::string>> table_columns(Connection& conn, std::string_view schema, std::string_view table) {
  auto stmt = conn.prepare("PRAGMA " + std::string(schema) + ".table_info(\"" + std::string(table) + "\")");
  if (!stmt.ok()) return stmt.failure();
  std::vector<std::string> names;
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) return row.failure();
    if (!*row) break;
    // Column 1 of table_info is the column's name; column 0 is its position.
    names.push_back(stmt->column_text(1));
  }
  return names;
}

Result<int64_t> count_schema_entries(Connection& conn) {
  return conn.query_int64("SELECT count(*) FROM sqlite_master");
}

Status export_attached(Connection& conn, std::string_view alias, int64_t user_version) {
  const std::string name(alias);
  Status s = conn.exec("SELECT sqlcipher_export('" + name + "')");
  // sqlcipher_export copies the schema and rows but not user_version, so it is set separately.
  if (s.ok()) s = conn.exec("PRAGMA " + name + ".user_version = " + std::to_string(user_version));
  // Runs even after a failed export, so the alias is free again. The export's error is reported
  // ahead of one from detaching.
  Status detached = conn.exec("DETACH DATABASE " + name);
  if (!s.ok()) return s;
  return detached;
}

Status attach_for_export(Connection& conn, std::string_view alias, const std::filesystem::path& target,
                         std::string_view key_text) {
  // The path and key are bound, which keeps the key out of the SQL text and lets the path hold
  // quotes. The alias must be the one later given to export_attached.
  auto attach = conn.prepare("ATTACH DATABASE ?1 AS " + std::string(alias) + " KEY ?2");
  if (!attach.ok()) return attach.failure();
  Status s = attach->bind(1, target.string());
  if (s.ok()) s = attach->bind(2, key_text);
  if (s.ok()) s = attach->run();
  return s;
}

Status export_copy(Connection& conn, const std::filesystem::path& target) {
  // Read before attaching, so that a failure here leaves nothing to detach.
  auto version = conn.query_int64("PRAGMA main.user_version");
  if (!version.ok()) return version.failure();
  // Without a KEY clause the attached file takes the main database's key.
  if (auto r = conn.execute("ATTACH DATABASE ?1 AS copy_out", {target.string()}); !r.ok()) return r.failure();
  return export_attached(conn, "copy_out", *version);
}

}  // namespace quill
