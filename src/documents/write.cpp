// Storing a statement whose reading the reader accepted; see write.h. One unit of work, so a statement's rows, its
// text and what the person set by hand are replaced together or not at all.
#include "documents/write.h"

#include <deque>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "banking/account.h"
#include "banking/check.h"
#include "base/clock.h"
#include "base/time_text.h"
#include "db/action_log.h"
#include "db/sqlite.h"
#include "documents/neighbours.h"
#include "documents/text_forms.h"
#include "documents/twins.h"

namespace quill {
namespace {

// The carry-over key: amount, direction, balance after.
using RowKey = std::tuple<int64_t, std::string, int64_t>;

struct RowKeyHash {
  size_t operator()(const RowKey& k) const {
    size_t h = std::hash<int64_t>()(std::get<0>(k));
    h = h * 1000003u ^ std::hash<std::string>()(std::get<1>(k));
    h = h * 1000003u ^ std::hash<int64_t>()(std::get<2>(k));
    return h;
  }
};

template <class T>
using KeyQueues = std::unordered_map<RowKey, std::deque<T>, RowKeyHash>;

// The separator GROUP_CONCAT joins attachment ids with: the unit separator,
// which no id (UUID text) contains.
constexpr char kLinkSeparator = '\x1f';

std::vector<std::string> split_links(const std::optional<std::string>& joined) {
  std::vector<std::string> ids;
  if (!joined || joined->empty()) return ids;
  size_t at = 0;
  for (;;) {
    size_t end = joined->find(kLinkSeparator, at);
    ids.push_back(joined->substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return ids;
}

std::optional<size_t> closing_line(const std::string& text, const std::optional<std::string>& closing_text) {
  if (!closing_text) return std::nullopt;
  auto lines = text_lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(*closing_text) != std::string_view::npos) return i;
  }
  return std::nullopt;
}

// Whether the document's stored rows are, position by position, the rows read: what a statement read again from
// the same bytes comes to. Its rows are then left as they are, with their ids, categories and links, rather than
// deleted and written again; a new id for every row touched as many pages of the id index as the statement has
// rows, twice over, at each reading.
Result<bool> rows_as_stored(Connection& conn, const std::string& document_id, const std::vector<StatementRow>& rows);

// The rows read in place of the stored ones, each hand-set category and attachment link carried over to the row
// read again with the same amount, direction and balance after, in order.
Status replace_rows(Connection& conn, const std::string& document_id, const std::vector<StatementRow>& rows);

}  // namespace

Result<FiledDocument> store_statement(Connection& conn, const Neighbours& neighbours, const std::string& path,
                                      const std::string& text, const StatementReading& statement, bool unchecked,
                                      bool day_by_day) {
  const std::string reason = day_by_day ? kBalanceOncePerDay : kUncheckedReason;
  const PrintedFacts facts = read_account_number(text, statement.doc_date);
  const std::optional<std::string>& account_number = facts.account_number.value;

  auto unit = Transaction::begin(conn);
  if (!unit.ok()) return unit.failure();

  nlohmann::ordered_json checks = nlohmann::ordered_json::object();
  checks["closing_balance"] =
      proven_check_entry(statement.closing_balance, "printed", closing_line(text, statement.closing_text));
  checks["total_debits"] = proven_check_entry(statement.total_debits, "rows", std::nullopt);
  checks["total_credits"] = proven_check_entry(statement.total_credits, "rows", std::nullopt);
  checks["doc_date"] = statement.doc_date ? read_check_entry(std::nullopt, *statement.doc_date) : nullptr;
  checks["account_number"] = account_number ? read_check_entry(facts.account_number.line, *account_number) : nullptr;
  checks["transactions"] = nlohmann::ordered_json{
      {"status", unchecked ? "unchecked" : "proven"}, {"source", "table"}, {"count", statement.rows.size()}};
  if (unchecked) {
    checks["document"] = document_check_entry(
        "unchecked", {reason}, day_by_day ? std::optional<std::string_view>(kOutcomeDayByDay) : std::nullopt);
    checks["opening_balance"] =
        nlohmann::ordered_json{{"value", money_text(statement.opening_balance)}, {"status", "printed"}};
  }

  DocumentWrite write;
  write.path = path;
  write.doc_type = DocType::BankStatement;
  write.figures = DocumentFigures{statement.closing_balance, statement.total_debits, statement.total_credits};
  write.doc_date = statement.doc_date;
  write.account_number = account_number;
  write.verified = !unchecked;
  write.checks = checks.dump();
  if (unchecked) write.review = "unchecked";
  auto id = insert_document(conn, write);
  if (!id.ok()) return id.failure();
  if (Status s = store_document_text(conn, *id, text); !s.ok()) return s.failure();

  auto kept = rows_as_stored(conn, *id, statement.rows);
  if (!kept.ok()) return kept.failure();
  if (!*kept) {
    if (Status s = replace_rows(conn, *id, statement.rows); !s.ok()) return s.failure();
  }

  if (Status s = keep_twin_rows(conn, *id); !s.ok()) return s.failure();
  if (auto r = neighbours.apply_category_rules(conn, *id); !r.ok()) return r.failure();
  if (auto r = neighbours.apply_contact_rules(conn); !r.ok()) return r.failure();
  // The action-log row is written inside the unit: it commits or rolls back
  // with the rows it records.
  // Rows checked against the balance printed each day were checked, though
  // not one by one: the log never says they wait to be checked.
  const std::string rows = std::to_string(statement.rows.size()) + " rows";
  const std::string detail =
      !unchecked ? "read a bank statement: closing balance " + money_text(statement.closing_balance) + ", " +
                       std::to_string(statement.rows.size()) + " transactions"
      : day_by_day ? "read a bank statement with its balance printed once per day: " + rows +
                         " checked day by day, waiting to be confirmed"
                   : "read a bank statement with no running balance: " + rows + ", waiting to be checked";
  log_action(conn, ActionKind::Extract, path, detail);
  if (Status s = unit->commit(); !s.ok()) return s.failure();

  FiledDocument filed;
  filed.id = *id;
  filed.path = path;
  filed.doc_type = "bank_statement";
  filed.verified = !unchecked;
  filed.transactions = statement.rows.size();
  if (unchecked) filed.problems = {reason};
  return filed;
}

namespace {

Result<bool> rows_as_stored(Connection& conn, const std::string& document_id, const std::vector<StatementRow>& rows) {
  size_t position = 0;
  bool same = true;
  Status read = conn.each_row(
      "SELECT position, amount, direction, balance_after, occurred_on, description, deleted_at IS NULL "
      "FROM transactions "
      "WHERE document_id = ?1 ORDER BY position",
      {document_id}, [&](const Statement& stored) {
        if (!same) return;
        if (position >= rows.size()) {
          same = false;
          return;
        }
        const StatementRow& row = rows[position];
        same = stored.column_int64(0) == static_cast<int64_t>(position) && stored.column_int64(1) == row.amount &&
               stored.column_text(2) == direction_text(row.direction) && stored.column_int64(3) == row.balance_after &&
               stored.column_optional_text(4) == row.occurred_on && stored.column_optional_text(5) == row.description &&
               stored.column_int64(6) == 1;
        ++position;
      });
  if (!read.ok()) return read.failure();
  return same && position == rows.size();
}

Status replace_rows(Connection& conn, const std::string& document_id, const std::vector<StatementRow>& rows) {
  KeyQueues<std::optional<std::string>> categories;
  Status read = conn.each_row(
      "SELECT amount, direction, balance_after, category_id FROM transactions "
      "WHERE document_id = ?1 AND category_by_hand = 1 ORDER BY position",
      {document_id}, [&](const Statement& row) {
        categories[RowKey{row.column_int64(0), row.column_text(1), row.column_int64(2)}].push_back(
            row.column_optional_text(3));
      });
  if (!read.ok()) return read.failure();
  KeyQueues<std::vector<std::string>> links;
  read = conn.each_row(
      "SELECT t.amount, t.direction, t.balance_after, GROUP_CONCAT(l.attachment_id, char(31)) "
      "FROM transactions t LEFT JOIN attachment_links l ON l.transaction_id = t.id "
      "WHERE t.document_id = ?1 GROUP BY t.id ORDER BY t.position",
      {document_id}, [&](const Statement& row) {
        links[RowKey{row.column_int64(0), row.column_text(1), row.column_int64(2)}].push_back(
            split_links(row.column_optional_text(3)));
      });
  if (!read.ok()) return read.failure();

  auto deleted = conn.execute("DELETE FROM transactions WHERE document_id = ?1", {document_id});
  if (!deleted.ok()) return deleted.failure();

  const std::string now = now_text();
  auto insert = conn.prepare(
      "INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, "
      "description, category_id, category_by_hand, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)");
  if (!insert.ok()) return insert.failure();
  auto link = conn.prepare(
      "INSERT OR IGNORE INTO attachment_links (attachment_id, transaction_id, created_at) VALUES (?1, ?2, ?3)");
  if (!link.ok()) return link.failure();
  for (size_t position = 0; position < rows.size(); ++position) {
    const StatementRow& row = rows[position];
    const RowKey key{row.amount, direction_text(row.direction), row.balance_after};
    SqlValue category = nullptr;
    int64_t by_hand = 0;
    if (auto it = categories.find(key); it != categories.end() && !it->second.empty()) {
      if (it->second.front()) category = *it->second.front();
      by_hand = 1;
      it->second.pop_front();
    }
    const std::string row_id = uuid_v4();
    SqlValue date = nullptr, description = nullptr;
    if (row.occurred_on) date = *row.occurred_on;
    if (row.description) description = *row.description;
    insert->reset();
    if (Status s = insert->bind_all({row_id, document_id, static_cast<int64_t>(position), row.amount,
                                     std::string(direction_text(row.direction)), row.balance_after, date, description,
                                     category, by_hand, now});
        !s.ok())
      return s.failure();
    if (Status s = insert->run(); !s.ok()) return s.failure();
    if (auto it = links.find(key); it != links.end() && !it->second.empty()) {
      std::vector<std::string> ids = std::move(it->second.front());
      it->second.pop_front();
      const std::string linked_at = now_text();
      for (const auto& attachment : ids) {
        link->reset();
        if (Status s = link->bind_all({attachment, row_id, linked_at}); !s.ok()) return s.failure();
        if (Status s = link->run(); !s.ok()) return s.failure();
      }
    }
  }

  return Status::Ok();
}

}  // namespace

}  // namespace quill
