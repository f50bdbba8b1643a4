// The action log: one append-only row per change the person made, written by
// the changing command through the connection it holds (so it commits or rolls
// back with the change), and listed newest first.
//
// Thread safety: called with the Database lock held.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "db/sqlite.h"

namespace quill {

enum class ActionKind { Import, Write, Trash, Restore, Replace, Rename, Backup, RestoreBackup, Extract };

std::string_view action_kind_text(ActionKind kind);

// Appends one row (actor "user"). Never fails its caller: a failed insert is
// written to standard error as "could not write to the action log: {}".
void log_action(Connection& conn, ActionKind kind, std::optional<std::string> target,
                std::optional<std::string> detail);

struct ActionEntry {
  std::string id;
  std::string at;
  std::string action;
  std::optional<std::string> target;
  std::optional<std::string> detail;
};
void to_json(nlohmann::ordered_json& j, const ActionEntry& e);

// The newest rows, at most `limit` (200 when none).
Result<std::vector<ActionEntry>> activity_recent(Database& db, std::optional<uint64_t> limit);

}  // namespace quill
