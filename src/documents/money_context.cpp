// The money context: which transactions count as money; see money_context.h. One rule of what counts, for the
// home page and the fact answers alike, so a withheld category never shows.
#include "documents/money_context.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "db/column_view.h"
#include "documents/row_figures_json.h"

namespace quill {
namespace {

nlohmann::ordered_json optional_json(const std::optional<std::string_view>& v) {
  if (v) return std::string(*v);
  return nullptr;
}

void optional_text(JsonWriter& out, const std::optional<std::string_view>& v) {
  if (v) {
    out.string(*v);
  } else {
    out.null();
  }
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const MoneyContext& c) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const MoneyRow& r : c.transactions) {
    const MoneyStatement& s = c.statement(r);
    rows.push_back(nlohmann::ordered_json{
        {"document_id", s.document_id},
        {"account_id", s.account_id},
        {"account_label", s.account_label},
        {"currency", s.currency},
        {"doc_date", s.doc_date ? nlohmann::ordered_json(*s.doc_date) : nlohmann::ordered_json(nullptr)},
        {"occurred_on", optional_json(c.occurred_on(r))},
        {"amount_cents", r.amount_cents},
        {"direction", std::string(c.direction(r))},
        {"balance_after_cents", r.balance_after_cents},
        {"position", r.position},
        {"description", optional_json(c.description(r))},
        {"confirmed", s.confirmed},
        {"category", optional_json(c.category(r))}});
  }
  j = nlohmann::ordered_json{
      {"transactions", std::move(rows)}, {"accounts", c.accounts}, {"excluded_documents", c.excluded_documents}};
}

Result<JsonText> money_context_json(const MoneyContext& c) {
  JsonWriter out;
  out.begin_object();
  out.key("transactions");
  out.begin_array();
  for (const MoneyRow& r : c.transactions) {
    const MoneyStatement& s = c.statement(r);
    out.begin_object();
    out.key("document_id");
    out.string(s.document_id);
    out.key("account_id");
    out.string(s.account_id);
    out.key("account_label");
    out.string(s.account_label);
    out.key("currency");
    out.string(s.currency);
    out.key("doc_date");
    out.optional_string(s.doc_date);
    out.key("occurred_on");
    optional_text(out, c.occurred_on(r));
    write_row_figures(out, SumKeys::cents, r.amount_cents, c.direction(r), r.balance_after_cents, r.position);
    out.key("description");
    optional_text(out, c.description(r));
    out.key("confirmed");
    out.boolean(s.confirmed);
    out.key("category");
    optional_text(out, c.category(r));
    out.end_object();
  }
  out.end_array();
  out.key("accounts");
  out.number(c.accounts);
  out.key("excluded_documents");
  out.number(c.excluded_documents);
  out.end_object();
  return std::move(out).finish();
}

Result<MoneyContext> money_rows(Connection& conn) {
  MoneyContext out;

  // The statements whose rows count, in the order their rows are listed: by
  // statement date (undated first), then by id, so that rows of two statements
  // of one date at one position always come in the same order.
  {
    auto stmt = conn.prepare(
        "SELECT d.id, d.account_id, a.label, a.currency, d.doc_date, d.review IS 'confirmed' "
        "FROM documents d JOIN accounts a ON a.id = d.account_id "
        "WHERE d.deleted_at IS NULL AND d.doc_type = 'bank_statement' AND d.verified = 1 "
        "AND d.account_id IS NOT NULL "
        "ORDER BY d.doc_date, d.id");
    if (!stmt.ok()) return stmt.failure();
    for (;;) {
      auto step = stmt->step();
      if (!step.ok()) return step.failure();
      if (!*step) break;
      MoneyStatement& s = out.statements.emplace_back();
      s.document_id = column_view(*stmt, 0);
      s.account_id = column_view(*stmt, 1);
      s.account_label = column_view(*stmt, 2);
      s.currency = column_view(*stmt, 3);
      if (!stmt->column_is_null(4)) s.doc_date.emplace(column_view(*stmt, 4));
      s.confirmed = stmt->column_int64(5) != 0;
    }
  }
  if (out.statements.size() >= std::numeric_limits<uint32_t>::max())
    return fail("There are more statements than can be read at once.");
  // Views into `out.statements`, which no longer grows.
  std::unordered_map<std::string_view, uint32_t> statement_at;
  statement_at.reserve(out.statements.size());
  for (size_t i = 0; i < out.statements.size(); ++i)
    statement_at.emplace(out.statements[i].document_id, static_cast<uint32_t>(i));

  // Only shared, live categories are named.
  std::vector<std::string> category_ids;
  {
    auto stmt = conn.prepare("SELECT id, name FROM categories WHERE deleted_at IS NULL AND shared = 1");
    if (!stmt.ok()) return stmt.failure();
    for (;;) {
      auto step = stmt->step();
      if (!step.ok()) return step.failure();
      if (!*step) break;
      category_ids.emplace_back(column_view(*stmt, 0));
      out.categories.emplace_back(column_view(*stmt, 1));
    }
  }
  std::unordered_map<std::string_view, uint32_t> category_at;
  category_at.reserve(category_ids.size());
  for (size_t i = 0; i < category_ids.size(); ++i) category_at.emplace(category_ids[i], static_cast<uint32_t>(i));

  // Every transaction row, deleted ones too, is at most the rows read: the list
  // is then allocated once instead of being copied a dozen times as it grows
  // (the count walks the smallest index, far cheaper than those copies).
  auto most = conn.query_int64("SELECT COUNT(*) FROM transactions");
  if (!most.ok()) return most.failure();
  const size_t expected = static_cast<size_t>(std::max<int64_t>(*most, 0));
  out.transactions.reserve(expected);
  // A date, a direction and a short description each: a guess that spares most
  // of the buffer's regrowth without holding much more than it needs.
  out.texts.reserve(expected * 32);

  // The table is read as it lies and the rows put in order here: joined and
  // ordered in SQL, every row would be looked up through two indexes and
  // copied through a sorter that spills to a temporary file.
  auto stmt = conn.prepare(
      "SELECT document_id, position, occurred_on, amount, direction, balance_after, description, category_id "
      "FROM transactions WHERE deleted_at IS NULL");
  if (!stmt.ok()) return stmt.failure();
  auto keep_text = [&](int col) { return out.texts.keep(*stmt, col); };
  // Rows of one statement mostly lie together: the last statement found is
  // asked first. Its id is a copy, as the statement's text changes as it steps.
  std::string last_document;
  std::optional<uint32_t> last_statement;
  bool looked_up = false;
  for (;;) {
    auto step = stmt->step();
    if (!step.ok()) return step.failure();
    if (!*step) break;
    const std::string_view document = column_view(*stmt, 0);
    if (!looked_up || document != last_document) {
      const auto found = statement_at.find(document);
      last_statement = found == statement_at.end() ? std::nullopt : std::optional<uint32_t>(found->second);
      last_document = document;
      looked_up = true;
    }
    if (!last_statement) continue;  // a statement that does not count
    MoneyRow& r = out.transactions.emplace_back();
    r.statement = *last_statement;
    r.position = stmt->column_int64(1);
    auto occurred_on = keep_text(2);
    if (!occurred_on.ok()) return occurred_on.failure();
    r.occurred_on = *occurred_on;
    r.amount_cents = stmt->column_int64(3);
    auto direction = keep_text(4);
    if (!direction.ok()) return direction.failure();
    r.direction = *direction;
    r.balance_after_cents = stmt->column_int64(5);
    auto description = keep_text(6);
    if (!description.ok()) return description.failure();
    r.description = *description;
    if (!stmt->column_is_null(7)) {
      const auto found = category_at.find(column_view(*stmt, 7));
      if (found != category_at.end()) r.category = found->second;
    }
  }
  // By statement date, then position: two statements of one date interleave.
  // Statements are numbered in date order, so a statement's date is ranked by
  // the first statement of that date; one statement's positions are unique, so
  // the statement breaks the last tie and the order is whole.
  std::vector<uint32_t> date_rank(out.statements.size());
  for (size_t i = 0; i < out.statements.size(); ++i)
    date_rank[i] = i > 0 && out.statements[i].doc_date == out.statements[i - 1].doc_date ? date_rank[i - 1]
                                                                                         : static_cast<uint32_t>(i);
  std::sort(out.transactions.begin(), out.transactions.end(), [&date_rank](const MoneyRow& a, const MoneyRow& b) {
    const uint32_t da = date_rank[a.statement];
    const uint32_t db = date_rank[b.statement];
    if (da != db) return da < db;
    if (a.position != b.position) return a.position < b.position;
    return a.statement < b.statement;
  });

  // Accounts are few: a short list, not a tree.
  std::vector<char> statement_used(out.statements.size(), 0);
  for (const MoneyRow& r : out.transactions) statement_used[r.statement] = 1;
  std::vector<std::string_view> accounts;
  for (size_t i = 0; i < out.statements.size(); ++i) {
    const std::string& account = out.statements[i].account_id;
    if (statement_used[i] && std::find(accounts.begin(), accounts.end(), account) == accounts.end())
      accounts.push_back(account);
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

Result<JsonText> money_context_reply(Database& db) {
  auto context = money_context(db);
  if (!context.ok()) return context.failure();
  return money_context_json(*context);
}

}  // namespace quill
