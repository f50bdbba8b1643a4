#include "aliases/shared_as.h"

#include <unordered_set>

#include "aliases/contact_rules.h"
#include "aliases/contact_tidy.h"
#include "aliases/description_key.h"
#include "aliases/rule_match.h"

namespace quill {
namespace {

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
    stmt->reset();
    if (Status b = stmt->bind(1, description_key(description)); !b.ok()) return b.failure();
    auto row = stmt->step();
    if (!row.ok()) return row.failure();
    if (*row) found.emplace(description, stmt->column_text(0));
  }
  return found;
}

}  // namespace

Result<SharedAsMap> shared_as_names(Connection& conn, const std::vector<std::string>& descriptions,
                                    std::string_view schema) {
  const std::string s = checked_schema(schema);
  return look_up_each(
      conn, descriptions,
      "SELECT c.name FROM " + s + ".contact_lines l JOIN " + s + ".contacts c ON c.id = l.contact WHERE l.key = ?1");
}

Result<SharedAsMap> shared_as_nicknames(Connection& conn, const std::vector<std::string>& descriptions,
                                        std::string_view schema) {
  const std::string s = checked_schema(schema);
  return look_up_each(conn, descriptions,
                      "SELECT c.nickname FROM " + s + ".contact_lines l JOIN " + s +
                          ".contacts c ON c.id = l.contact WHERE l.key = ?1 AND c.nickname IS NOT NULL");
}

Result<SharedAsMap> shared_as_rules(Connection& conn, const std::vector<std::string>& descriptions,
                                    std::string_view schema) {
  const std::string s = checked_schema(schema);
  SharedAsMap found;
  if (descriptions.empty()) return found;
  auto rules = list_contact_rules(conn, s);
  if (!rules.ok()) return rules.failure();
  auto stmt = conn.prepare("SELECT 1 FROM " + s + ".contact_lines WHERE key = ?1 AND by_rule = 1");
  if (!stmt.ok()) return stmt.failure();
  std::unordered_set<std::string_view> seen;
  for (const std::string& description : descriptions) {
    if (!seen.insert(description).second) continue;
    const std::string key = description_key(description);
    stmt->reset();
    if (Status b = stmt->bind(1, key); !b.ok()) return b.failure();
    auto row = stmt->step();
    if (!row.ok()) return row.failure();
    if (!*row) continue;
    // Rules are applied again after every change, so today's winner is the rule that named the line.
    if (const ContactRule* winner = winning_rule_for_key(*rules, key)) found.emplace(description, winner->phrase);
  }
  return found;
}

}  // namespace quill
