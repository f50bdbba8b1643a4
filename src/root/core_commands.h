// The application core's own commands: activity_recent, app_about,
// support_details, db_info, support_forgot_passphrase, autostart_state and
// autostart_set. None of them writes data.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/dispatcher.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

struct DbInfo {
  std::string path;
  int32_t schema_version = 0;
  // None when the documents cannot be counted: the page must not read that as 0.
  std::optional<int64_t> documents;
};
void to_json(nlohmann::ordered_json& j, const DbInfo& info);

// The operating system's name and version, e.g. "Debian GNU/Linux 12".
std::string os_text();

// Four lines: version, OS, live documents, live transactions. Never fails.
std::string support_details(Database& db);
Result<DbInfo> db_info(App& app, Database& db);
Result<bool> autostart_set(App& app, bool enabled);
Result<bool> autostart_state(App& app);

void register_core_commands(CommandTable& table);

}  // namespace quill
