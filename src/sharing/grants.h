// Grants and AI clients: one grant per AI (not per program), the programs each
// AI connected from, and the operations that name an AI from a program's own
// name, record a connecting client, read a grant with its status worked out at
// that moment, list the clients and change a grant.
//
// A program's name comes from outside: it is kept as plain text only, capped in
// length, with line breaks and tabs turned into spaces, other control and
// bidirectional-override characters removed and blanks trimmed from its ends,
// before it is stored, compared or shown anywhere; a name with nothing left is
// no name.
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

#include "app/dispatcher.h"
#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

// The sharing ladder; each rung includes every rung below it.
enum class Tier { nothing, summaries, amounts, alias, real };
enum class Duration { ask, session, days_7, until_off };
enum class WindowUnit { day, week, month };
enum class GrantStatus { in_effect, asks_each_time, expired, ended_on_close };

std::string_view tier_name(Tier tier);
// "monthly summaries", "transactions, real names", …
std::string_view tier_label(Tier tier);
std::optional<Tier> tier_from_name(std::string_view name);
std::string_view duration_name(Duration duration);
// The words of the action log: "ask me each time", "7 days", …
std::string_view duration_words(Duration duration);
std::string_view window_unit_name(WindowUnit unit);
std::string_view grant_status_name(GrantStatus status);

struct Window {
  int64_t count = 0;
  WindowUnit unit = WindowUnit::month;
};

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

inline constexpr size_t kProgramNameLimit = 100;  // code points

// The program's name as it may be kept and shown: invalid UTF-8 replaced, each
// run of line breaks and tabs one space, other controls (C0, C1) and
// bidirectional controls removed, at most kProgramNameLimit code points, then
// Unicode white space trimmed from both ends. Nothing, and a name with nothing
// left, is nothing; cleaning a clean name changes nothing.
std::optional<std::string> plain_program_name(const std::optional<std::string>& raw);

// "Claude", "ChatGPT", the cleaned name itself, or "Unnamed AI".
std::string client_name_for_program(const std::optional<std::string>& program);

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

template <>
struct ArgRead<Tier> {
  static std::optional<std::string> read(const nlohmann::json& value, Tier& out);
};
template <>
struct ArgRead<Duration> {
  static std::optional<std::string> read(const nlohmann::json& value, Duration& out);
};
template <>
struct ArgRead<Window> {
  static std::optional<std::string> read(const nlohmann::json& value, Window& out);
};

}  // namespace quill
