// The managed state around the one open connection and the guard every data command passes; see database.h. Its
// own file, as its lock serialises all database work of the process.
#include "db/database.h"

#include "db/compat.h"

namespace quill {

// The three functions that take a Database go through try_lock_unbroken and give up when it yields
// nothing, before looking inside the slot. with_database moves the held lock into the DatabaseLock
// it returns, so its check that a connection is present stays true while the caller uses it. The
// setting helpers take no lock and work on a Connection the caller already reached.
Result<DatabaseLock> with_database(Database& db) {
  auto held = db.slot().try_lock_unbroken();
  if (!held) return fail(kDatabaseBusy, ErrorCode::busy);
  if (!(*held)->has_value()) return fail(kLockedSentence, ErrorCode::locked);
  return DatabaseLock(std::move(*held));
}

Status set_connection(Database& db, std::optional<Connection> connection) {
  auto held = db.slot().try_lock_unbroken();
  if (!held) {
    if (connection) connection->close();
    return fail(kDatabaseBusy, ErrorCode::busy);
  }
  // Closed while the lock is held; a `connection` of nullopt then leaves the slot empty, which is
  // the locked state.
  if ((*held)->has_value()) (*held)->value().close();
  **held = std::move(connection);
  return Status::Ok();
}

bool is_unlocked(Database& db) {
  auto held = db.slot().try_lock_unbroken();
  // The lock is let go on return, so the answer can be out of date by the time the caller acts on
  // it.
  return held && (*held)->has_value();
}

Result<std::optional<std::string>> read_setting(Connection& conn, std::string_view key) {
  auto wrap = [&](const Failure& e) { return wrapped("could not read the setting " + std::string(key), e); };
  auto stmt = conn.prepare("SELECT value FROM settings WHERE key = ?1");
  if (!stmt.ok()) return wrap(stmt.failure());
  if (Status s = stmt->bind(1, key); !s.ok()) return wrap(s.failure());
  auto row = stmt->step();
  if (!row.ok()) return wrap(row.failure());
  // An absent key is a success holding nothing, distinct from a stored empty string.
  if (!*row) return std::optional<std::string>();
  if (!stmt->column_is_text(0)) return wrap(fail("the stored value is not text"));
  return std::optional<std::string>(stmt->column_text(0));
}

Status write_setting(Connection& conn, std::string_view key, std::string_view value) {
  // Both statements number key as ?1 and value as ?2, so one parameter list serves either.
  Status s = upsert(conn, "UPDATE settings SET value = ?2 WHERE key = ?1",
                    "INSERT INTO settings (key, value) VALUES (?1, ?2)", {std::string(key), std::string(value)});
  if (!s.ok()) return fail("could not save the setting " + std::string(key) + ": " + s.error(), s.code());
  return Status::Ok();
}

std::filesystem::path sidecar_path(const std::filesystem::path& path, std::string_view suffix) {
  std::filesystem::path out = path;
  // Path += adds no separator: "quillomere.db" with "-wal" gives "quillomere.db-wal", where /=
  // would name a child.
  out += std::string(suffix);
  return out;
}

}  // namespace quill
