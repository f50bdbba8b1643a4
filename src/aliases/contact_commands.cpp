// The Shared-as names screen's commands over contacts; see contact_commands.h. Apart from the rules' matching and
// the lookups, which the storing of a statement and the ledger list call too.
#include "aliases/contact_commands.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "aliases/contact_rule_commands.h"
#include "aliases/contact_rules.h"
#include "aliases/contact_tidy.h"
#include "aliases/description_key.h"
#include "aliases/rule_match.h"
#include "app/change_events.h"
#include "banking/unicode_text.h"
#include "base/clock.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "db/action_log.h"
#include "db/compat.h"
#include "db/one_transaction.h"

namespace quill {
namespace {

constexpr const char* kNameGone = "that name is no longer there";

// The change event of every command here that changes data.
void announce(App& app) {
  emit_changed(app, {ChangeTopic::Sharing, ChangeTopic::Documents});
}

// Live transaction rows counted per description key.
Result<std::unordered_map<std::string, uint64_t>> live_key_counts(Connection& conn) {
  std::unordered_map<std::string, uint64_t> counts;
  // The key is worked out by description_key and not in SQL, so the rows are counted here one by
  // one. Wordings that give the same key share one count.
  Status read =
      conn.each_row("SELECT description FROM transactions WHERE description IS NOT NULL AND deleted_at IS NULL", {},
                    [&](const Statement& row) { ++counts[description_key(row.column_text(0))]; });
  if (!read.ok()) return read.failure();
  return counts;
}

// A new contact, numbered past every number ever handed out.
Result<std::string> create_contact(Connection& conn) {
  auto highest = conn.query_int64("SELECT COALESCE(MAX(number), 0) FROM contacts");
  if (!highest.ok()) return highest.failure();
  auto stored = read_setting(conn, kContactsHighest);
  if (!stored.ok()) return stored.failure();
  // The table alone is not enough, since a removed contact takes its number with it. With 5 as the
  // highest number in the table and 8 as the stored one, the new contact gets 9, not 6.
  const int64_t number = std::max(*highest, contacts_highest_value(*stored)) + 1;
  std::string id = uuid_v4();
  auto inserted = conn.execute("INSERT INTO contacts (id, number, name, created_at) VALUES (?1, ?2, ?3, ?4)",
                               {id, number, "Contact " + std::to_string(number), now_text()});
  if (!inserted.ok()) return inserted.failure();
  return id;
}

// Both an absent id and a failed read come back as a failure; only the absent id gives kNameGone.
Status contact_exists(Connection& conn, const std::string& id) {
  auto found = conn.query_text("SELECT id FROM contacts WHERE id = ?1", {id});
  if (!found.ok()) return found.failure();
  if (!found->has_value()) return fail(kNameGone);
  return Status::Ok();
}

}  // namespace

// The JSON library finds these overloads by argument type, which is how the vectors inside a
// Contact are written as well. ordered_json keeps the keys in the order given here.
void to_json(nlohmann::ordered_json& j, const ContactLine& line) {
  j = nlohmann::ordered_json{{"description", line.description}, {"uses", line.uses}};
}

void to_json(nlohmann::ordered_json& j, const ContactRuleEntry& rule) {
  j = nlohmann::ordered_json{{"id", rule.id}, {"phrase", rule.phrase}};
}

// The nickname key is present even when there is none, with null as its value.
void to_json(nlohmann::ordered_json& j, const Contact& c) {
  j = nlohmann::ordered_json{{"id", c.id},
                             {"name", c.name},
                             {"nickname", c.nickname ? nlohmann::ordered_json(*c.nickname) : nullptr},
                             {"lines", c.lines},
                             {"uses", c.uses},
                             {"rules", c.rules},
                             {"exceptions", c.exceptions}};
}

// Reads transactions, contacts, lines and rules under one hold of the database, then joins them in
// memory. Contacts come in the order of their numbers, and each one's lines in the order they were
// created.
Result<std::vector<Contact>> contacts_list(Database& db) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();

  auto counts = live_key_counts(conn);
  if (!counts.ok()) return counts.failure();

  std::vector<Contact> contacts;
  // Holds indexes and not pointers, because the vector may move its elements while it is still
  // growing. contact_at hands out pointers only once the last contact is in.
  std::unordered_map<std::string, size_t> position;
  Status read = conn.each_row("SELECT id, name, nickname FROM contacts ORDER BY number", {}, [&](const Statement& row) {
    position.emplace(row.column_text(0), contacts.size());
    contacts.push_back({row.column_text(0), row.column_text(1), row.column_optional_text(2), {}, 0, {}, {}});
  });
  if (!read.ok()) return read.failure();

  struct LineRow {
    std::string key;
    std::string description;
    std::optional<std::string> contact;
    bool by_rule;
  };
  std::vector<LineRow> lines;
  read = conn.each_row("SELECT key, description, contact, by_rule FROM contact_lines ORDER BY created_at, description",
                       {}, [&](const Statement& row) {
                         lines.push_back({row.column_text(0), row.column_text(1), row.column_optional_text(2),
                                          row.column_int64(3) != 0});
                       });
  if (!read.ok()) return read.failure();

  auto rules = list_contact_rules(conn);
  if (!rules.ok()) return rules.failure();
  // Gives null for an id without a contact row; the callers below then skip that rule or line.
  auto contact_at = [&](const std::string& id) -> Contact* {
    auto found = position.find(id);
    return found == position.end() ? nullptr : &contacts[found->second];
  };
  for (const ContactRule& rule : *rules) {
    if (Contact* c = contact_at(rule.contact_id)) c->rules.push_back({rule.id, rule.phrase});
  }

  for (LineRow& line : lines) {
    auto counted = counts->find(line.key);
    // A line whose description no live transaction bears is still listed, with 0 uses.
    const uint64_t uses = counted == counts->end() ? 0 : counted->second;
    if (!line.by_rule) {
      const ContactRule* winner = winning_rule_for_key(*rules, line.key);
      // An exception is a line set by hand against the rule that would win it, and it is shown
      // under the rule's contact. If A's rule matches a line put by hand on B, the line appears in
      // A's exceptions and in B's lines. A line kept unnamed counts too, since an empty optional
      // differs from every id. Lines without live transactions are left out.
      if (winner != nullptr && line.contact != winner->contact_id && counted != counts->end()) {
        if (Contact* c = contact_at(winner->contact_id)) c->exceptions.push_back(line.description);
      }
    }
    if (line.contact.has_value()) {
      if (Contact* c = contact_at(*line.contact)) {
        c->uses += uses;
        // Moves the description out of the line, so this has to come after the exceptions have
        // taken their copy.
        c->lines.push_back({std::move(line.description), uses});
      }
    }
  }
  return contacts;
}

// Puts descriptions under the given contact, or under a new one when none is given, and returns
// that contact's name. The optional phrase becomes a rule of the same contact, while the
// descriptions in following are handed back to the rules. All of this is one transaction, and the
// change event goes out only after it has succeeded.
Result<std::string> contacts_share(App& app, Database& db, const std::vector<std::string>& descriptions,
                                   const std::optional<std::string>& contact, const std::optional<std::string>& phrase,
                                   const std::vector<std::string>& following) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto result = in_one_transaction(conn, [&]() -> Result<std::string> {
    const bool any_description = std::any_of(descriptions.begin(), descriptions.end(),
                                             [](const std::string& d) { return !trim_white(d).empty(); });
    std::string contact_id;
    if (contact.has_value()) {
      contact_id = *contact;
    } else if (phrase.has_value() || any_description) {
      auto created = create_contact(conn);
      if (!created.ok()) return created.failure();
      contact_id = std::move(*created);
    } else {
      return fail("there is nothing to name");
    }

    if (phrase.has_value()) {
      // The rule is saved before the rules are listed below, so the new phrase already takes part
      // in deciding by_rule for the descriptions.
      if (auto saved = save_contact_rule(conn, *phrase, contact_id); !saved.ok()) return saved.failure();
    }
    if (!following.empty()) {
      if (auto followed = follow_contact_rules(conn, following); !followed.ok()) return followed.failure();
    }
    if (Status s = contact_exists(conn, contact_id); !s.ok()) return s.failure();

    auto rules = list_contact_rules(conn);
    if (!rules.ok()) return rules.failure();
    // One time serves the whole call, so lines created together tie on created_at and
    // contacts_list orders them by description.
    const std::string now = now_text();
    std::unordered_set<std::string> handled;
    for (const std::string& description : descriptions) {
      const std::string_view trimmed = trim_white(description);
      if (trimmed.empty()) continue;
      std::string key = description_key(trimmed);
      // Two wordings with the same key are handled once, and the first one supplies the text of a
      // new line. The log entry therefore counts keys, not list entries.
      if (!handled.insert(key).second) continue;
      const ContactRule* winner = winning_rule_for_key(*rules, key);
      // A line counts as the rule's work only if the winning rule names this very contact. With no
      // winner, or one for another contact, it is stored as set by hand.
      const int64_t by_rule = winner != nullptr && winner->contact_id == contact_id ? 1 : 0;
      // An existing line keeps its first wording and its creation time.
      if (Status s = upsert(conn, "UPDATE contact_lines SET contact = ?2, by_rule = ?3 WHERE key = ?1",
                            {key, contact_id, by_rule},
                            "INSERT INTO contact_lines (key, description, contact, by_rule, created_at) "
                            "VALUES (?1, ?2, ?3, ?4, ?5)",
                            {key, std::string(trimmed), contact_id, by_rule, now});
          !s.ok())
        return s.failure();
    }
    if (auto tidied = tidy_contacts(conn, kSchemaMain); !tidied.ok()) return tidied.failure();
    if (!handled.empty()) {
      log_action(conn, ActionKind::Write, std::nullopt,
                 "gave " + std::to_string(handled.size()) + " descriptions a name to be shared as");
    }
    // Read after the tidy, so a contact that is missing by then gives an error and not a stale
    // name.
    auto name = conn.query_text("SELECT name FROM contacts WHERE id = ?1", {contact_id});
    if (!name.ok()) return name.failure();
    if (!name->has_value()) return fail(kNameGone);
    return std::move(**name);
  });
  if (result.ok()) announce(app);
  return result;
}

// The work is done by follow_contact_rules, which contacts_share calls inside its own transaction.
// The event is sent even when the returned number is 0.
Result<int64_t> contacts_follow(App& app, Database& db, const std::vector<std::string>& descriptions) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto result = in_one_transaction(conn, [&] { return follow_contact_rules(conn, descriptions); });
  if (result.ok()) announce(app);
  return result;
}

// Removes a contact's rules and lines and returns how many lines were deleted. Lines kept unnamed
// hold NULL as their contact, so the delete does not match them.
Result<int64_t> contacts_remove(App& app, Database& db, const std::string& id) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto result = in_one_transaction(conn, [&]() -> Result<int64_t> {
    // Deleting with an unknown id would simply touch no rows and look like success, hence the
    // check first.
    auto exists = conn.query_int64("SELECT COUNT(*) > 0 FROM contacts WHERE id = ?1", {id});
    if (!exists.ok()) return exists.failure();
    if (*exists == 0) return fail(kNameGone);
    // The order matters: this contact's rules go first so that applying the rules cannot bring the
    // name back. Its lines go next, which leaves their descriptions free for the remaining rules,
    // and the tidy runs on the final state.
    if (auto r = conn.execute("DELETE FROM rules WHERE contact_id = ?1", {id}); !r.ok()) return r.failure();
    auto deleted = conn.execute("DELETE FROM contact_lines WHERE contact = ?1", {id});
    if (!deleted.ok()) return deleted.failure();
    if (auto applied = apply_contact_rules(conn); !applied.ok()) return applied.failure();
    if (auto tidied = tidy_contacts(conn, kSchemaMain); !tidied.ok()) return tidied.failure();
    log_action(conn, ActionKind::Write, std::nullopt,
               "removed a shared-as name; " + std::to_string(*deleted) + " descriptions now have none");
    return *deleted;
  });
  if (result.ok()) announce(app);
  return result;
}

// Takes the names off descriptions and returns how many changed. Where a rule matches, deleting
// the line would let the rule name it again, so a line without a contact stays as a marker;
// elsewhere the line is simply deleted.
Result<int64_t> contacts_unname(App& app, Database& db, const std::vector<std::string>& descriptions) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto result = in_one_transaction(conn, [&]() -> Result<int64_t> {
    auto rules = list_contact_rules(conn);
    if (!rules.ok()) return rules.failure();
    const std::string now = now_text();
    int64_t changed = 0;
    for (const std::string& description : descriptions) {
      const std::string key = description_key(description);
      if (winning_rule_for_key(*rules, key) != nullptr) {
        // Kept unnamed, so the rule does not name it again; a line already kept unnamed is not counted.
        auto cleared = conn.execute(
            "UPDATE contact_lines SET contact = NULL, by_rule = 0 WHERE key = ?1 AND contact IS NOT NULL", {key});
        if (!cleared.ok()) return cleared.failure();
        auto added = conn.execute(
            "INSERT OR IGNORE INTO contact_lines (key, description, contact, by_rule, created_at) "
            "VALUES (?1, ?2, NULL, 0, ?3)",
            {key, std::string(trim_white(description)), now});
        if (!added.ok()) return added.failure();
        changed += *cleared + *added;
      } else {
        auto deleted = conn.execute("DELETE FROM contact_lines WHERE key = ?1 AND contact IS NOT NULL", {key});
        if (!deleted.ok()) return deleted.failure();
        changed += *deleted;
      }
    }
    if (auto tidied = tidy_contacts(conn, kSchemaMain); !tidied.ok()) return tidied.failure();
    if (changed >= 1) {
      log_action(conn, ActionKind::Write, std::nullopt,
                 "took " + std::to_string(changed) + " descriptions off their names");
    }
    return changed;
  });
  if (result.ok()) announce(app);
  return result;
}

// Sets a nickname, or clears it when the value is absent or only white space. The check for
// another holder and the update run under the same hold of the database.
Status contacts_nickname(App& app, Database& db, const std::string& contact,
                         const std::optional<std::string>& nickname) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  std::optional<std::string> wanted;
  if (nickname.has_value()) {
    const std::string_view trimmed = trim_white(*nickname);
    // The limit applies after trimming and counts code points, so an accented letter stored as two
    // bytes can still count as one.
    if (count_code_points(trimmed) > kMaxNicknameChars)
      return fail("a nickname is at most " + std::to_string(kMaxNicknameChars) + " characters");
    if (!trimmed.empty()) wanted = std::string(trimmed);
  }
  if (wanted.has_value()) {
    auto holder = conn.query_text("SELECT id FROM contacts WHERE nickname = ?1 COLLATE NOCASE", {*wanted});
    if (!holder.ok()) return holder.failure();
    // The contact's own row may match, which allows changing only the case of its nickname. NOCASE
    // folds ASCII letters alone: "Anna" and "ANNA" clash, "É" and "é" do not.
    if (holder->has_value() && **holder != contact) return fail("another shared-as name already has that nickname");
  }
  SqlValue value = nullptr;
  if (wanted.has_value()) value = *wanted;
  auto updated = conn.execute("UPDATE contacts SET nickname = ?2 WHERE id = ?1", {contact, value});
  if (!updated.ok()) return updated.failure();
  // SQLite counts matched rows even if the value stays the same, so 0 means the id is absent and
  // not that the nickname was unchanged.
  if (*updated == 0) return fail(kNameGone);
  log_action(conn, ActionKind::Write, std::nullopt, "changed a contact's nickname");
  announce(app);
  return Status::Ok();
}

}  // namespace quill
