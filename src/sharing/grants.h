// Grants and AI clients: one grant per AI (not per program), the programs each
// AI connected from, and the operations that name an AI from a program's own
// name, record a connecting client, read a grant with its status worked out at
// that moment, list the clients and change a grant.
//
// The words of a grant (its rungs, durations and units, by name) are in
// grant_terms.h; how a program's own name is cleaned and the AI named from it,
// in program_names.h.
//
// Thread safety: every operation runs on the connection of its caller, who
// holds the database lock; the types are plain values.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/sqlite.h"
#include "sharing/grant_terms.h"
#include "sharing/program_names.h"

namespace quill {

// This run of the application: a grant for the duration `session` holds only
// while its stored run id equals this one.
struct SharingSession {
  std::string id;
};

struct Grant {
  Tier tier = Tier::nothing;
  bool all_accounts = true;
  std::vector<std::string> account_ids;
  std::optional<Window> window;
  // A stored window with only one of its two halves. It reads as no window on
  // the Sharing screen, but no answer is given under it: "everything" is never
  // what a half-written limit meant.
  bool window_incomplete = false;
  Duration duration = Duration::days_7;
  std::optional<std::string> expires_at;
  GrantStatus status = GrantStatus::expired;
  bool share_categories = false;
};
void to_json(nlohmann::ordered_json& j, const Grant& grant);

struct AiProgram {
  std::string name;
  std::string first_seen_at;
  std::string last_seen_at;
};
void to_json(nlohmann::ordered_json& j, const AiProgram& program);

struct AiClient {
  std::string id;
  std::string name;
  std::string connected_at;
  Grant grant;
  std::vector<AiProgram> programs;  // most recently seen first
};
void to_json(nlohmann::ordered_json& j, const AiClient& client);

// Records one request's client (creating or reviving it with a default grant)
// and its program; answers the client's id.
Result<std::string> note_connecting_client(Connection& conn, const std::optional<std::string>& program);

Result<Grant> read_grant(Connection& conn, const std::string& client_id, const std::string& session_id);
Result<std::vector<AiProgram>> list_programs(Connection& conn, const std::string& client_id);
Result<std::vector<AiClient>> list_clients(Connection& conn, const std::string& session_id);
Result<std::string> client_name_by_id(Connection& conn, const std::string& client_id);

struct GrantChange {
  Tier tier = Tier::nothing;
  bool all_accounts = true;
  std::vector<std::string> account_ids;
  std::optional<Window> window;
  Duration duration = Duration::days_7;
  bool share_categories = false;
};

// Stores the whole grant of a live client in one transaction with its
// action-log row and answers the client as read afterwards. A client that was
// disconnected gets nothing written: "no such AI".
Result<AiClient> set_grant(Connection& conn, const std::string& session_id, const std::string& client_id,
                           const GrantChange& change);

}  // namespace quill
