// The Sharing screen's commands: list the connected AIs with their grants and
// programs, change a grant, read an AI's disclosure history, disconnect an AI;
// and the sharing area's part of start-up (this run's id).
//
// Thread safety: register and install during set-up; the bodies run on the
// commands worker and hold the database lock until they have answered.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "db/database.h"
#include "sharing/grants.h"

namespace quill {

Result<std::vector<AiClient>> sharing_clients(Database& db, SharingSession& session);
Result<AiClient> sharing_set_grant(App& app, Database& db, SharingSession& session, const std::string& client_id,
                                   Tier tier, bool all_accounts, const std::vector<std::string>& account_ids,
                                   const std::optional<Window>& window, Duration duration, bool share_categories);
Status sharing_disconnect(App& app, Database& db, const std::string& client_id);

void register_sharing_commands(CommandTable& table);

// Test builds only: `automation_sharing_answer` answers one fact request as a
// client named by `program` would get it (recorded in the history like any).
void register_sharing_automation_commands(CommandTable& table);

// Creates `SharingSession` with this run's id, then `BridgeHealth` and
// `Asking`, and starts the bridge server's thread.
void install_sharing_startup(StartupHooks& hooks);

// Test builds only: the bridge's consent budget from
// QUILLOMERE_TEST_CONSENT_BUDGET_MS (at most the real 40 s) when it is set.
void install_sharing_automation_startup(StartupHooks& hooks);

}  // namespace quill
