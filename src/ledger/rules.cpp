// Category rules: see rules.h.
#include "ledger/rules.h"

#include "aliases/rule_match.h"
#include "base/clock.h"
#include "base/time_text.h"
#include "db/action_log.h"

namespace quill {
namespace {

// One change the re-filing pass found, written after the read has finished so
// that no row is updated under the running query.
struct Refiling {
  std::string id;
  bool hand_back = false;  // only the flag is cleared
  // Stays empty when hand_back is set. Otherwise an empty target means the row is to be filed
  // under no category.
  std::optional<std::string> target;
};

std::string changed_category_text(uint64_t count) {
  return std::to_string(count) + " transactions changed category";
}

}  // namespace

// One-off form that keys the description on every call, where CategoryRuleMatcher remembers its
// answers. A missing description ends here, while an empty one is still keyed and matched. The
// returned pointer refers to an element of `rules`, so it lasts only while that vector is left
// unchanged.
const CategoryRule* winning_rule(const std::vector<CategoryRule>& rules,
                                 const std::optional<std::string>& description) {
  if (!description) return nullptr;
  return winning_rule_for_key(rules, description_key(*description));
}

// Looks in two caches, first by the raw text and then, through winner_for_key, by its key. Two
// texts that differ but share a key therefore cost two keyings and one match against the rules.
const CategoryRule* CategoryRuleMatcher::winner(const std::optional<std::string>& description) {
  if (!description) return nullptr;
  // The test is against end() and not for a null pointer, because nullptr is itself a remembered
  // answer: no rule wins.
  if (auto it = by_description_.find(*description); it != by_description_.end()) return it->second;
  const CategoryRule* won = winner_for_key(description_key(*description));
  by_description_.emplace(*description, won);
  return won;
}

const CategoryRule* CategoryRuleMatcher::winner_for_key(const std::string& key) {
  if (auto it = by_key_.find(key); it != by_key_.end()) return it->second;
  const CategoryRule* won = winning_rule_for_key(rules_, key);
  by_key_.emplace(key, won);
  return won;
}

// Runs one prepared lookup again for each id and leaves the matching to `matcher`, so ids with the
// same description share a single match.
Status each_winning_rule(Connection& conn, CategoryRuleMatcher& matcher, const std::vector<std::string>& ids,
                         WhichRows which,
                         const std::function<Status(const std::string& id, const CategoryRule* won)>& each) {
  auto read = conn.prepare(which == WhichRows::Live
                               ? "SELECT description FROM transactions WHERE id = ?1 AND deleted_at IS NULL"
                               : "SELECT description FROM transactions WHERE id = ?1");
  if (!read.ok()) return read.failure();
  for (const std::string& id : ids) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes before the bind on every round.
    read->reset();
    if (Status s = read->bind(1, id); !s.ok()) return s.failure();
    auto row = read->step();
    if (!row.ok()) return row.failure();
    // An id that finds no row, or under Live only a removed one, is passed over without an error
    // and `each` is not called for it.
    if (!*row) continue;
    if (Status s = each(id, matcher.winner(read->column_optional_text(0))); !s.ok()) return s;
  }
  return Status::Ok();
}

// The inner join also leaves out rows of the rules table whose category_id is null. The key order
// matters to the callers, since it settles ties between matching keys of equal length.
Result<std::vector<CategoryRule>> list_category_rules(Connection& conn) {
  std::vector<CategoryRule> rules;
  Status read = conn.each_row(
      "SELECT r.id, r.phrase, r.key, r.category_id, c.name FROM rules r\n"
      "JOIN categories c ON c.id = r.category_id AND c.deleted_at IS NULL\n"
      "ORDER BY r.key",
      {}, [&](const Statement& row) {
        rules.push_back(CategoryRule{row.column_text(0), row.column_text(1), row.column_text(2), row.column_text(3),
                                     row.column_text(4)});
      });
  if (!read.ok()) return read.failure();
  return rules;
}

Result<std::string> live_category_name(Connection& conn, std::string_view category_id) {
  auto name =
      conn.query_text("SELECT name FROM categories WHERE id = ?1 AND deleted_at IS NULL", {std::string(category_id)});
  if (!name.ok() || !name->has_value()) return fail(kCategoryGone);
  return **name;
}

// Unlike list_category_rules, this does not ask for a live category. A rule under a removed
// category files nothing but still occupies its key, and insert_category_rule refuses a second
// rule with that key.
Result<std::optional<KeyedRule>> category_rule_for_key(Connection& conn, std::string_view key) {
  std::optional<KeyedRule> found;
  Status read = conn.each_row(
      "SELECT r.id, c.id, c.name FROM rules r JOIN categories c ON c.id = r.category_id\n"
      "WHERE r.key = ?1 AND r.category_id IS NOT NULL",
      {std::string(key)}, [&](const Statement& row) {
        found = KeyedRule{row.column_text(0), row.column_text(1), row.column_text(2)};
      });
  if (!read.ok()) return read.failure();
  return found;
}

// Works in two phases: the read compares each row with its winning rule and collects the
// differences, then the writes carry them out. Removed rows are read and re-filed too, as neither
// query looks at deleted_at. A second run with the same rules and rows finds nothing to change.
Result<uint64_t> apply_category_rules(Connection& conn, const std::optional<std::string>& document_id) {
  auto rules = list_category_rules(conn);
  if (!rules.ok()) return rules.failure();
  CategoryRuleMatcher matcher(*rules);

  // Two texts rather than "?1 IS NULL OR document_id = ?1", so that one
  // document's rows are found through the (document_id, position) index.
  std::vector<SqlValue> params;
  std::string_view sql =
      "SELECT id, description, category_id, category_by_hand FROM transactions WHERE document_id = ?1";
  if (document_id) {
    params.push_back(*document_id);
  } else {
    // This text has no placeholder, so params must stay empty here.
    sql = "SELECT id, description, category_id, category_by_hand FROM transactions";
  }
  std::vector<Refiling> changes;
  Status read = conn.each_row(sql, params, [&](const Statement& row) {
    const CategoryRule* won = matcher.winner(row.column_optional_text(1));
    std::optional<std::string> target;
    if (won != nullptr) target = won->category_id;
    std::optional<std::string> current = row.column_optional_text(2);
    if (row.column_int64(3) == 1) {
      // Both sides must hold a category to count as agreement. A row filed by hand under no
      // category thus stays hand-filed even when no rule wins, and a later rule cannot claim it.
      if (target && current && *target == *current) changes.push_back(Refiling{row.column_text(0), true, {}});
    } else if (target != current) {
      // Two empty optionals compare equal, so an unfiled row without a winner is left alone. A row
      // in A whose winner is now in B gets target B; if nothing wins any more, the target is empty
      // and the category is cleared.
      changes.push_back(Refiling{row.column_text(0), false, std::move(target)});
    }
  });
  if (!read.ok()) return read.failure();
  if (changes.empty()) return uint64_t{0};

  const std::string now = now_text();
  // Leaves updated_at as it was, since the category itself does not change.
  auto hand_back = conn.prepare("UPDATE transactions SET category_by_hand = 0 WHERE id = ?1");
  if (!hand_back.ok()) return hand_back.failure();
  auto refile = conn.prepare("UPDATE transactions SET category_id = ?2, updated_at = ?3 WHERE id = ?1");
  if (!refile.ok()) return refile.failure();
  uint64_t count = 0;
  for (const Refiling& change : changes) {
    if (change.hand_back) {
      hand_back->reset();
      if (Status s = hand_back->bind(1, change.id); !s.ok()) return s.failure();
      if (Status s = hand_back->run(); !s.ok()) return s.failure();
      continue;
    }
    refile->reset();
    Status bound = refile->bind(1, change.id);
    if (bound.ok()) bound = refile->bind(2, change.target);
    if (bound.ok()) bound = refile->bind(3, now);
    if (!bound.ok()) return bound.failure();
    if (Status s = refile->run(); !s.ok()) return s.failure();
    count += static_cast<uint64_t>(conn.changes());
  }
  return count;
}

Result<uint64_t> file_by_hand(Connection& conn, const std::vector<std::string>& ids,
                              const std::optional<std::string>& category_id) {
  auto rules = list_category_rules(conn);
  if (!rules.ok()) return rules.failure();
  CategoryRuleMatcher matcher(*rules);
  const std::string now = now_text();
  auto write =
      conn.prepare("UPDATE transactions SET category_id = ?2, category_by_hand = ?3, updated_at = ?4 WHERE id = ?1");
  if (!write.ok()) return write.failure();
  uint64_t count = 0;
  Status filed =
      each_winning_rule(conn, matcher, ids, WhichRows::Live, [&](const std::string& id, const CategoryRule* won) {
        // Say the winning rule files under Transport: choosing Transport writes flag 0, while
        // choosing Food or no category writes 1. Without a winning rule, choosing no category
        // writes 0 and any category writes 1. A row with flag 0 follows later rule changes.
        const bool agrees = won != nullptr ? (category_id && *category_id == won->category_id) : !category_id;
        write->reset();
        Status bound = write->bind(1, id);
        if (bound.ok()) bound = write->bind(2, category_id);
        if (bound.ok()) bound = write->bind(3, int64_t{agrees ? 0 : 1});
        if (bound.ok()) bound = write->bind(4, now);
        if (!bound.ok()) return bound;
        if (Status s = write->run(); !s.ok()) return s;
        count += static_cast<uint64_t>(conn.changes());
        return Status::Ok();
      });
  if (!filed.ok()) return filed.failure();
  return count;
}

// The flags must be cleared before the pass, which would otherwise keep the hand-made choices. The
// count covers the whole table and the log text the ids given, so the two can differ: three ids
// already in their rules' categories log 3 and may return 0.
Result<uint64_t> release_to_rules(Connection& conn, const std::vector<std::string>& ids) {
  auto release = conn.prepare("UPDATE transactions SET category_by_hand = 0 WHERE id = ?1");
  if (!release.ok()) return release.failure();
  for (const std::string& id : ids) {
    release->reset();
    if (Status s = release->bind(1, id); !s.ok()) return s.failure();
    if (Status s = release->run(); !s.ok()) return s.failure();
  }
  auto count = apply_category_rules(conn, std::nullopt);
  if (!count.ok()) return count.failure();
  log_action(conn, ActionKind::Write, std::nullopt,
             "let the rules categorize " + std::to_string(ids.size()) + " transactions");
  return count;
}

// All refusals come before the INSERT, so a refused phrase or category leaves the table untouched.
Result<uint64_t> insert_category_rule(Connection& conn, std::string_view typed_phrase, const std::string& category_id) {
  auto tidied = normalize_phrase(typed_phrase);
  if (!tidied.ok()) return tidied.failure();
  auto name = live_category_name(conn, category_id);
  if (!name.ok()) return name.failure();
  auto taken = category_rule_for_key(conn, tidied->key);
  if (!taken.ok()) return taken.failure();
  if (taken->has_value()) return fail(tidied->phrase + " already goes to " + (*taken)->category_name);
  auto inserted =
      conn.execute("INSERT INTO rules (id, phrase, key, category_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                   {uuid_v4(), tidied->phrase, tidied->key, category_id, now_text()});
  if (!inserted.ok()) return inserted.failure();
  // Must follow the INSERT, because the pass lists the rules afresh. If it fails, the new rule is
  // undone only by the caller's transaction.
  auto count = apply_category_rules(conn, std::nullopt);
  if (!count.ok()) return count.failure();
  log_action(conn, ActionKind::Write, std::nullopt, "added a rule for " + *name + "; " + changed_category_text(*count));
  return count;
}

Result<uint64_t> move_category_rule(Connection& conn, const std::string& rule_id, const std::string& category_id) {
  auto name = live_category_name(conn, category_id);
  if (!name.ok()) return name.failure();
  // The null check confines the update to category rules; the id of any other row in this table is
  // answered with kRuleGone. SQLite counts matched rows, so moving a rule to the category it
  // already has still succeeds.
  auto moved = conn.execute("UPDATE rules SET category_id = ?2 WHERE id = ?1 AND category_id IS NOT NULL",
                            {rule_id, category_id});
  if (!moved.ok()) return moved.failure();
  if (*moved == 0) return fail(kRuleGone);
  auto count = apply_category_rules(conn, std::nullopt);
  if (!count.ok()) return count.failure();
  log_action(conn, ActionKind::Write, std::nullopt, "moved a rule to " + *name + "; " + changed_category_text(*count));
  return count;
}

// Rule-filed rows the rule was winning fall to the next best match. With keys GRAB and GRAB FOOD,
// removing the longer one hands its rows to the shorter; with no other match they end up without a
// category.
Result<uint64_t> remove_category_rule(Connection& conn, const std::string& rule_id) {
  auto removed = conn.execute("DELETE FROM rules WHERE id = ?1 AND category_id IS NOT NULL", {rule_id});
  if (!removed.ok()) return removed.failure();
  if (*removed == 0) return fail(kRuleGone);
  auto count = apply_category_rules(conn, std::nullopt);
  if (!count.ok()) return count.failure();
  log_action(conn, ActionKind::Write, std::nullopt, "removed a rule; " + changed_category_text(*count));
  return count;
}

// Finding no rules to delete is not a refusal here, unlike in remove_category_rule, and the pass
// still runs. Deleting the rules also frees their keys for new ones. Rows filed by hand under the
// category keep it.
Result<uint64_t> delete_category_rules(Connection& conn, const std::string& category_id) {
  auto removed = conn.execute("DELETE FROM rules WHERE category_id = ?1", {category_id});
  if (!removed.ok()) return removed.failure();
  return apply_category_rules(conn, std::nullopt);
}

}  // namespace quill
