// The Sharing screen's commands and the sharing area's part of start-up; see sharing_commands.h. The work lives
// in the grants and the history; this file binds it.
#include "sharing/sharing_commands.h"

#include <cstdlib>

#include "app/change_events.h"
#include "app/command_binding.h"
#include "base/time_text.h"
#include "db/action_log.h"
#include "sharing/answer.h"
#include "sharing/bridge_server.h"
#include "sharing/consent.h"
#include "sharing/history.h"

namespace quill {

// Binds the sharing area to the app: the functions take the database guard, call into the grants
// or run their own SQL, and the register functions give them their command names. A change
// announces ChangeTopic::Sharing once its write has succeeded. The install functions fill start-up
// hooks, which hand the app the session and bridge health that commands later receive as reference
// parameters. The test hook assigns the same bridge thread slot as the ordinary one, so it must be
// installed second to take effect.
Result<std::vector<AiClient>> sharing_clients(Database& db, SharingSession& session) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  return list_clients(guard->connection(), session.id);
}

// The settings travel to set_grant as one GrantChange with this run's session id, and the client
// it returns is the reply. A failure returns before emit_changed, so a refused change announces
// nothing.
Result<AiClient> sharing_set_grant(App& app, Database& db, SharingSession& session, const std::string& client_id,
                                   Tier tier, bool all_accounts, const std::vector<std::string>& account_ids,
                                   const std::optional<Window>& window, Duration duration, bool share_categories) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  auto client = set_grant(guard->connection(), session.id, client_id,
                          GrantChange{tier, all_accounts, account_ids, window, duration, share_categories});
  if (!client.ok()) return client.failure();
  emit_changed(app, {ChangeTopic::Sharing});
  return client;
}

// Keeps the client's row and marks it with deleted_at. The name is read first because the log line
// needs it, and because an UPDATE that matches no row is no SQL error: an unknown id would
// otherwise pass as disconnected.
Status sharing_disconnect(App& app, Database& db, const std::string& client_id) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto name = conn.query_text("SELECT name FROM ai_clients WHERE id = ?1", {client_id});
  if (!name.ok() || !*name) return fail("no such AI", ErrorCode::not_found);
  const std::string now = now_text();
  auto changed = conn.execute("UPDATE ai_clients SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1", {client_id, now});
  if (!changed.ok()) return changed.failure();
  log_action(conn, ActionKind::Write, std::nullopt, "disconnected " + **name);
  emit_changed(app, {ChangeTopic::Sharing});
  return Status::Ok();
}

// The quoted names match, in order, the parameters the caller supplies; App, Database and the
// managed state come from the app and take no name. A parameter added to a handler needs its name
// at the same position here.
void register_sharing_commands(CommandTable& table) {
  table.add("sharing_clients", command(sharing_clients));
  table.add("sharing_set_grant", command(sharing_set_grant, "clientId", "tier", "allAccounts", "accountIds", "window",
                                         "duration", "shareCategories"));
  table.add("sharing_history", command(sharing_history, "clientId", "limit"));
  table.add("sharing_disconnect", command(sharing_disconnect, "clientId"));
  table.add("sharing_answer", command(sharing_answer, "id", "answer"));
  table.add("sharing_open_question", command(sharing_open_question));
  // No problem is answered as JSON null, so the caller gets a reply in either case.
  table.add("sharing_bridge_problem", command([](BridgeHealth& health) -> Result<ReplyJson> {
              auto problem = sharing_bridge_problem(health);
              return problem ? ReplyJson(*problem) : ReplyJson(nullptr);
            }));
}

void register_sharing_automation_commands(CommandTable& table) {
  table.add("automation_sharing_answer",
            command(
                [](App& app, Database& db, SharingSession& session, const std::optional<std::string>& program,
                   const std::string& ask) -> Result<std::string> {
                  const auto request = request_from_text(ask);
                  // Checked before the lock is taken, so a text that names no known fact tool
                  // leaves no client noted.
                  if (!request || !fact_producer(*request)) return fail("no fact tool " + ask, ErrorCode::invalid);
                  auto guard = with_database(db);
                  if (!guard.ok()) return guard.failure();
                  auto client = note_connecting_client(guard->connection(), program);
                  if (!client.ok()) return client.failure();
                  std::string text =
                      answer_fact_request(guard->connection(), *client, session.id, program, *request, "");
                  emit_changed(app, {ChangeTopic::Sharing});
                  return text;
                },
                "program", "ask"));
}

void install_sharing_startup(StartupHooks& hooks) {
  hooks.manage_sharing_session = [](App& app, const std::string& session_id) {
    app.manage<SharingSession>(SharingSession{session_id});
  };
  hooks.manage_bridge_health = [](App& app) { app.manage<BridgeHealth>(); };
  hooks.manage_asking = [](App& app) { app.manage<Asking>(); };
  hooks.bridge_server_thread = [](App& app) { bridge_server_thread(app); };
}

void install_sharing_automation_startup(StartupHooks& hooks) {
  // The window test cannot wait 40 seconds for each unanswered question.
  BridgeOptions options;
  if (const char* budget = std::getenv("QUILLOMERE_TEST_CONSENT_BUDGET_MS")) {
    char* end = nullptr;
    const unsigned long long ms = std::strtoull(budget, &end, 10);
    // The whole text must be a number: "1500" gives 1.5 seconds, while "", "1500ms" and "50000"
    // leave the default budget. A number too big for strtoull comes back as the largest value and
    // fails the same upper bound.
    if (end != budget && *end == '\0' && ms <= 40'000) options.consent_budget = std::chrono::milliseconds(ms);
  }
  // The options are captured by value because the hook runs after this function has returned.
  hooks.bridge_server_thread = [options](App& app) { bridge_server_thread(app, options); };
}

}  // namespace quill
