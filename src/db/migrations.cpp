// Running the schema's migrations and taking the pre-upgrade copy first; see migrations.h. The SQL itself is
// schema.cpp's, where a released migration never changes; this file only runs them.
#include "db/migrations.h"

#include <limits>
#include <system_error>

#include "base/sync.h"
#include "base/system_error.h"
#include "db/compat.h"
#include "db/side_files.h"
#include "platform/durable_file.h"

namespace quill {
namespace {

// Upgrades the schema one committed step at a time, and copies the database aside beforehand when
// the opening code asks for it. The stored user_version decides which migrations run, and each
// step writes its own number back inside its transaction, so a later run resumes after the last
// step that committed. migrate_schema and the test entry differ only in the version at which they
// stop. The copy is a separate call and must come before migrate_schema to hold the old schema.
Result<int32_t> migrate_up_to(Connection& conn, int32_t last) {
  auto stored = read_schema_version(conn);
  if (!stored.ok()) return stored.failure();
  const int32_t version = *stored;
  if (version > kSchemaVersion) {
    return fail("this database was created by a newer version of Quillomere (schema v" + std::to_string(version) +
                ", this build understands up to v" + std::to_string(kSchemaVersion) +
                "). Update Quillomere to open it.");
  }
  for (const Migration& m : migrations()) {
    // With version 7 stored and last 9, steps 8 and 9 run; with 9 stored, none do.
    if (m.version <= version || m.version > last) continue;
    if (Status s = conn.exec("BEGIN DEFERRED"); !s.ok())
      return fail("could not begin migration: " + s.error(), s.code());
    if (Status s = conn.exec(m.sql); !s.ok()) {
      (void)conn.exec("ROLLBACK");
      return fail("migration v" + std::to_string(m.version) + " (" + m.name + ") failed: " + s.error(), s.code());
    }
    // Set before COMMIT so that the schema change and its number are kept or undone together;
    // otherwise a crash between them could run the same step twice.
    if (Status s = conn.exec("PRAGMA user_version = " + std::to_string(m.version)); !s.ok()) {
      (void)conn.exec("ROLLBACK");
      return fail("could not record schema version: " + s.error(), s.code());
    }
    if (Status s = conn.exec("COMMIT"); !s.ok()) {
      // A failed COMMIT can leave the transaction open, for example when the database is busy, or
      // SQLite may already have rolled it back, so ROLLBACK is sent only if one is still open.
      if (conn.in_transaction()) (void)conn.exec("ROLLBACK");
      return fail("could not commit migration: " + s.error(), s.code());
    }
  }
  return last;
}

}  // namespace

Result<int32_t> query_first_column(Statement& stmt) {
  if (stmt.parameter_count() > 0) return fail("the query expects parameters");
  auto row = stmt.step();
  if (!row.ok()) return row.failure();
  if (!*row) return fail("the query returned no rows");
  // SQLite's integer conversion reads NULL and non-numeric text as 0, which would pass for a
  // genuine version 0.
  if (stmt.column_is_null(0) || stmt.column_is_text(0)) return fail("the value is not an integer");
  const int64_t v = stmt.column_int64(0);
  // Checked before the cast: 2147483648 is refused instead of turning into a negative number.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return fail("the value does not fit in 32 bits");
  return static_cast<int32_t>(v);
}

Result<int32_t> read_schema_version(Connection& conn) {
  auto stmt = conn.prepare("PRAGMA user_version");
  if (!stmt.ok()) return stmt.failure();
  return query_first_column(*stmt);
}

Result<int32_t> migrate_schema(Connection& conn) {
  return migrate_up_to(conn, kSchemaVersion);
}

Result<int32_t> TEST_migrate_to(Connection& conn, int32_t version) {
  return migrate_up_to(conn, version);
}

Status make_pre_upgrade_copy(Connection& conn, const std::filesystem::path& db_path) {
  const std::filesystem::path copy = pre_upgrade_copy_path(db_path);
  const std::filesystem::path temp = pre_upgrade_copy_temp_path(db_path);
  std::error_code ec;
  if (std::filesystem::exists(temp, ec)) {
    // remove also answers false when the file has already gone; only a set `ec` counts as failure.
    if (!std::filesystem::remove(temp, ec) && ec) return system_failure("could not clear an unfinished backup", ec);
  }
  // Exporting to the temporary name keeps the previous backup intact if this fails.
  if (Status s = export_copy(conn, temp); !s.ok())
    return fail("could not back up the database: " + s.error(), s.code());
  // Its bytes on the disk before it takes the name, and the name made durable
  // after: a power cut leaves the previous copy or this one, whole.
  if (Status s = sync_file(temp); !s.ok()) return fail("could not back up the database: " + s.error(), s.code());
  if (Status s = rename_durably(temp, copy); !s.ok())
    return fail("could not replace the previous backup: " + s.error(), s.code());
  return Status::Ok();
}

}  // namespace quill
