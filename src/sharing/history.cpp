// The disclosure history; see history.h. One writer of its rows, so every request an AI made is kept with its
// counts and scope and never its contents.
#include "sharing/history.h"

#include "base/clock.h"
#include "base/time_text.h"

namespace quill {
namespace {

// Applies only when the caller gives no limit; a given limit goes to the query as it is.
constexpr int64_t kDefaultHistoryLimit = 200;

// A scope that could not be parsed is not an object, so it ends here with nothing, like a missing
// key or a value of another type.
std::optional<std::string> string_member(const nlohmann::json& scope, const char* key) {
  if (!scope.is_object()) return std::nullopt;
  auto it = scope.find(key);
  if (it == scope.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<uint64_t> count_member(const nlohmann::json& scope, const char* key) {
  if (!scope.is_object()) return std::nullopt;
  auto it = scope.find(key);
  if (it == scope.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<uint64_t>();
}

}  // namespace

// Absent values are written as null, so each key is present in every entry.
void to_json(nlohmann::ordered_json& j, const Disclosure& d) {
  auto opt = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  j = nlohmann::ordered_json::object();
  j["id"] = d.id;
  j["at"] = d.at;
  j["outcome"] = d.outcome;
  j["tier"] = d.tier;
  j["summary"] = d.summary;
  j["program"] = opt(d.program);
  j["tool"] = opt(d.tool);
  j["reason"] = opt(d.reason);
  j["categories"] = d.categories ? nlohmann::ordered_json(*d.categories) : nlohmann::ordered_json(nullptr);
}

// Only a failed insert is reported, and record_disclosure then withholds the answer. A program
// that cannot be found just leaves program_id null.
Status insert_disclosure(Connection& conn, const std::string& client_id, const std::optional<std::string>& program,
                         std::string_view outcome, Tier tier, const std::string& summary,
                         const nlohmann::ordered_json& scope) {
  SqlValue program_id = nullptr;
  // The name is cleaned by the same function as in note_connecting_client; otherwise it would not
  // match the row stored there.
  if (const auto name = plain_program_name(program)) {
    auto found = conn.query_text("SELECT id FROM ai_programs WHERE client_id = ?1 AND name = ?2", {client_id, *name});
    if (found.ok() && *found) program_id = **found;
  }
  auto n = conn.execute(
      "INSERT INTO disclosures (id, client_id, program_id, at, outcome, tier, summary, scope)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {uuid_v4(), client_id, program_id, now_text(), std::string(outcome), std::string(tier_name(tier)), summary,
       scope.dump()});
  if (!n.ok()) return n.failure();
  return Status::Ok();
}

Result<std::vector<Disclosure>> sharing_history(Database& db, const std::string& client_id,
                                                std::optional<int64_t> limit) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  std::vector<Disclosure> out;
  // The left join keeps disclosures that have no program; a plain join would drop them from the
  // history.
  Status s = guard->connection().each_row(
      "SELECT d.id, d.at, d.outcome, d.tier, d.summary, p.name, d.scope\n"
      "FROM disclosures d\n"
      "LEFT JOIN ai_programs p ON p.id = d.program_id\n"
      "WHERE d.client_id = ?1\n"
      "ORDER BY d.at DESC\n"
      "LIMIT ?2",
      {client_id, limit.value_or(kDefaultHistoryLimit)}, [&](const Statement& row) {
        Disclosure d{row.column_text(0), row.column_text(1), row.column_text(2),
                     row.column_text(3), row.column_text(4), plain_program_name(row.column_optional_text(5)),
                     std::nullopt,       std::nullopt,       std::nullopt};
        if (auto scope_text = row.column_optional_text(6)) {
          // With the last argument false, text that is not JSON gives a discarded value instead of
          // an exception. Such a row is still listed, only without its tool, reason and
          // categories.
          const auto scope = nlohmann::json::parse(*scope_text, nullptr, false);
          d.tool = string_member(scope, "tool");
          d.reason = string_member(scope, "reason");
          d.categories = count_member(scope, "categories");
        }
        out.push_back(std::move(d));
      });
  if (!s.ok()) return s.failure();
  return out;
}

}  // namespace quill
