// Category rules: a rule says that a description containing a phrase goes
// under a category ("a description containing GRAB goes under Transport").
// This module chooses the winning rule for a description and files
// transactions, by the rules or by hand; a typed phrase is tidied as a contact
// rule's is (normalize_phrase, aliases/description_key.h).
//
// Filing state of one transaction row:
//
//   rule-filed (category_by_hand = 0) --file_by_hand, disagreeing--> hand-filed
//   hand-filed (category_by_hand = 1) --file_by_hand agreeing, release_to_rules,
//                                       or re-filing finding the same category--> rule-filed
//
// Invariants kept by apply_category_rules:
//   (1) a rule-filed row is in the category of its winning rule, or in none when
//       no rule wins or it has no description;
//   (2) a hand-filed row keeps what the person chose, including no category;
//       a rule never overwrites it.
// Every change to the rule set re-files the whole table in the same operation.
//
// None of these operations opens a transaction: each runs inside its caller's
// transaction when there is one. The commands that change several rows open
// one around the whole change and its action-log row (db/one_transaction.h).
//
// Thread safety: every function runs on its caller's thread with the database
// lock held by the caller; nothing here keeps state between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "aliases/description_key.h"
#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

inline constexpr const char* kCategoryGone = "that category is no longer there";
inline constexpr const char* kRuleGone = "that rule is no longer there";

// One category rule as listed for matching, in key order.
struct CategoryRule {
  std::string id;
  std::string phrase;
  std::string key;  // description_key of the phrase; what is matched
  std::string category_id;
  std::string category_name;  // the name of the rule's live category
};

// REQUIRES: `rules` as listed by list_category_rules (ascending key).
// Returns the winning rule for `description` (nullptr when it has none or no
// rule matches): the longest matching key, ties to the first in key order.
const CategoryRule* winning_rule(const std::vector<CategoryRule>& rules, const std::optional<std::string>& description);

// The winner for many descriptions in one pass: each distinct description is
// keyed once, and each distinct key is matched against the rules once.
// REQUIRES: `rules` outlives the matcher and is not changed meanwhile.
class CategoryRuleMatcher {
 public:
  explicit CategoryRuleMatcher(const std::vector<CategoryRule>& rules) : rules_(rules) {}
  const CategoryRule* winner(const std::optional<std::string>& description);
  // The winner for a description key.
  const CategoryRule* winner_for_key(const std::string& key);

 private:
  const std::vector<CategoryRule>& rules_;
  std::unordered_map<std::string, const CategoryRule*> by_description_;
  std::unordered_map<std::string, const CategoryRule*> by_key_;
};

// Which transactions of a list of ids are asked about: the live ones, or every
// one still in the table.
enum class WhichRows { Live, Any };

// Calls `each(id, winner)` for every transaction of `ids` that `which` finds, in
// the order of `ids`, with the rule that wins for its description (nullptr when
// none does); stops at the first failure `each` returns.
// Failure: the database's error text, or the first of `each`.
[[nodiscard]] Status each_winning_rule(
    Connection& conn, CategoryRuleMatcher& matcher, const std::vector<std::string>& ids, WhichRows which,
    const std::function<Status(const std::string& id, const CategoryRule* won)>& each);

// Every category rule whose category is live, ascending by key in byte order.
// Failure: the database's error text.
[[nodiscard]] Result<std::vector<CategoryRule>> list_category_rules(Connection& conn);

// The name of the live category `category_id`; "that category is no longer
// there" when it is missing, removed or cannot be read.
[[nodiscard]] Result<std::string> live_category_name(Connection& conn, std::string_view category_id);

// The category rule with exactly `key`, with its category (removed or not).
struct KeyedRule {
  std::string rule_id;
  std::string category_id;
  std::string category_name;
};
[[nodiscard]] Result<std::optional<KeyedRule>> category_rule_for_key(Connection& conn, std::string_view key);

// Re-files the rows of one document (every row when none) by the rules.
// Returns the number of rows whose category changed; a hand-filed row that
// agrees with the rules is handed back without being counted.
[[nodiscard]] Result<uint64_t> apply_category_rules(Connection& conn, const std::optional<std::string>& document_id);

// Files every live row of `ids` under `category_id` (none: no category),
// marking it hand-filed unless the choice agrees with the rules. The category
// is not looked up here. Returns the number of live rows filed.
[[nodiscard]] Result<uint64_t> file_by_hand(Connection& conn, const std::vector<std::string>& ids,
                                            const std::optional<std::string>& category_id);

// Hands `ids` back to the rules and re-files the table; logs "let the rules
// categorize {} transactions" with the number of ids given. Returns the number
// of rows whose category changed.
[[nodiscard]] Result<uint64_t> release_to_rules(Connection& conn, const std::vector<std::string>& ids);

// Adds a rule and re-files the table; logs "added a rule for {}; {}
// transactions changed category". Refusals: those of normalize_phrase,
// "that category is no longer there", "{} already goes to {}".
[[nodiscard]] Result<uint64_t> insert_category_rule(Connection& conn, std::string_view typed_phrase,
                                                    const std::string& category_id);

// Points a category rule at another live category and re-files the table;
// logs "moved a rule to {}; {} transactions changed category". Refusals:
// "that category is no longer there", "that rule is no longer there".
[[nodiscard]] Result<uint64_t> move_category_rule(Connection& conn, const std::string& rule_id,
                                                  const std::string& category_id);

// Deletes one category rule and re-files the table; logs "removed a rule; {}
// transactions changed category". Refusal: "that rule is no longer there".
[[nodiscard]] Result<uint64_t> remove_category_rule(Connection& conn, const std::string& rule_id);

// Deletes every rule of a (removed) category and re-files the table; logs
// nothing (the category's removal writes the row).
[[nodiscard]] Result<uint64_t> delete_category_rules(Connection& conn, const std::string& category_id);

}  // namespace quill
