// The ledger list: every live transaction of every live bank statement, newest
// first, each with its statement, account, category, the category rule that
// files it, its shared-as name, nickname and contact rule, and the files linked
// to it. One call answers the whole list; it writes nothing.
//
// However long the list, it costs one ledger query, one query for the category
// rules and one for the attachment map; the three shared-as lookups are each
// called once with every description.
//
// Thread safety: ledger_list holds the Database lock from its first query to
// its answer, so the list is one consistent reading. The other functions run on
// the caller's connection under the caller's hold.
#pragma once

#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/result.h"
#include "db/database.h"

namespace quill {

// The one ledger query: every live row of every live bank statement, newest
// first (a row without a date sorts by its statement's date).
inline constexpr const char* kLedgerQuery =
    "SELECT t.document_id, d.path, d.doc_date, d.verified, d.account_id, a.label, a.currency, t.occurred_on, "
    "t.description, t.amount, t.direction, t.balance_after, t.position, d.review, t.id, c.id, c.name, "
    "t.category_by_hand "
    "FROM transactions t "
    "JOIN documents d ON d.id = t.document_id "
    "LEFT JOIN accounts a ON a.id = d.account_id AND a.deleted_at IS NULL "
    "LEFT JOIN categories c ON c.id = t.category_id AND c.deleted_at IS NULL "
    "WHERE t.deleted_at IS NULL AND d.deleted_at IS NULL AND d.doc_type = 'bank_statement' "
    "ORDER BY COALESCE(t.occurred_on, d.doc_date) DESC, d.doc_date DESC, t.position DESC";

struct LedgerRow {
  std::string id;
  std::string document_id;
  std::string relative;  // the statement's library-relative path
  std::optional<std::string> doc_date;
  bool verified = false;
  std::optional<std::string> review;
  std::optional<std::string> account_id;
  std::optional<std::string> account_label;  // only while the account is live
  std::optional<std::string> currency;
  std::optional<std::string> occurred_on;
  std::optional<std::string> description;
  std::optional<std::string> shared_as;
  std::optional<std::string> nickname;
  int64_t amount = 0;  // cents, never below zero
  std::string direction;
  int64_t balance_after = 0;
  int64_t position = 0;
  std::optional<std::string> category_id;  // only while the category is live
  std::optional<std::string> category_name;
  std::optional<std::string> rule;         // the category rule's phrase, for rows the rules filed
  std::optional<std::string> shared_rule;  // the contact rule's phrase, for rule-made names
  std::vector<std::string> attachments;    // ascending by path
};

void to_json(nlohmann::ordered_json& j, const LedgerRow& row);

// Rows are built in place in fixed blocks: a list of 100,000 rows is never
// moved to grow, which a vector would do a dozen times.
using LedgerRows = std::deque<LedgerRow>;

// The whole list, on a connection the caller holds.
Result<LedgerRows> ledger_rows(Connection& conn);

// The command: ledger_rows under the Database lock.
Result<LedgerRows> ledger_list(Database& db);

}  // namespace quill
