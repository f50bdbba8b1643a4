// The contact-rule commands; see contact_rule_commands.h. Apart from the contacts' commands, since every change of
// a rule is followed at once by applying the rules again.
#include "aliases/contact_rule_commands.h"

#include <algorithm>
#include <unordered_set>

#include "aliases/contact_rules.h"
#include "aliases/description_key.h"
#include "aliases/rule_match.h"
#include "app/change_events.h"
#include "base/clock.h"
#include "base/time_text.h"
#include "db/action_log.h"
#include "db/one_transaction.h"

namespace quill {
namespace {

// Both callers reach this only after in_one_transaction has returned success, so listeners are
// never told of a rule change that failed.
void announce(App& app) {
  emit_changed(app, {ChangeTopic::Sharing, ChangeTopic::Documents});
}

// Written on the same connection as the rule change, so the row belongs to the caller's
// transaction. It records the kind of change and the count, not the phrase or the contact.
void log_rule_change(Connection& conn, const char* what, int64_t count) {
  log_action(conn, ActionKind::Write, std::nullopt,
             std::string(what) + "; " + std::to_string(count) + " descriptions changed name");
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const ContactRuleMatch& m) {
  j = nlohmann::ordered_json{{"description", m.description},
                             {"rule_id", m.rule_id},
                             {"phrase", m.phrase},
                             {"contact", m.contact},
                             {"name", m.name}};
}

void to_json(nlohmann::ordered_json& j, const ContactRulePreview& p) {
  j = nlohmann::ordered_json{{"matches", p.matches},
                             {"chosen", p.chosen},
                             {"longer", p.longer},
                             {"taken_by", p.taken_by ? nlohmann::ordered_json(*p.taken_by) : nullptr}};
}

// Writes the rule first and then reapplies all rules, so a failure in apply_contact_rules comes
// after the rule row is already written. Callers therefore need a transaction around this call to
// undo it. The returned count is of description keys whose line changed, and 0 is still a success:
// the rule may match nothing stored yet.
Result<int64_t> save_contact_rule(Connection& conn, const std::string& phrase, const std::string& contact_id) {
  auto tidied = normalize_phrase(phrase);
  if (!tidied.ok()) return tidied.failure();
  // Checked before any write, because list_contact_rules joins on contacts and would silently skip
  // a rule whose contact does not exist.
  auto contact = conn.query_text("SELECT id FROM contacts WHERE id = ?1", {contact_id});
  if (!contact.ok()) return contact.failure();
  if (!contact->has_value()) return fail("that name is no longer there");
  // Matching is by key, not by typed text: "Coffee  Bar" and "coffee bar" both reduce to "coffee
  // bar", so saving the second moves the first rule instead of adding another. Rows without a
  // contact_id are not contact rules and are left alone.
  auto existing = conn.query_text("SELECT id FROM rules WHERE key = ?1 AND contact_id IS NOT NULL", {tidied->key});
  if (!existing.ok()) return existing.failure();
  Result<int64_t> written =
      existing->has_value()
          // A moved rule keeps its phrase as first typed and its creation time.
          ? conn.execute("UPDATE rules SET contact_id = ?2 WHERE id = ?1", {**existing, contact_id})
          : conn.execute(
                "INSERT INTO rules (id, phrase, key, contact_id, created_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5)",
                {uuid_v4(), tidied->phrase, tidied->key, contact_id, now_text()});
  if (!written.ok()) return written.failure();
  auto applied = apply_contact_rules(conn);
  if (!applied.ok()) return applied.failure();
  log_rule_change(conn, "added a shared-as rule", *applied);
  return *applied;
}

Status contacts_rule_add(App& app, Database& db, const std::string& phrase, const std::string& contact) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto saved = in_one_transaction(conn, [&] { return save_contact_rule(conn, phrase, contact); });
  if (!saved.ok()) return saved.failure();
  announce(app);
  return Status::Ok();
}

// Lines the removed rule had made pass to the next winning rule or are deleted when none matches;
// lines set by hand stay as they are.
Result<int64_t> contacts_rule_remove(App& app, Database& db, const std::string& id) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto result = in_one_transaction(conn, [&]() -> Result<int64_t> {
    auto deleted = conn.execute("DELETE FROM rules WHERE id = ?1 AND contact_id IS NOT NULL", {id});
    if (!deleted.ok()) return deleted.failure();
    // Zero rows means the id is unknown or belongs to a rule without a contact; failing here skips
    // the reapplying, the log row and the announcement.
    if (*deleted == 0) return fail("that rule is no longer there");
    auto applied = apply_contact_rules(conn);
    if (!applied.ok()) return applied.failure();
    log_rule_change(conn, "removed a shared-as rule", *applied);
    return *applied;
  });
  if (result.ok()) announce(app);
  return result;
}

// Only reads. A proposed phrase is added to the list in memory, so the result shows what the
// existing rules would still name if it were saved.
Result<std::vector<ContactRuleMatch>> contacts_rule_matched(Database& db, const std::vector<std::string>& descriptions,
                                                            const std::optional<std::string>& proposed) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  auto rules = list_contact_rules(guard->connection());
  if (!rules.ok()) return rules.failure();
  if (proposed.has_value()) {
    // A proposed phrase that cannot be normalized, such as a blank one, is ignored and the saved
    // rules alone decide.
    if (auto tidied = normalize_phrase(*proposed); tidied.ok()) {
      // The proposed phrase replaces a saved rule with the same key, as saving it would. Its empty
      // id marks it as not stored.
      std::erase_if(*rules, [&](const ContactRule& r) { return r.key == tidied->key; });
      rules->push_back({"", "", tidied->key, "", ""});
      // Appending breaks the ascending key order that winning_rule_for_key relies on: "coffee"
      // added after "bar" and "shop" has to move between them.
      std::stable_sort(rules->begin(), rules->end(),
                       [](const ContactRule& a, const ContactRule& b) { return a.key < b.key; });
    }
  }
  std::vector<ContactRuleMatch> matches;
  std::unordered_set<std::string> handled;
  for (const std::string& description : descriptions) {
    std::string key = description_key(description);
    // Descriptions that differ only in case or spacing share a key, so only the first one sent is
    // looked up and returned.
    if (!handled.insert(key).second) continue;
    const ContactRule* winner = winning_rule_for_key(*rules, key);
    // An empty id means the proposed phrase itself wins, so no existing rule is reported for this
    // description.
    if (winner == nullptr || winner->id.empty()) continue;
    matches.push_back({description, winner->id, winner->phrase, winner->contact_id, winner->contact_name});
  }
  return matches;
}

// Counts transaction rows, not distinct descriptions: three live rows with the same text add 3.
// With 10 matches, 3 chosen and 2 longer, the new rule would decide the remaining 5.
Result<ContactRulePreview> contacts_rule_preview(Database& db, const std::string& phrase,
                                                 const std::vector<std::string>& descriptions) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  ContactRulePreview preview;
  auto tidied = normalize_phrase(phrase);
  // An unusable phrase gives zero counts and no taken_by, not a failure.
  if (!tidied.ok()) return preview;
  const std::string& phrase_key = tidied->key;

  auto rules = list_contact_rules(conn);
  if (!rules.ok()) return rules.failure();
  auto taken = std::find_if(rules->begin(), rules->end(), [&](const ContactRule& r) { return r.key == phrase_key; });
  if (taken != rules->end()) preview.taken_by = taken->contact_name;

  std::unordered_set<std::string> own;
  // Lines with by_rule 0 include those kept unnamed by hand; rules change neither kind.
  Status read = conn.each_row("SELECT key FROM contact_lines WHERE by_rule = 0", {},
                              [&](const Statement& row) { own.insert(row.column_text(0)); });
  if (!read.ok()) return read.failure();
  std::unordered_set<std::string> requested;
  for (const std::string& description : descriptions) requested.insert(description_key(description));

  read = conn.each_row("SELECT description FROM transactions WHERE description IS NOT NULL AND deleted_at IS NULL", {},
                       [&](const Statement& row) {
                         const std::string key = description_key(row.column_text(0));
                         if (key.find(phrase_key) == std::string::npos) return;
                         ++preview.matches;
                         // Tested before the rules, so a row is never counted as both chosen and
                         // longer. A hand-set row whose key is in the request counts only as a
                         // match.
                         if (own.contains(key)) {
                           if (!requested.contains(key)) ++preview.chosen;
                           return;
                         }
                         const ContactRule* winner = winning_rule_for_key(*rules, key);
                         // Sizes are bytes of the lowercased keys. For the phrase "coffee" (6), a
                         // row won by the rule "coffee bar" (10) counts here; a winner of equal or
                         // shorter length does not.
                         if (winner != nullptr && winner->key.size() > phrase_key.size()) ++preview.longer;
                       });
  if (!read.ok()) return read.failure();
  return preview;
}

}  // namespace quill
