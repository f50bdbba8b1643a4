// Contact rules and their application to the stored lines; see contact_rules.h. Kept free of commands, so that the
// storing of a statement applies them inside its own transaction as the commands do.
#include "aliases/contact_rules.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "aliases/contact_tidy.h"
#include "aliases/description_key.h"
#include "aliases/rule_match.h"
#include "base/time_text.h"

namespace quill {
namespace {

struct Line {
  std::optional<std::string> contact;
  bool by_rule = false;
};

// Runs a prepared statement with `params` and answers the rows it changed.
Result<int64_t> run_changes(Connection& conn, Statement& stmt, const std::vector<SqlValue>& params) {
  stmt.reset();
  if (Status b = stmt.bind_all(params); !b.ok()) return b.failure();
  if (Status r = stmt.run(); !r.ok()) return r.failure();
  return conn.changes();
}

}  // namespace

Result<std::vector<ContactRule>> list_contact_rules(Connection& conn, std::string_view schema) {
  const std::string s = checked_schema(schema);
  // Through the connection's kept statements: every filing reads the rules.
  std::vector<ContactRule> rules;
  bool all_text = true;
  Status read = conn.each_row("SELECT r.id, r.phrase, r.key, c.id, c.name FROM " + s + ".rules r JOIN " + s +
                                  ".contacts c ON c.id = r.contact_id ORDER BY r.key",
                              {}, [&](const Statement& row) {
                                for (int col = 0; col < 5; ++col) all_text = all_text && row.column_is_text(col);
                                if (!all_text) return;
                                rules.push_back({row.column_text(0), row.column_text(1), row.column_text(2),
                                                 row.column_text(3), row.column_text(4)});
                              });
  if (!read.ok()) return read.failure();
  if (!all_text) return fail("a shared-as rule holds a value that is not text");
  return rules;
}

Result<int64_t> apply_contact_rules(Connection& conn) {
  auto rules = list_contact_rules(conn);
  if (!rules.ok()) return rules.failure();

  std::unordered_map<std::string, Line> lines;
  Status read = conn.each_row("SELECT key, contact, by_rule FROM contact_lines", {}, [&](const Statement& row) {
    lines.emplace(row.column_text(0), Line{row.column_optional_text(1), row.column_int64(2) == 1});
  });
  if (!read.ok()) return read.failure();

  // Without rules a key can only lose a line a rule once made; when no line
  // was made by a rule either, no key can change, and the walk over every
  // stored description (each filed statement adds to it) is skipped.
  const bool any_by_rule =
      std::any_of(lines.begin(), lines.end(), [](const auto& entry) { return entry.second.by_rule; });
  if (rules->empty() && !any_by_rule) {
    if (auto tidied = tidy_contacts(conn, kSchemaMain); !tidied.ok()) return tidied.failure();
    return int64_t{0};
  }

  // Each distinct key once, with the first wording read for it.
  std::unordered_map<std::string, std::string> wordings;
  read = conn.each_row("SELECT description FROM transactions WHERE description IS NOT NULL", {},
                       [&](const Statement& row) {
                         std::string description = row.column_text(0);
                         std::string key = description_key(description);
                         if (!key.empty()) wordings.try_emplace(std::move(key), std::move(description));
                       });
  if (!read.ok()) return read.failure();

  const std::string now = now_text();
  std::optional<Statement> insert, update, remove, adopt;
  auto prepared = [&](std::optional<Statement>& slot, const char* sql) -> Result<Statement*> {
    if (!slot) {
      auto stmt = conn.prepare(sql);
      if (!stmt.ok()) return stmt.failure();
      slot = std::move(*stmt);
    }
    return &*slot;
  };

  int64_t count = 0;
  for (const auto& [key, wording] : wordings) {
    const ContactRule* winner = winning_rule_for_key(*rules, key);
    auto found = lines.find(key);
    const Line* line = found == lines.end() ? nullptr : &found->second;
    Result<int64_t> changed = int64_t{0};
    if (line == nullptr) {
      if (winner == nullptr) continue;
      auto stmt = prepared(insert,
                           "INSERT INTO contact_lines (key, description, contact, by_rule, created_at) "
                           "VALUES (?1, ?2, ?3, 1, ?4)");
      if (!stmt.ok()) return stmt.failure();
      changed = run_changes(conn, **stmt, {key, wording, winner->contact_id, now});
    } else if (line->by_rule) {
      if (winner == nullptr) {
        auto stmt = prepared(remove, "DELETE FROM contact_lines WHERE key = ?1 AND by_rule = 1");
        if (!stmt.ok()) return stmt.failure();
        changed = run_changes(conn, **stmt, {key});
      } else if (line->contact != winner->contact_id) {
        // The line keeps its first wording and its creation time.
        auto stmt = prepared(update, "UPDATE contact_lines SET contact = ?2, by_rule = 1 WHERE key = ?1");
        if (!stmt.ok()) return stmt.failure();
        changed = run_changes(conn, **stmt, {key, winner->contact_id});
      }
    } else if (line->contact.has_value() && winner != nullptr && *line->contact == winner->contact_id) {
      // The person's choice agrees with the rule: from now on it follows the rule. Not counted.
      auto stmt = prepared(adopt, "UPDATE contact_lines SET by_rule = 1 WHERE key = ?1");
      if (!stmt.ok()) return stmt.failure();
      if (auto r = run_changes(conn, **stmt, {key}); !r.ok()) return r.failure();
    }
    if (!changed.ok()) return changed.failure();
    count += *changed;
  }
  if (auto tidied = tidy_contacts(conn, kSchemaMain); !tidied.ok()) return tidied.failure();
  return count;
}

Result<int64_t> follow_contact_rules(Connection& conn, const std::vector<std::string>& descriptions) {
  if (!descriptions.empty()) {
    auto stmt = conn.prepare("DELETE FROM contact_lines WHERE key = ?1 AND by_rule = 0");
    if (!stmt.ok()) return stmt.failure();
    for (const std::string& description : descriptions) {
      if (auto r = run_changes(conn, *stmt, {description_key(description)}); !r.ok()) return r.failure();
    }
  }
  return apply_contact_rules(conn);
}

}  // namespace quill
