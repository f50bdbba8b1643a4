// Contact rules: a phrase that puts every description containing it under one
// shared-as name. This file lists them for matching and brings the lines that
// rules made (`by_rule` 1) into line with the current rules. A line the person
// named or kept unnamed by hand is never changed by a rule; it only becomes
// rule-made when the winning rule gives it the very contact it already has.
//
// Thread safety: as the Connection passed in (the caller holds the Database
// lock). Nothing here opens a transaction: each runs inside the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

// One contact rule as listed for matching.
struct ContactRule {
  std::string id;
  std::string phrase;  // as the person typed it, for the screen
  std::string key;     // description_key of the phrase: what is matched
  std::string contact_id;
  std::string contact_name;  // "Contact 3"
};

// Every contact rule whose contact exists, ascending by key in byte order (the
// order winning_rule_for_key relies on). `schema` is one of the fixed names of
// contact_tidy.h. On failure the database's own error text.
Result<std::vector<ContactRule>> list_contact_rules(Connection& conn, std::string_view schema = "main");

// Works the rule-made lines out again for every stored description (live or
// deleted rows alike), then tidies contacts nothing uses. Returns the number of
// description keys whose line was written or deleted.
Result<int64_t> apply_contact_rules(Connection& conn);

// Hands `descriptions` back to the rules: drops the person's own lines for
// their keys (named or kept unnamed), then applies the rules. Returns the
// count of apply_contact_rules.
Result<int64_t> follow_contact_rules(Connection& conn, const std::vector<std::string>& descriptions);

}  // namespace quill
