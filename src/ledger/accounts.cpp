// Accounts and their commands: see accounts.h.
#include "ledger/accounts.h"

#include "app/change_events.h"
#include "banking/unicode_text.h"
#include "base/clock.h"
#include "base/time_text.h"
#include "db/action_log.h"
#include "db/one_transaction.h"
#include "ledger/json_fields.h"

namespace quill {
namespace {

// Live accounts in label order, each with a count of its live documents. The count is a subquery
// rather than a join, so an account with no documents still gives a row, with 0.
Result<std::vector<AccountRow>> list_accounts(Connection& conn) {
  std::vector<AccountRow> rows;
  Status read = conn.each_row(
      "SELECT a.id, a.label, a.bank, a.account_number, a.currency,\n"
      "(SELECT COUNT(*) FROM documents d\n"
      "WHERE d.account_id = a.id AND d.deleted_at IS NULL)\n"
      "FROM accounts a\n"
      "WHERE a.deleted_at IS NULL\n"
      "ORDER BY a.label",
      {}, [&](const Statement& row) {
        rows.push_back(AccountRow{row.column_text(0), row.column_text(1), row.column_optional_text(2),
                                  row.column_optional_text(3), row.column_text(4), row.column_int64(5)});
      });
  if (!read.ok()) return read.failure();
  return rows;
}

// Finds the account by scanning the full list, so the row handed back after a save has the same
// shape and document count as in accounts_list. An id with no live account answers kAccountGone.
Result<AccountRow> read_back(Connection& conn, const std::string& id) {
  auto rows = list_accounts(conn);
  if (!rows.ok()) return rows.failure();
  for (AccountRow& row : *rows) {
    if (row.id == id) return std::move(row);
  }
  return fail(kAccountGone);
}

// The label and currency as stored; the label is looked at first.
struct AccountFields {
  std::string label;
  std::string currency;
};
// Both values come back in the form to be stored: "  Cash " with "myr" gives "Cash" and "MYR". A
// label of white space alone is refused as empty.
Result<AccountFields> check_fields(std::string_view label, std::string_view currency) {
  AccountFields fields{std::string(trim_white(label)), {}};
  if (fields.label.empty()) return fail("give the account a name, so you can tell it from the others");
  auto code = parse_currency(currency);
  if (!code.ok()) return code.failure();
  fields.currency = std::move(*code);
  return fields;
}

// An absent text is bound as SQL NULL, not as an empty string.
SqlValue sql_text(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

// Creates the account (no `existing` id) or replaces every field of a live
// one, logs it, reads it back and announces it.
Result<AccountRow> save_account(App& app, Database& db, const std::optional<std::string>& existing,
                                const std::string& label, const std::optional<std::string>& bank,
                                const std::optional<std::string>& account_number, const std::string& currency) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto fields = check_fields(label, currency);
  if (!fields.ok()) return fields.failure();
  const std::string id = existing.value_or(uuid_v4());
  // Both statements below bind this one list, so its order must match ?1 to ?6 in each. The INSERT
  // uses ?6 for created_at and updated_at alike; the UPDATE leaves created_at as it was.
  const std::vector<SqlValue> values = {
      id,        fields->label, sql_text(trim_to_null(bank)), sql_text(trim_to_null(account_number)), fields->currency,
      now_text()};
  auto written = existing ? conn.execute(
                                "UPDATE accounts\n"
                                "SET label = ?2, bank = ?3, account_number = ?4,\n"
                                "currency = ?5, updated_at = ?6\n"
                                "WHERE id = ?1 AND deleted_at IS NULL",
                                values)
                          : conn.execute(
                                "INSERT INTO accounts\n"
                                "(id, label, bank, account_number, currency, created_at, updated_at)\n"
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
                                values);
  if (!written.ok()) return written.failure();
  // Reached by an update whose id is unknown or already removed: the WHERE clause then matches no
  // row, which the database does not count as an error. An INSERT that succeeds has written one
  // row.
  if (*written == 0) return fail(kAccountGone);
  log_action(
      conn, ActionKind::Write, std::nullopt,
      std::string(existing ? "changed" : "added") + " the account " + fields->label + " (" + fields->currency + ")");
  auto row = read_back(conn, id);
  if (!row.ok()) return row.failure();
  emit_changed(app, {ChangeTopic::Accounts, ChangeTopic::Documents, ChangeTopic::Sharing});
  return row;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const AccountRow& a) {
  j = nlohmann::ordered_json{{"id", a.id},
                             {"label", a.label},
                             {"bank", text_or_null(a.bank)},
                             {"account_number", text_or_null(a.account_number)},
                             {"currency", a.currency},
                             {"documents", a.documents}};
}

// Trims, raises ASCII letters to capitals and checks the form only: " myr " gives "MYR", "RM"
// fails on length and "US1" on its digit, while any three letters pass, whether or not such a
// currency exists. The error quotes the text as it was typed, before trimming.
Result<std::string> parse_currency(std::string_view typed) {
  std::string code(trim_white(typed));
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // The size is in bytes, and the loop then holds each byte to A to Z, so accented or other
  // non-ASCII letters are refused.
  bool letters = code.size() == 3;
  for (char c : code) letters = letters && c >= 'A' && c <= 'Z';
  if (!letters)
    return fail("'" + std::string(typed) + "' is not a currency code. Use the three-letter form, like MYR or USD.");
  return code;
}

// Blank text counts as absent, so a bank or account number of spaces alone is stored as NULL.
std::optional<std::string> trim_to_null(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed(trim_white(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// A query that fails also answers nothing, and its error text is dropped.
std::optional<std::string> account_currency(Connection& conn, const std::string& account_id) {
  auto currency = conn.query_text("SELECT currency FROM accounts WHERE id = ?1 AND deleted_at IS NULL", {account_id});
  if (!currency.ok()) return std::nullopt;
  return *currency;
}

Result<std::vector<AccountRow>> accounts_list(Database& db) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  return list_accounts(guard->connection());
}

Result<AccountRow> accounts_create(App& app, Database& db, const std::string& label,
                                   const std::optional<std::string>& bank,
                                   const std::optional<std::string>& account_number, const std::string& currency) {
  // The absent id is what selects the INSERT and a new uuid in save_account.
  return save_account(app, db, std::nullopt, label, bank, account_number, currency);
}

// Replaces the whole account rather than patching it: a bank or account number left absent here
// clears the stored one.
Result<AccountRow> accounts_update(App& app, Database& db, const std::string& id, const std::string& label,
                                   const std::optional<std::string>& bank,
                                   const std::optional<std::string>& account_number, const std::string& currency) {
  return save_account(app, db, id, label, bank, account_number, currency);
}

// Marks the account as deleted, keeping its row, and answers how many documents were detached from
// it. The detaching UPDATE does not look at deleted_at, so deleted documents are detached and
// counted too: 3 live and 1 deleted give 4, where the list showed 3.
Result<uint64_t> accounts_remove(App& app, Database& db, const std::string& id) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  // Taken once, so the detached documents and the removed account carry the same time.
  const std::string now = now_text();
  auto detached = in_one_transaction(conn, [&]() -> Result<uint64_t> {
    auto documents =
        conn.execute("UPDATE documents SET account_id = NULL, updated_at = ?2 WHERE account_id = ?1", {id, now});
    if (!documents.ok()) return documents.failure();
    auto removed = conn.execute(
        "UPDATE accounts SET deleted_at = ?2, updated_at = ?2\n"
        "WHERE id = ?1 AND deleted_at IS NULL",
        {id, now});
    if (!removed.ok()) return removed.failure();
    // Refused whole: the documents detached above go back to the account.
    if (*removed == 0) return fail(kAccountGone);
    // Logged inside the transaction, after the check above, so a refused removal does not reach
    // this entry.
    log_action(conn, ActionKind::Write, std::nullopt,
               "removed an account; " + std::to_string(*documents) + " document(s) kept, now with no account");
    return static_cast<uint64_t>(*documents);
  });
  if (!detached.ok()) return detached.failure();
  // Announced only once the transaction has succeeded, so a removal that was refused or rolled
  // back sends no event.
  emit_changed(app, {ChangeTopic::Accounts, ChangeTopic::Documents, ChangeTopic::Sharing});
  return detached;
}

std::vector<std::string> accounts_suggested_currencies() {
  return {kSuggestedCurrencies.begin(), kSuggestedCurrencies.end()};
}

}  // namespace quill
