// The action log; see action_log.h. Every changing command writes its row here through the connection it holds, so
// the row commits or rolls back with the change.
#include "db/action_log.h"

#include <cstdio>
#include <limits>

#include "base/clock.h"
#include "base/time_text.h"

namespace quill {

std::string_view action_kind_text(ActionKind kind) {
  switch (kind) {
    case ActionKind::Import:
      return "import";
    case ActionKind::Write:
      return "write";
    case ActionKind::Trash:
      return "trash";
    case ActionKind::Restore:
      return "restore";
    case ActionKind::Replace:
      return "replace";
    case ActionKind::Rename:
      return "rename";
    case ActionKind::Backup:
      return "backup";
    case ActionKind::RestoreBackup:
      return "restore_backup";
    case ActionKind::Extract:
      return "extract";
  }
  return "write";
}

void log_action(Connection& conn, ActionKind kind, std::optional<std::string> target,
                std::optional<std::string> detail) {
  auto r = conn.execute(
      "INSERT INTO action_log (id, at, action, actor, target, detail)\n"
      "         VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      {uuid_v4(), now_text(), std::string(action_kind_text(kind)), std::string("user"),
       target ? SqlValue(*target) : SqlValue(nullptr), detail ? SqlValue(*detail) : SqlValue(nullptr)});
  if (!r.ok()) std::fprintf(stderr, "could not write to the action log: %s\n", r.error().c_str());
}

void to_json(nlohmann::ordered_json& j, const ActionEntry& e) {
  j = nlohmann::ordered_json{{"id", e.id}, {"at", e.at}, {"action", e.action}};
  j["target"] = e.target ? nlohmann::ordered_json(*e.target) : nlohmann::ordered_json(nullptr);
  j["detail"] = e.detail ? nlohmann::ordered_json(*e.detail) : nlohmann::ordered_json(nullptr);
}

Result<std::vector<ActionEntry>> activity_recent(Database& db, std::optional<uint64_t> limit) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  auto stmt = guard->connection().prepare(
      "SELECT id, at, action, target, detail\n"
      "         FROM action_log\n"
      "         ORDER BY at DESC, rowid DESC\n"
      "         LIMIT ?1");
  if (!stmt.ok()) return stmt.failure();
  // A limit beyond the signed range would wrap to a negative LIMIT, which the
  // engine reads as no limit at all; clamp it instead.
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  const int64_t bound = static_cast<int64_t>(limit ? std::min(*limit, kMax) : 200);
  if (Status s = stmt->bind(1, bound); !s.ok()) return s.failure();
  std::vector<ActionEntry> entries;
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) return row.failure();
    if (!*row) break;
    entries.push_back(ActionEntry{stmt->column_text(0), stmt->column_text(1), stmt->column_text(2),
                                  stmt->column_optional_text(3), stmt->column_optional_text(4)});
  }
  return entries;
}

}  // namespace quill
