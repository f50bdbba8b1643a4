#include "ledger/ledger_list.h"

#include <map>

#include "aliases/shared_as.h"
#include "ledger/attachments.h"
#include "ledger/rules.h"

namespace quill {
namespace {

nlohmann::ordered_json or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Fills `into` from `map` for a row's description; nothing when absent.
void take_value(const SharedAsMap& map, const std::string& description, std::optional<std::string>& into) {
  auto found = map.find(description);
  if (found != map.end()) into = found->second;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const LedgerRow& r) {
  // Filled field by field into a reserved object: the list holds a row per
  // transaction, and the brace form builds a small array for every field first.
  j = nlohmann::ordered_json::object();
  auto& fields = j.get_ref<nlohmann::ordered_json::object_t&>();
  fields.reserve(22);
  fields.emplace_back("id", r.id);
  fields.emplace_back("document_id", r.document_id);
  fields.emplace_back("relative", r.relative);
  fields.emplace_back("doc_date", or_null(r.doc_date));
  fields.emplace_back("verified", r.verified);
  fields.emplace_back("review", or_null(r.review));
  fields.emplace_back("account_id", or_null(r.account_id));
  fields.emplace_back("account_label", or_null(r.account_label));
  fields.emplace_back("currency", or_null(r.currency));
  fields.emplace_back("occurred_on", or_null(r.occurred_on));
  fields.emplace_back("description", or_null(r.description));
  fields.emplace_back("shared_as", or_null(r.shared_as));
  fields.emplace_back("nickname", or_null(r.nickname));
  fields.emplace_back("amount", r.amount);
  fields.emplace_back("direction", r.direction);
  fields.emplace_back("balance_after", r.balance_after);
  fields.emplace_back("position", r.position);
  fields.emplace_back("category_id", or_null(r.category_id));
  fields.emplace_back("category_name", or_null(r.category_name));
  fields.emplace_back("rule", or_null(r.rule));
  fields.emplace_back("shared_rule", or_null(r.shared_rule));
  fields.emplace_back("attachments", r.attachments);
}

Result<LedgerRows> ledger_rows(Connection& conn) {
  // One read transaction over the query and the lookups' many small reads:
  // the engine then takes its file lock and checks the file once, not per read.
  std::optional<Transaction> reading;
  if (!conn.in_transaction()) {
    auto begun = Transaction::begin(conn);
    if (!begun.ok()) return begun.failure();
    reading.emplace(std::move(*begun));
  }
  LedgerRows rows;
  std::vector<bool> by_hand;
  Status read = conn.each_row(kLedgerQuery, {}, [&](const Statement& s) {
    LedgerRow& r = rows.emplace_back();
    r.document_id = s.column_text(0);
    r.relative = s.column_text(1);
    r.doc_date = s.column_optional_text(2);
    r.verified = s.column_int64(3) != 0;
    r.account_id = s.column_optional_text(4);
    r.account_label = s.column_optional_text(5);
    r.currency = s.column_optional_text(6);
    r.occurred_on = s.column_optional_text(7);
    r.description = s.column_optional_text(8);
    r.amount = s.column_int64(9);
    r.direction = s.column_text(10);
    r.balance_after = s.column_int64(11);
    r.position = s.column_int64(12);
    r.review = s.column_optional_text(13);
    r.id = s.column_text(14);
    r.category_id = s.column_optional_text(15);
    r.category_name = s.column_optional_text(16);
    by_hand.push_back(s.column_int64(17) == 1);
  });
  if (!read.ok()) return read.failure();

  std::vector<std::string> descriptions;
  for (const LedgerRow& r : rows) {
    if (r.description) descriptions.push_back(*r.description);
  }
  auto names = shared_as_names(conn, descriptions);
  if (!names.ok()) return names.failure();
  auto nicknames = shared_as_nicknames(conn, descriptions);
  if (!nicknames.ok()) return nicknames.failure();
  auto shared_rules = shared_as_rules(conn, descriptions);
  if (!shared_rules.ok()) return shared_rules.failure();
  auto category_rules = list_category_rules(conn);
  if (!category_rules.ok()) return category_rules.failure();
  auto attachments = attachment_paths(conn);
  if (!attachments.ok()) return attachments.failure();

  CategoryRuleMatcher matcher(*category_rules);
  for (size_t i = 0; i < rows.size(); ++i) {
    LedgerRow& r = rows[i];
    if (auto found = attachments->find(r.id); found != attachments->end()) r.attachments = std::move(found->second);
    if (!r.description) continue;
    if (r.category_id && !by_hand[i]) {
      if (const CategoryRule* winner = matcher.winner(r.description)) r.rule = winner->phrase;
    }
    take_value(*names, *r.description, r.shared_as);
    take_value(*nicknames, *r.description, r.nickname);
    take_value(*shared_rules, *r.description, r.shared_rule);
  }
  return rows;
}

Result<LedgerRows> ledger_list(Database& db) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  return ledger_rows(guard->connection());
}

}  // namespace quill
