// Filing a document under one of the person's accounts; see account.h. Apart from the ledger's accounts, since
// this is a property of the document, with the printed number offered as a suggestion.
#include "documents/account.h"

#include "app/change_events.h"
#include "base/clock.h"
#include "base/time_text.h"
#include "db/action_log.h"
#include "db/compat.h"
#include "db/sqlite.h"
#include "documents/records.h"

namespace quill {

void to_json(nlohmann::ordered_json& j, const AccountSuggestion& s) {
  j = nlohmann::ordered_json{{"account_number", nullptr}};
  if (s.account_number) j["account_number"] = *s.account_number;
}

Status documents_set_account(App& app, Database& db, const std::string& relative,
                             const std::optional<std::string>& account_id) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto key = document_key(relative);
  if (!key.ok()) return key.failure();
  if (account_id) {
    // A failed lookup is reported as such: answering "no such account" for a
    // database fault would send the person looking for an account that exists.
    auto currency =
        conn.query_text("SELECT currency FROM accounts WHERE id = ?1 AND deleted_at IS NULL", {*account_id});
    if (!currency.ok()) return fail("Could not look up the account: " + currency.error() + ".", currency.code());
    if (!currency->has_value()) return fail("that account no longer exists");
  }
  const std::string now = now_text();
  SqlValue account = nullptr;
  if (account_id) account = *account_id;
  // The record and its action-log row take effect together.
  auto unit = Transaction::begin(conn);
  if (!unit.ok()) return unit.failure();
  if (Status s =
          upsert(conn, "UPDATE documents SET account_id = ?1, updated_at = ?2, deleted_at = NULL WHERE path = ?3",
                 {account, now, *key},
                 "INSERT INTO documents (id, path, account_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
                 {uuid_v4(), *key, account, now});
      !s.ok())
    return s;
  log_action(conn, ActionKind::Write, *key, account_id ? "moved to an account" : "removed from its account");
  if (Status s = unit->commit(); !s.ok()) return s;
  emit_changed(app, {ChangeTopic::Documents, ChangeTopic::Accounts});
  return Status::Ok();
}

Result<AccountSuggestion> documents_account_suggestion(Database& db, const std::string& relative) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  // Only a statement whose figures were kept was read well enough to vouch
  // for its number: one the reader could not read may hold a number printed
  // for another purpose, or the number of a statement quoted inside it.
  auto number = guard->connection().query_text(
      "SELECT account_number FROM documents WHERE path = ?1 AND deleted_at IS NULL "
      "AND doc_type = 'bank_statement' AND (verified = 1 OR review IN ('unchecked', 'confirmed'))",
      {relative});
  if (!number.ok()) return fail("Could not look up the document: " + number.error() + ".", number.code());
  if (!number->has_value()) return AccountSuggestion{};
  return AccountSuggestion{**number};
}

}  // namespace quill
