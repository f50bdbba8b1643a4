// The category rule commands of the page: list the rules with what each one
// files, preview what a phrase would catch before it is saved, show which
// existing rule would still win given transactions, and create, move, remove
// and apply rules. Every command that changes data re-files the whole table
// in one transaction together with its action-log rows, then sends
// "data://changed" with documents and sharing.
//
// Thread safety: each command takes the database lock itself and holds it to
// its answer, the change event included.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

// One category rule with what it files now.
struct RuleRow {
  std::string id;
  std::string phrase;
  std::string category_id;
  std::string category_name;
  uint64_t filed = 0;  // rule-filed live rows this rule wins
  // Hand-filed live rows this rule wins whose category is not the rule's.
  std::vector<std::string> exceptions;
};
void to_json(nlohmann::ordered_json& j, const RuleRow& r);

// One transaction and the existing rule that would file it.
struct RuleMatch {
  std::string transaction_id;
  std::string rule_id;
  std::string phrase;
  std::string category_id;
  std::string category_name;
};
void to_json(nlohmann::ordered_json& j, const RuleMatch& m);

// What a phrase would catch if it were saved as a rule.
struct RulePreview {
  uint64_t matches = 0;  // live rows with a description whose key holds the phrase's key
  uint64_t chosen = 0;   // of those, hand-filed rows outside the request
  uint64_t longer = 0;   // of those, rule-filed rows kept by a rule with a longer key
  std::optional<std::string> taken_id;
  std::optional<std::string> taken_by;
};
void to_json(nlohmann::ordered_json& j, const RulePreview& p);

// Ordered by category name lower-cased, then by phrase.
[[nodiscard]] Result<std::vector<RuleRow>> rules_list(Database& db);
// Never refuses the phrase: one that cannot be tidied previews nothing.
[[nodiscard]] Result<RulePreview> rules_preview(Database& db, const std::string& phrase,
                                                const std::vector<std::string>& transaction_ids);
[[nodiscard]] Result<std::vector<RuleMatch>> rules_matched(Database& db,
                                                           const std::vector<std::string>& transaction_ids,
                                                           const std::optional<std::string>& proposed);
[[nodiscard]] Result<uint64_t> rules_create(App& app, Database& db, const std::string& phrase,
                                            const std::string& category_id);
[[nodiscard]] Result<uint64_t> rules_move(App& app, Database& db, const std::string& id,
                                          const std::string& category_id);
[[nodiscard]] Result<uint64_t> rules_follow(App& app, Database& db, const std::vector<std::string>& transaction_ids);
[[nodiscard]] Result<uint64_t> rules_remove(App& app, Database& db, const std::string& id);
// Saves (or moves) a rule, hands `following` back to the rules and files
// `filing` by hand, all in one transaction; answers the number filed by hand.
[[nodiscard]] Result<uint64_t> rules_file(App& app, Database& db, const std::vector<std::string>& filing,
                                          const std::optional<std::string>& category_id,
                                          const std::optional<std::string>& phrase,
                                          const std::vector<std::string>& following);

}  // namespace quill
