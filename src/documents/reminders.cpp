// Reminders and their announcement; see reminders.h. A concern of its own: the page decides when one is due, and
// this file makes sure it is announced once.
#include "documents/reminders.h"

#include "app/change_events.h"
#include "base/clock.h"
#include "base/time_text.h"
#include "documents/text_forms.h"

namespace quill {

// Stores reminders as rows of one table and turns them into JSON. Every operation takes the
// database guard first and hands back its failure, then runs its SQL; those that write send the
// change event only after the write succeeded. A row's life is told by timestamps: deleted_at
// hides it, done_at takes it off the list, and fired_at bars a second announcement while leaving
// it listed. In the JSON the optional fields start as null and are overwritten when set, so a
// reader finds the same keys in the same order.
void to_json(nlohmann::ordered_json& j, const Reminder& r) {
  j = nlohmann::ordered_json{{"id", r.id},         {"document_id", nullptr}, {"title", r.title},
                             {"due_at", r.due_at}, {"done_at", nullptr},     {"fired_at", nullptr}};
  if (r.document_id) j["document_id"] = *r.document_id;
  if (r.done_at) j["done_at"] = *r.done_at;
  if (r.fired_at) j["fired_at"] = *r.fired_at;
}

Result<std::vector<Reminder>> reminders_list(Database& db) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  // Text order places "2026-06-30" before "2026-06-30T09:00", so a reminder due on a day without a
  // time comes ahead of the timed ones of that day. The creation time and then the id settle ties,
  // which keeps the order stable between calls.
  auto stmt = guard->connection().prepare(
      "SELECT id, document_id, title, due_at, done_at, fired_at FROM reminders "
      "WHERE deleted_at IS NULL AND done_at IS NULL ORDER BY due_at, created_at, id");
  if (!stmt.ok()) return stmt.failure();
  std::vector<Reminder> out;
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) return row.failure();
    if (!*row) break;
    out.push_back({stmt->column_text(0), stmt->column_optional_text(1), stmt->column_text(2), stmt->column_text(3),
                   stmt->column_optional_text(4), stmt->column_optional_text(5)});
  }
  return out;
}

Result<Reminder> reminders_create(App& app, Database& db, const std::string& title, const std::string& due_at,
                                  const std::optional<std::string>& document_id) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  const std::string trimmed_title(trim_white_space(title));
  if (trimmed_title.empty()) return fail("give the reminder a title");
  const std::string trimmed_due(trim_white_space(due_at));
  if (trimmed_due.empty()) return fail("give the reminder a due date");
  // A reminder may stand alone, so only a given id is looked up. The guard is held from here
  // through the insert.
  if (document_id) {
    auto n = conn.query_int64("SELECT COUNT(*) FROM documents WHERE id = ?1", {*document_id});
    if (!n.ok()) return n.failure();
    if (*n == 0) return fail("that document no longer exists");
  }
  // The id is made here rather than by the database, so this same value can be inserted and
  // returned without reading the row back.
  Reminder made{uuid_v4(), document_id, trimmed_title, trimmed_due, std::nullopt, std::nullopt};
  const std::string now = now_text();
  SqlValue doc = nullptr;
  if (document_id) doc = *document_id;
  auto inserted = conn.execute(
      "INSERT INTO reminders (id, document_id, title, due_at, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?5)",
      {made.id, doc, made.title, made.due_at, now});
  if (!inserted.ok()) return inserted.failure();
  emit_changed(app, {ChangeTopic::Reminders});
  return made;
}

Status reminders_complete(App& app, Database& db, const std::string& id) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  // The conditions let a reminder be completed once: a second call matches no row, keeps the first
  // done_at and ends in the refusal below.
  auto changed = guard->connection().execute(
      "UPDATE reminders SET done_at = ?2, updated_at = ?2 WHERE id = ?1 AND deleted_at IS NULL AND done_at IS NULL",
      {id, now_text()});
  if (!changed.ok()) return changed.failure();
  if (*changed == 0) return fail("that reminder no longer exists");
  emit_changed(app, {ChangeTopic::Reminders});
  return Status::Ok();
}

Status reminders_remove(App& app, Database& db, const std::string& id) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  auto changed = guard->connection().execute("UPDATE reminders SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1",
                                             {id, now_text()});
  if (!changed.ok()) return changed.failure();
  emit_changed(app, {ChangeTopic::Reminders});
  return Status::Ok();
}

Result<bool> reminders_announce(App& app, Database& db, const std::string& id) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto title = conn.query_text(
      "SELECT title FROM reminders WHERE id = ?1 AND deleted_at IS NULL AND done_at IS NULL AND fired_at IS NULL",
      {id});
  if (!title.ok()) return title.failure();
  if (!title->has_value()) return false;
  // Recorded before the notification is shown: if this write fails, nothing has appeared and the
  // reminder is still pending for another try.
  auto changed = conn.execute("UPDATE reminders SET fired_at = ?2, updated_at = ?2 WHERE id = ?1", {id, now_text()});
  if (!changed.ok()) return changed.failure();
  // A notification that cannot be shown changes nothing: the reminder is
  // recorded as announced either way, so it is not announced again.
  (void)app.platform().notify("Quillomere", **title);
  emit_changed(app, {ChangeTopic::Reminders});
  return true;
}

}  // namespace quill
