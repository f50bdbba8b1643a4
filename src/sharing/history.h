// The disclosure history: one row for every request an AI made for figures,
// shared or refused, written before anything is sent. It keeps counts and
// scope (the tool, accounts, months, a refusal's reason), never contents.
//
// Thread safety: insert_disclosure runs on the caller's connection under the
// database lock; sharing_history takes the lock itself.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "sharing/grants.h"

namespace quill {

struct Disclosure {
  std::string id;
  std::string at;
  std::string outcome;
  std::string tier;
  std::string summary;
  std::optional<std::string> program;
  std::optional<std::string> tool;
  std::optional<std::string> reason;
  // How many category names went with what was sent (the scope's
  // "categories"); none where the answer could carry no category.
  std::optional<uint64_t> categories;
};
void to_json(nlohmann::ordered_json& j, const Disclosure& d);

// Writes one row; the scope is stored as compact JSON. The program row is
// found by the program's name as it was kept (plain_program_name).
Status insert_disclosure(Connection& conn, const std::string& client_id, const std::optional<std::string>& program,
                         std::string_view outcome, Tier tier, const std::string& summary,
                         const nlohmann::ordered_json& scope);

// One client's history, newest first; at most `limit` rows (200 when absent,
// every row when negative).
Result<std::vector<Disclosure>> sharing_history(Database& db, const std::string& client_id,
                                                std::optional<int64_t> limit);

}  // namespace quill
