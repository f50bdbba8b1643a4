// The category rule commands: see rule_commands.h.
#include "ledger/rule_commands.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "aliases/description_key.h"
#include "aliases/rule_match.h"
#include "app/change_events.h"
#include "banking/unicode_text.h"
#include "db/one_transaction.h"
#include "ledger/categories.h"
#include "ledger/json_fields.h"
#include "ledger/rules.h"

namespace quill {
namespace {

// Runs a rule change under the lock in one transaction and announces it.
template <class Body>
Result<uint64_t> change_rules(App& app, Database& db, Body&& body) {
  // The guard lives until the function returns, so the event below goes out while the lock is
  // still held.
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  // The body's own refusal comes back through count, and the early return then skips the event: a
  // change that failed is never announced.
  auto count = in_one_transaction(conn, [&] { return body(conn); });
  if (!count.ok()) return count.failure();
  // Sent after any success, even when the count is 0, since a rule can be added or moved without
  // touching a row.
  emit_changed(app, {ChangeTopic::Documents, ChangeTopic::Sharing});
  return count;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const RuleRow& r) {
  j = nlohmann::ordered_json{{"id", r.id},
                             {"phrase", r.phrase},
                             {"category_id", r.category_id},
                             {"category_name", r.category_name},
                             {"filed", r.filed},
                             {"exceptions", r.exceptions}};
}

void to_json(nlohmann::ordered_json& j, const RuleMatch& m) {
  j = nlohmann::ordered_json{{"transaction_id", m.transaction_id},
                             {"rule_id", m.rule_id},
                             {"phrase", m.phrase},
                             {"category_id", m.category_id},
                             {"category_name", m.category_name}};
}

// Both taken fields are written even when no rule holds the phrase, as null, so the page finds the
// same keys in each reply.
void to_json(nlohmann::ordered_json& j, const RulePreview& p) {
  j = nlohmann::ordered_json{{"matches", p.matches},
                             {"chosen", p.chosen},
                             {"longer", p.longer},
                             {"taken_id", text_or_null(p.taken_id)},
                             {"taken_by", text_or_null(p.taken_by)}};
}

// The figures are not stored: each call matches the live, described transactions against the rules
// again and tallies the winners.
Result<std::vector<RuleRow>> rules_list(Database& db) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto rules = list_category_rules(conn);
  if (!rules.ok()) return rules.failure();
  std::vector<RuleRow> rows;
  rows.reserve(rules->size());
  // Keyed by the address of each rule inside *rules, which the matcher's winners point to as well.
  // The list must not grow, shrink or be reordered while this map and the matcher are in use.
  std::unordered_map<const CategoryRule*, size_t> row_of;
  for (const CategoryRule& rule : *rules) {
    row_of.emplace(&rule, rows.size());
    rows.push_back(RuleRow{rule.id, rule.phrase, rule.category_id, rule.category_name, 0, {}});
  }
  CategoryRuleMatcher matcher(*rules);
  Status read = conn.each_row(
      "SELECT id, description, category_id, category_by_hand FROM transactions\n"
      "WHERE deleted_at IS NULL AND description IS NOT NULL",
      {}, [&](const Statement& row) {
        const CategoryRule* won = matcher.winner(row.column_optional_text(1));
        if (won == nullptr) return;
        RuleRow& winner = rows[row_of.at(won)];
        // A row not filed by hand counts for its winning rule. One filed by hand is an exception
        // only if its category differs, and having no category counts as different. With a rule
        // for category A and four matching rows, one automatic and three by hand under A, B and
        // none, filed is 1 and exceptions holds 2 ids; the row by hand under A is in neither.
        if (row.column_int64(3) != 1) {
          ++winner.filed;
        } else if (row.column_optional_text(2) != won->category_id) {
          winner.exceptions.push_back(row.column_text(0));
        }
      });
  if (!read.ok()) return read.failure();
  // Each category name is lower-cased once, not once per comparison.
  std::vector<std::pair<std::string, RuleRow>> keyed;
  keyed.reserve(rows.size());
  // The lower-cased name is made before the pair's constructor moves the row, so the name is still
  // there to read. Sorting waits until the query is done because row_of holds positions in rows.
  for (RuleRow& row : rows) keyed.emplace_back(lower_case(row.category_name), std::move(row));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.phrase < b.second.phrase;
  });
  rows.clear();
  for (auto& [name, row] : keyed) rows.push_back(std::move(row));
  return rows;
}

Result<RulePreview> rules_preview(Database& db, const std::string& phrase,
                                  const std::vector<std::string>& transaction_ids) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  RulePreview preview;
  auto tidied = normalize_phrase(phrase);
  // A phrase that cannot be normalized is answered with an empty preview, all counts 0, and not
  // with a failure.
  if (!tidied.ok()) return preview;
  auto rules = list_category_rules(conn);
  if (!rules.ok()) return rules.failure();
  auto taken = category_rule_for_key(conn, tidied->key);
  if (!taken.ok()) return taken.failure();
  if (*taken) {
    preview.taken_id = (*taken)->rule_id;
    preview.taken_by = (*taken)->category_name;
  }
  const std::unordered_set<std::string> in_request(transaction_ids.begin(), transaction_ids.end());
  // Per distinct description: whether the phrase catches it, and whether its
  // current winner has a longer key (so keeps it).
  struct Caught {
    bool matches = false;
    // Stays false for a description the phrase does not catch, as its winner is not looked up.
    bool kept_by_longer = false;
  };
  std::unordered_map<std::string, Caught> seen;
  CategoryRuleMatcher matcher(*rules);
  Status read = conn.each_row(
      "SELECT id, description, category_by_hand FROM transactions\n"
      "WHERE deleted_at IS NULL AND description IS NOT NULL",
      {}, [&](const Statement& row) {
        std::string description = row.column_text(1);
        auto it = seen.find(description);
        // Only the key and the match are remembered per description; the counts below still rise
        // per row. Twelve rows with one description cost one key but add 12 to matches.
        if (it == seen.end()) {
          Caught caught;
          const std::string key = description_key(description);
          if (key.find(tidied->key) != std::string::npos) {
            caught.matches = true;
            const CategoryRule* won = matcher.winner_for_key(key);
            // Strictly longer, in bytes: against a proposed key of 6 bytes, a winner of 9 keeps
            // the row, while a winner of 6 does not count as longer.
            caught.kept_by_longer = won != nullptr && won->key.size() > tidied->key.size();
          }
          it = seen.emplace(std::move(description), caught).first;
        }
        if (!it->second.matches) return;
        ++preview.matches;
        // The choice by hand is tested first, so such a row never counts as longer, and one that
        // is part of the request adds to matches alone. Of 10 matches with 3 by hand, 1 of them in
        // the request, and 2 others held by longer rules, the answer is matches 10, chosen 2,
        // longer 2.
        if (row.column_int64(2) == 1) {
          if (!in_request.contains(row.column_text(0))) ++preview.chosen;
        } else if (it->second.kept_by_longer) {
          ++preview.longer;
        }
      });
  if (!read.ok()) return read.failure();
  return preview;
}

Result<std::vector<RuleMatch>> rules_matched(Database& db, const std::vector<std::string>& transaction_ids,
                                             const std::optional<std::string>& proposed) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto rules = list_category_rules(conn);
  if (!rules.ok()) return rules.failure();
  if (proposed) {
    // A proposal that cannot be normalized is ignored, and the rows are matched against the stored
    // rules alone.
    if (auto tidied = normalize_phrase(*proposed); tidied.ok()) {
      // The proposal stands in for a stored rule with the same key, so the two never compete. Only
      // this call's copy of the list changes, not the database.
      std::erase_if(*rules, [&](const CategoryRule& rule) { return rule.key == tidied->key; });
      // The proposal has no id: a win by it is a row the proposal would take.
      rules->push_back(CategoryRule{{}, {}, tidied->key, {}, {}});
      std::stable_sort(rules->begin(), rules->end(),
                       [](const CategoryRule& a, const CategoryRule& b) { return a.key < b.key; });
    }
  }
  // Built only after the list is final, because adding or sorting rules moves them in memory and
  // the winners are pointers to them.
  CategoryRuleMatcher matcher(*rules);
  std::vector<RuleMatch> matches;
  Status read = each_winning_rule(
      conn, matcher, transaction_ids, WhichRows::Any, [&](const std::string& id, const CategoryRule* won) {
        // Rows without a winner and rows the proposal wins are both left out, so the answer holds
        // just those that a stored rule would still file.
        if (won != nullptr && !won->id.empty())
          matches.push_back(RuleMatch{id, won->id, won->phrase, won->category_id, won->category_name});
        return Status::Ok();
      });
  if (!read.ok()) return read.failure();
  return matches;
}

// The lambda's references stay valid because change_rules runs the body before it returns. The
// count is the one insert_category_rule gives, passed on unchanged.
Result<uint64_t> rules_create(App& app, Database& db, const std::string& phrase, const std::string& category_id) {
  return change_rules(app, db, [&](Connection& conn) { return insert_category_rule(conn, phrase, category_id); });
}

Result<uint64_t> rules_move(App& app, Database& db, const std::string& id, const std::string& category_id) {
  return change_rules(app, db, [&](Connection& conn) { return move_category_rule(conn, id, category_id); });
}

Result<uint64_t> rules_follow(App& app, Database& db, const std::vector<std::string>& transaction_ids) {
  return change_rules(app, db, [&](Connection& conn) { return release_to_rules(conn, transaction_ids); });
}

Result<uint64_t> rules_remove(App& app, Database& db, const std::string& id) {
  return change_rules(app, db, [&](Connection& conn) { return remove_category_rule(conn, id); });
}

Result<uint64_t> rules_file(App& app, Database& db, const std::vector<std::string>& filing,
                            const std::optional<std::string>& category_id, const std::optional<std::string>& phrase,
                            const std::vector<std::string>& following) {
  return change_rules(app, db, [&](Connection& conn) -> Result<uint64_t> {
    // A rule needs a category to file under, so a phrase sent without one is passed over and the
    // rows are still filed below.
    if (phrase && category_id) {
      auto tidied = normalize_phrase(*phrase);
      if (!tidied.ok()) return tidied.failure();
      auto existing = category_rule_for_key(conn, tidied->key);
      if (!existing.ok()) return existing.failure();
      // Three cases by the phrase's key: no rule yet, so one is added; a rule for another
      // category, so it is moved here; a rule already for this category, so nothing is done.
      // Saving the same phrase and category twice therefore does not try to insert a duplicate.
      if (!*existing) {
        if (auto added = insert_category_rule(conn, *phrase, *category_id); !added.ok()) return added.failure();
      } else if ((*existing)->category_id != *category_id) {
        if (auto moved = move_category_rule(conn, (*existing)->rule_id, *category_id); !moved.ok())
          return moved.failure();
      }
    }
    // Comes after the rule change, so the released rows meet the rules as they now stand, the new
    // or moved one included.
    if (!following.empty()) {
      if (auto released = release_to_rules(conn, following); !released.ok()) return released.failure();
    }
    // Last, so an id in both lists ends up filed by hand. Only these rows are counted: an empty
    // filing list answers 0 even if a rule was added above. If the category is gone, this failure
    // fails the whole body, and the steps before it are undone with it.
    return file_transactions(conn, filing, category_id);
  });
}

}  // namespace quill
