// Reading one file now, unlocking a protected PDF, and changing a document's type; see reading.h. Apart from the
// queue, since each of these reads one file on the caller's request.
#include "documents/reading.h"

#include <algorithm>

#include "app/change_events.h"
#include "base/clock.h"
#include "base/time_text.h"
#include "db/action_log.h"
#include "db/compat.h"
#include "db/sqlite.h"
#include "documents/filing.h"
#include "documents/library_access.h"
#include "documents/pdf_reading.h"

namespace quill {
namespace {

Result<FiledDocument> read_now(App& app, Database& db, const std::string& relative,
                               const std::optional<std::string>& password) {
  auto resolved = resolve_in_library(app, relative);
  if (!resolved.ok()) return resolved.failure();
  auto key = document_key(relative);
  if (!key.ok()) return key.failure();
  {
    // A locked or broken database answers before any reading is done.
    auto probe = with_database(db);
    if (!probe.ok()) return probe.failure();
  }
  // The file is read without the database lock: a slow or hostile PDF must
  // not hold up every other command.
  auto reading = read_pdf(resolved->string(), password);
  if (!reading.ok()) {
    // The file's page says it could not be read; the call still answers why.
    auto guard = with_database(db);
    if (!guard.ok()) return reading.failure();
    auto noted = store_unreadable_document(guard->connection(), *key, reading.error());
    if (noted.ok() && *noted) emit_changed(app, {ChangeTopic::Documents, ChangeTopic::Accounts, ChangeTopic::Sharing});
    return reading.failure();
  }
  if (password && reading->is_locked) return fail("That password did not open it.");
  ProvedReading proved = prove_reading(std::move(*reading));
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  auto filed = file_document(guard->connection(), app.state<Neighbours>(), *key, std::move(proved));
  if (!filed.ok()) return filed.failure();
  emit_changed(app, {ChangeTopic::Documents, ChangeTopic::Accounts, ChangeTopic::Sharing});
  return filed;
}

}  // namespace

Result<FiledDocument> documents_read(App& app, Database& db, const std::string& relative) {
  return read_now(app, db, relative, std::nullopt);
}

Result<FiledDocument> documents_unlock(App& app, Database& db, const std::string& relative,
                                       const SecretText& password) {
  // The copy handed to the reader lives only for this call.
  SecretText copy(password.str());
  std::optional<std::string> given(std::move(copy.mutable_str()));
  auto filed = read_now(app, db, relative, given);
  std::fill(given->begin(), given->end(), '\0');
  return filed;
}

Result<std::string> set_document_type(Connection& conn, const std::string& path, DocType type) {
  const std::string now = now_text();
  const std::string key(doc_type_key(type));
  // The record and its action-log row take effect together.
  auto unit = Transaction::begin(conn);
  if (!unit.ok()) return unit.failure();
  if (Status s =
          upsert(conn, "UPDATE documents SET doc_type = ?1, updated_at = ?2, deleted_at = NULL WHERE path = ?3",
                 {key, now, path},
                 "INSERT INTO documents (id, path, doc_type, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
                 {uuid_v4(), path, key, now});
      !s.ok())
    return s.failure();
  log_action(conn, ActionKind::Write, path, "moved to " + std::string(doc_type_label(type)));
  auto id = conn.query_text("SELECT id FROM documents WHERE path = ?1", {path});
  if (!id.ok()) return id.failure();
  if (!id->has_value()) return fail("the document row was not found after it was written");
  if (Status s = unit->commit(); !s.ok()) return s.failure();
  return **id;
}

Result<std::string> documents_set_type(App& app, Database& db, const std::string& relative,
                                       const std::string& doc_type) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  auto key = document_key(relative);
  if (!key.ok()) return key.failure();
  auto id = set_document_type(guard->connection(), *key, parse_doc_type(doc_type));
  if (!id.ok()) return id.failure();
  emit_changed(app, {ChangeTopic::Documents, ChangeTopic::Accounts});
  return id;
}

}  // namespace quill
