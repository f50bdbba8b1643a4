// Reminders: the person's short list of things to do by a date. The page
// decides when a reminder is due and asks for it to be announced; announcing
// shows one desktop notification and records that it did, so a reminder is
// announced at most once. Reminder commands write no action-log row; every
// change sends "data://changed" with the topic reminders.
//
// `due_at` is the person's local date ("2026-06-30") or local date and time
// ("2026-06-30T09:00") as the page sends it; the core only trims it.
//
// Thread safety: every function takes the database lock itself and holds it to
// the answer, the notification included, so two announcements of one reminder
// cannot both answer true.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

struct Reminder {
  std::string id;
  std::optional<std::string> document_id;
  std::string title;
  std::string due_at;
  std::optional<std::string> done_at;
  std::optional<std::string> fired_at;
};
void to_json(nlohmann::ordered_json& j, const Reminder& r);

// Live reminders that are not done, by due_at as text.
Result<std::vector<Reminder>> reminders_list(Database& db);

// Refusals in order: the guard's, "give the reminder a title", "give the
// reminder a due date", "that document no longer exists".
Result<Reminder> reminders_create(App& app, Database& db, const std::string& title, const std::string& due_at,
                                  const std::optional<std::string>& document_id);

// "that reminder no longer exists" when no live, undone reminder has `id`.
Status reminders_complete(App& app, Database& db, const std::string& id);

// Removes whatever row has `id`; an unknown id is accepted all the same.
Status reminders_remove(App& app, Database& db, const std::string& id);

// True when the reminder was pending and is announced now; false otherwise.
Result<bool> reminders_announce(App& app, Database& db, const std::string& id);

}  // namespace quill
