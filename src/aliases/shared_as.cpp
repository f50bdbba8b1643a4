// What each description is shared as; see shared_as.h. Apart from the commands, since the ledger list and the
// statement pages look names up, on the open database or an attached copy.
#include "aliases/shared_as.h"

#include <unordered_set>

#include "aliases/contact_rules.h"
#include "aliases/contact_tidy.h"
#include "aliases/description_key.h"
#include "aliases/rule_match.h"

namespace quill {
namespace {

std::string names_sql(const std::string& s) {
  return "SELECT c.name FROM " + s + ".contact_lines l JOIN " + s + ".contacts c ON c.id = l.contact WHERE l.key = ?1";
}
std::string nicknames_sql(const std::string& s) {
  return "SELECT c.nickname FROM " + s + ".contact_lines l JOIN " + s +
         ".contacts c ON c.id = l.contact WHERE l.key = ?1 AND c.nickname IS NOT NULL";
}
std::string by_rule_sql(const std::string& s) {
  return "SELECT 1 FROM " + s + ".contact_lines WHERE key = ?1 AND by_rule = 1";
}

// Runs `stmt` for one key: its first column's text, or nothing without a row.
Result<std::optional<std::string>> first_text(Statement& stmt, const std::string& key) {
  stmt.reset();
  if (Status b = stmt.bind(1, key); !b.ok()) return b.failure();
  auto row = stmt.step();
  if (!row.ok()) return row.failure();
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(stmt.column_text(0));
}

// Runs `sql` (one parameter: the key) once per distinct description; a row
// enters the description with the text of its first column.
Result<SharedAsMap> look_up_each(Connection& conn, const std::vector<std::string>& descriptions,
                                 const std::string& sql) {
  SharedAsMap found;
  if (descriptions.empty()) return found;
  auto stmt = conn.prepare(sql);
  if (!stmt.ok()) return stmt.failure();
  std::unordered_set<std::string_view> seen;
  for (const std::string& description : descriptions) {
    if (!seen.insert(description).second) continue;
    auto text = first_text(*stmt, description_key(description));
    if (!text.ok()) return text.failure();
    if (*text) found.emplace(description, std::move(**text));
  }
  return found;
}

// The phrase of the rule that named the line of `key`, when a rule did.
Result<std::optional<std::string>> rule_for_key(Statement& by_rule, const std::vector<ContactRule>& rules,
                                                const std::string& key) {
  auto named = first_text(by_rule, key);
  if (!named.ok()) return named.failure();
  if (!*named) return std::optional<std::string>();
  // Rules are applied again after every change, so today's winner is the rule that named the line.
  if (const ContactRule* winner = winning_rule_for_key(rules, key)) return std::optional<std::string>(winner->phrase);
  return std::optional<std::string>();
}

}  // namespace

Result<SharedAsMap> shared_as_names(Connection& conn, const std::vector<std::string>& descriptions,
                                    std::string_view schema) {
  return look_up_each(conn, descriptions, names_sql(checked_schema(schema)));
}

Result<SharedAsMap> shared_as_nicknames(Connection& conn, const std::vector<std::string>& descriptions,
                                        std::string_view schema) {
  return look_up_each(conn, descriptions, nicknames_sql(checked_schema(schema)));
}

Result<SharedAsMap> shared_as_rules(Connection& conn, const std::vector<std::string>& descriptions,
                                    std::string_view schema) {
  const std::string s = checked_schema(schema);
  SharedAsMap found;
  if (descriptions.empty()) return found;
  auto rules = list_contact_rules(conn, s);
  if (!rules.ok()) return rules.failure();
  auto stmt = conn.prepare(by_rule_sql(s));
  if (!stmt.ok()) return stmt.failure();
  std::unordered_set<std::string_view> seen;
  for (const std::string& description : descriptions) {
    if (!seen.insert(description).second) continue;
    auto phrase = rule_for_key(*stmt, *rules, description_key(description));
    if (!phrase.ok()) return phrase.failure();
    if (*phrase) found.emplace(description, std::move(**phrase));
  }
  return found;
}

Result<SharedAsLookup> SharedAsLookup::prepare(Connection& conn, std::string_view schema) {
  const std::string s = checked_schema(schema);
  auto rules = list_contact_rules(conn, s);
  if (!rules.ok()) return rules.failure();
  SharedAsLookup lookup;
  // The same answers as names_sql, nicknames_sql and by_rule_sql, for every key at once.
  Status read = conn.each_row("SELECT l.key, c.name, c.nickname, l.by_rule FROM " + s + ".contact_lines l LEFT JOIN " +
                                  s + ".contacts c ON c.id = l.contact",
                              {}, [&](const Statement& row) {
                                SharedAs line;
                                if (!row.column_is_null(1)) line.name = row.column_text(1);
                                if (!row.column_is_null(2)) line.nickname = row.column_text(2);
                                std::string key = row.column_text(0);
                                if (row.column_int64(3) == 1) {
                                  // Rules are applied again after every change, so today's winner is the rule that
                                  // named the line.
                                  if (const ContactRule* winner = winning_rule_for_key(*rules, key))
                                    line.rule = winner->phrase;
                                }
                                if (line.name || line.nickname || line.rule)
                                  lookup.lines_.emplace(std::move(key), std::move(line));
                              });
  if (!read.ok()) return read.failure();
  return lookup;
}

const SharedAs* SharedAsLookup::find_by_key(std::string_view key) const {
  auto found = lines_.find(key);
  return found == lines_.end() ? nullptr : &found->second;
}

}  // namespace quill
