#include "documents/money_context.h"

#include <algorithm>

#include "db/column_view.h"

namespace quill {

void to_json(nlohmann::ordered_json& j, const MoneyRow& r) {
  auto opt = [](const std::optional<std::string>& v) -> nlohmann::ordered_json {
    if (v) return *v;
    return nullptr;
  };
  j = nlohmann::ordered_json{{"document_id", r.document_id},
                             {"account_id", r.account_id},
                             {"account_label", r.account_label},
                             {"currency", r.currency},
                             {"doc_date", opt(r.doc_date)},
                             {"occurred_on", opt(r.occurred_on)},
                             {"amount_cents", r.amount_cents},
                             {"direction", r.direction},
                             {"balance_after_cents", r.balance_after_cents},
                             {"position", r.position},
                             {"description", opt(r.description)},
                             {"confirmed", r.confirmed},
                             {"category", opt(r.category)}};
}

void to_json(nlohmann::ordered_json& j, const MoneyContext& c) {
  j = nlohmann::ordered_json{
      {"transactions", c.transactions}, {"accounts", c.accounts}, {"excluded_documents", c.excluded_documents}};
}

Result<MoneyContext> money_rows(Connection& conn) {
  // Every transaction row, deleted ones too, is at most the rows read: the list
  // is then allocated once instead of being copied a dozen times as it grows
  // (the count walks the smallest index, far cheaper than those copies).
  auto most = conn.query_int64("SELECT COUNT(*) FROM transactions");
  if (!most.ok()) return most.failure();
  auto stmt = conn.prepare(
      "SELECT t.document_id, d.account_id, a.label, a.currency, d.doc_date, t.occurred_on, t.amount, t.direction, "
      "t.balance_after, t.position, t.description, d.review IS 'confirmed', c.name "
      "FROM transactions t "
      "JOIN documents d ON d.id = t.document_id "
      "JOIN accounts a ON a.id = d.account_id "
      "LEFT JOIN categories c ON c.id = t.category_id AND c.deleted_at IS NULL AND c.shared = 1 "
      "WHERE t.deleted_at IS NULL AND d.deleted_at IS NULL AND d.doc_type = 'bank_statement' "
      "AND d.verified = 1 AND d.account_id IS NOT NULL "
      "ORDER BY d.doc_date, t.position");
  if (!stmt.ok()) return stmt.failure();
  MoneyContext out;
  out.transactions.reserve(static_cast<size_t>(std::max<int64_t>(*most, 0)));
  // Accounts are few: a short list, not a tree.
  std::vector<std::string> accounts;
  auto optional_view = [&](int col, std::optional<std::string>& into) {
    if (!stmt->column_is_null(col)) into.emplace(column_view(*stmt, col));
  };
  for (;;) {
    auto step = stmt->step();
    if (!step.ok()) return step.failure();
    if (!*step) break;
    MoneyRow& r = out.transactions.emplace_back();
    r.document_id = column_view(*stmt, 0);
    r.account_id = column_view(*stmt, 1);
    r.account_label = column_view(*stmt, 2);
    r.currency = column_view(*stmt, 3);
    optional_view(4, r.doc_date);
    optional_view(5, r.occurred_on);
    r.amount_cents = stmt->column_int64(6);
    r.direction = column_view(*stmt, 7);
    r.balance_after_cents = stmt->column_int64(8);
    r.position = stmt->column_int64(9);
    optional_view(10, r.description);
    r.confirmed = stmt->column_int64(11) != 0;
    optional_view(12, r.category);
    if (std::find(accounts.begin(), accounts.end(), r.account_id) == accounts.end()) accounts.push_back(r.account_id);
  }
  out.accounts = static_cast<int64_t>(accounts.size());
  auto excluded = conn.query_int64(
      "SELECT COUNT(*) FROM documents WHERE deleted_at IS NULL AND doc_type = 'bank_statement' "
      "AND NOT (verified = 1 AND account_id IS NOT NULL)");
  if (!excluded.ok()) return excluded.failure();
  out.excluded_documents = *excluded;
  return out;
}

Result<MoneyContext> money_context(Database& db) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  return money_rows(guard->connection());
}

}  // namespace quill
