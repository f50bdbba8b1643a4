// Tidying of shared-as names no description or rule uses; see contact_tidy.h. Its own file, since it runs on any
// schema and on attached copies (the pre-upgrade copy, a restore's incoming database), not only on the live one.
#include "aliases/contact_tidy.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_set>
#include <vector>

#include "aliases/description_key.h"
#include "db/compat.h"

namespace quill {
namespace {

// Overwrites the stored value even with a lower one, so callers must pass a number at least as
// high as what is there.
Status write_contacts_highest(Connection& conn, const std::string& schema, int64_t value) {
  return upsert(conn, "UPDATE " + schema + ".settings SET value = ?2 WHERE key = ?1",
                "INSERT INTO " + schema + ".settings (key, value) VALUES (?1, ?2)",
                {std::string(kContactsHighest), std::to_string(value)});
}

}  // namespace

// A schema name cannot be bound as an SQL parameter, so it is checked here before being joined
// into a statement.
std::string checked_schema(std::string_view schema) {
  if (schema != kSchemaMain && schema != kSchemaIncoming && schema != kSchemaRollingBackup)
    throw FatalFault("a shared-as operation was given an unknown schema name");
  return std::string(schema);
}

// For example "+12" gives 12 and "-3" gives -3, while "12x", "+" and a number beyond 64 bits give
// 0.
int64_t contacts_highest_value(const std::optional<std::string>& stored) {
  if (!stored.has_value()) return 0;
  std::string_view text = *stored;
  // from_chars takes a "-" but not a "+"; the setting allows either, once.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // Without this, "+-3" would lose its plus and be read as -3.
    if (text.starts_with('-')) return 0;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring the parse to reach the end rejects trailing characters, which from_chars alone would
  // accept.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

Result<std::pair<int64_t, int64_t>> highest_contact_number(Connection& conn, std::string_view schema) {
  const std::string s = checked_schema(schema);
  auto m = conn.query_int64("SELECT COALESCE(MAX(number), 0) FROM " + s + ".contacts");
  if (!m.ok()) return m.failure();
  auto stored = conn.query_text("SELECT value FROM " + s + ".settings WHERE key = ?1", {std::string(kContactsHighest)});
  if (!stored.ok()) return stored.failure();
  return std::make_pair(*m, contacts_highest_value(*stored));
}

// The setting is raised before anything is deleted. With contact 4 unused and a stored value of 3,
// it first becomes 4; deleting first would lose the only trace that 4 was given out.
Result<int64_t> tidy_contacts(Connection& conn, std::string_view schema) {
  const std::string s = checked_schema(schema);
  auto highest = highest_contact_number(conn, schema);
  if (!highest.ok()) return highest.failure();
  auto [m, stored] = *highest;
  if (m > stored) {
    if (Status w = write_contacts_highest(conn, s, m); !w.ok()) return w.failure();
  }
  auto has_rules = table_exists(conn, schema, "rules");
  if (!has_rules.ok()) return has_rules.failure();
  // The IS NOT NULL filters matter: a single NULL in a NOT IN list keeps the condition from ever
  // being true, and no contact would be deleted.
  std::string sql = "DELETE FROM " + s + ".contacts WHERE id NOT IN (SELECT contact FROM " + s +
                    ".contact_lines WHERE contact IS NOT NULL)";
  if (*has_rules) sql += " AND id NOT IN (SELECT contact_id FROM " + s + ".rules WHERE contact_id IS NOT NULL)";
  return conn.execute(sql);
}

Result<int64_t> tidy_contact_lines(Connection& conn, std::string_view schema) {
  const std::string s = checked_schema(schema);
  auto has_lines = table_exists(conn, schema, "contact_lines");
  if (!has_lines.ok()) return has_lines.failure();
  if (*has_lines) {
    // Keys are built here because the folding is done by description_key, not SQL. Deleted
    // transactions count too, so their lines survive.
    std::unordered_set<std::string> keys;
    Status read = conn.each_row("SELECT description FROM " + s + ".transactions WHERE description IS NOT NULL", {},
                                [&](const Statement& row) { keys.insert(description_key(row.column_text(0))); });
    if (!read.ok()) return read.failure();
    // Stale keys are gathered first, so contact_lines is not changed while it is being read.
    std::vector<std::string> stale;
    read = conn.each_row("SELECT key FROM " + s + ".contact_lines", {}, [&](const Statement& row) {
      std::string key = row.column_text(0);
      if (!keys.contains(key)) stale.push_back(std::move(key));
    });
    if (!read.ok()) return read.failure();
    int64_t deleted = 0;
    if (!stale.empty()) {
      auto del = conn.prepare("DELETE FROM " + s + ".contact_lines WHERE key = ?1");
      if (!del.ok()) return del.failure();
      for (const std::string& key : stale) {
        del->reset();
        if (Status b = del->bind(1, key); !b.ok()) return b.failure();
        if (Status r = del->run(); !r.ok()) return r.failure();
        deleted += conn.changes();
      }
    }
    // Runs after the lines are gone, so contacts that just lost their last line go too. Their
    // number is not part of the returned count.
    if (auto tidied = tidy_contacts(conn, schema); !tidied.ok()) return tidied.failure();
    return deleted;
  }
  auto has_aliases = table_exists(conn, schema, "aliases");
  if (!has_aliases.ok()) return has_aliases.failure();
  if (*has_aliases) {
    // Aliases are compared by trimmed text, so unlike contact lines they are sensitive to case and
    // inner spacing.
    return conn.execute("DELETE FROM " + s + ".aliases WHERE description NOT IN (SELECT TRIM(description) FROM " + s +
                        ".transactions WHERE description IS NOT NULL)");
  }
  return int64_t{0};
}

// Reads both schemas but writes only `into`. Table and setting maxima of (5, 7) and (9, 8) store
// 9.
Status carry_contacts_highest(Connection& conn, std::string_view from, std::string_view into) {
  auto a = highest_contact_number(conn, from);
  if (!a.ok()) return a.failure();
  auto b = highest_contact_number(conn, into);
  if (!b.ok()) return b.failure();
  const int64_t h = std::max({a->first, a->second, b->first, b->second});
  return write_contacts_highest(conn, checked_schema(into), h);
}

}  // namespace quill
