// The commands that add, remove and preview contact rules:
// contacts_rule_add, contacts_rule_remove, contacts_rule_matched and
// contacts_rule_preview, and save_contact_rule, which contacts_share shares.
// Every change is followed at once by apply_contact_rules. Adding and
// removing run in one transaction with their action-log row.
//
// Thread safety: each command takes the Database lock for its whole run;
// save_contact_rule runs on the caller's connection under the caller's hold.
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

// One description and the existing contact rule that would name it.
struct ContactRuleMatch {
  std::string description;  // exactly as the request sent it
  std::string rule_id;
  std::string phrase;
  std::string contact;  // the rule's contact id
  std::string name;     // that contact's name
};

// What a rule with a typed phrase would catch, in live transaction rows.
struct ContactRulePreview {
  uint64_t matches = 0;
  uint64_t chosen = 0;  // rows whose line the person set by hand (not in the request)
  uint64_t longer = 0;  // rows a longer existing rule already wins
  std::optional<std::string> taken_by;
};

void to_json(nlohmann::ordered_json& j, const ContactRuleMatch& match);
void to_json(nlohmann::ordered_json& j, const ContactRulePreview& preview);

// Adds the rule, or moves the contact rule with the same key to `contact_id`,
// applies the contact rules, and logs; returns their count. Runs on the
// caller's connection (inside its transaction when it has one).
Result<int64_t> save_contact_rule(Connection& conn, const std::string& phrase, const std::string& contact_id);

Status contacts_rule_add(App& app, Database& db, const std::string& phrase, const std::string& contact);
Result<int64_t> contacts_rule_remove(App& app, Database& db, const std::string& id);
Result<std::vector<ContactRuleMatch>> contacts_rule_matched(Database& db, const std::vector<std::string>& descriptions,
                                                            const std::optional<std::string>& proposed);
Result<ContactRulePreview> contacts_rule_preview(Database& db, const std::string& phrase,
                                                 const std::vector<std::string>& descriptions);

}  // namespace quill
