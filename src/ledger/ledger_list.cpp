// The ledger list; see ledger_list.h. Its own file, since one call answers the whole list and its cost is kept to
// one pass over the transactions however long the list.
#include "ledger/ledger_list.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "aliases/description_key.h"
#include "aliases/rule_match.h"
#include "aliases/shared_as.h"
#include "base/text_hash.h"
#include "db/column_view.h"
#include "db/data_state.h"
#include "db/row_texts.h"
#include "documents/records.h"
#include "documents/row_figures_json.h"
#include "ledger/attachments.h"
#include "ledger/rules.h"

namespace quill {
namespace {

// The live bank statements, as each of their rows shows them. The checks
// record is read only for a statement a person reviews, the one kind whose
// rows may have been checked day by day.
constexpr const char* kStatementsQuery =
    "SELECT d.id, d.path, d.doc_date, d.verified, d.account_id, a.label, a.currency, d.review, "
    "CASE WHEN d.review IS NOT NULL THEN d.checks END "
    "FROM documents d "
    "LEFT JOIN accounts a ON a.id = d.account_id AND a.deleted_at IS NULL "
    "WHERE d.deleted_at IS NULL AND d.doc_type = 'bank_statement'";

constexpr const char* kCategoriesQuery = "SELECT id, name FROM categories WHERE deleted_at IS NULL";

// Every live row, in the order the table holds them: one pass over the table,
// with no lookup per row; rows of other documents are passed over as read.
constexpr const char* kRowsQuery =
    "SELECT t.document_id, t.id, t.occurred_on, t.description, t.amount, t.direction, t.balance_after, "
    "t.position, t.category_id, t.category_by_hand "
    "FROM transactions t WHERE t.deleted_at IS NULL";

enum RowColumn : int {
  kDocumentId,
  kId,
  kOccurredOn,
  kDescription,
  kAmount,
  kDirection,
  kBalanceAfter,
  kPosition,
  kCategoryId,
  kCategoryByHand,
};

struct StatementFacts {
  std::string id;
  std::string relative;
  std::optional<std::string> doc_date;
  bool verified = false;
  std::optional<std::string> review;
  bool checked_day_by_day = false;
  std::optional<std::string> account_id;
  std::optional<std::string> account_label;
  std::optional<std::string> currency;
};

struct LiveCategory {
  std::string id;
  std::optional<std::string> name;
};

// What a row's description brings to it: pointers into the lookups, so that
// the many descriptions shared as nothing cost nothing.
struct ByDescription {
  const SharedAs* shared = nullptr;
  const CategoryRule* category_rule = nullptr;
};

struct Row {
  uint32_t statement = 0;  // into the statements
  int32_t category = -1;   // into the live categories; -1 when unfiled or its category is gone
  TextAt id;
  TextAt occurred_on;
  TextAt description;
  TextAt direction;
  int64_t amount = 0;
  int64_t balance_after = 0;
  int64_t position = 0;
  const ByDescription* described = nullptr;  // null for a row without a description
  bool by_hand = false;
};

// What a row shared as nothing brings.
const SharedAs kSharedAsNothing;

void optional_string(JsonWriter& out, const std::optional<std::string>& text) {
  out.optional_string(text);
}

// A text that is never NULL.
std::string_view text_of(const RowTexts& texts, TextAt at) {
  return texts.view(at).value_or(std::string_view());
}

void optional_text(JsonWriter& out, const RowTexts& texts, TextAt at) {
  if (auto text = texts.view(at)) {
    out.string(*text);
  } else {
    out.null();
  }
}

// Newest first: the row's date (its statement's where it has none), then the
// statement's date, then the place on the statement, each descending, a
// missing date after every date, as the engine orders NULL.
class NewestFirst {
 public:
  NewestFirst(const RowTexts& texts, const std::vector<StatementFacts>& statements)
      : texts_(texts), statements_(statements) {}

  bool operator()(const Row& a, const Row& b) const {
    const std::optional<std::string>& a_doc = statements_[a.statement].doc_date;
    const std::optional<std::string>& b_doc = statements_[b.statement].doc_date;
    if (int c = compare(sort_date(a, a_doc), sort_date(b, b_doc)); c != 0) return c > 0;
    if (int c = compare(as_view(a_doc), as_view(b_doc)); c != 0) return c > 0;
    return a.position > b.position;
  }

 private:
  static std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
  }
  std::optional<std::string_view> sort_date(const Row& row, const std::optional<std::string>& doc_date) const {
    if (row.occurred_on.present()) return texts_.view(row.occurred_on);
    return as_view(doc_date);
  }
  // Byte order, as the engine compares text; no text is below every text.
  static int compare(const std::optional<std::string_view>& a, const std::optional<std::string_view>& b) {
    if (!a || !b) return static_cast<int>(a.has_value()) - static_cast<int>(b.has_value());
    return a->compare(*b);
  }

  const RowTexts& texts_;
  const std::vector<StatementFacts>& statements_;
};

// Roughly what a row's text takes: its values plus the keys and punctuation
// (about 300 bytes), so the text is sized once instead of doubling as it grows.
size_t row_estimate(const Row& row, const StatementFacts& st, const std::vector<LiveCategory>& categories,
                    const std::vector<std::string>* attachments) {
  auto len = [](const std::optional<std::string>& t) { return t ? t->size() : 0; };
  auto bytes = [](TextAt at) -> size_t { return at.present() ? at.size : 0; };
  size_t n = 320 + bytes(row.id) + bytes(row.occurred_on) + bytes(row.description) + bytes(row.direction) +
             st.id.size() + st.relative.size() + len(st.doc_date) + len(st.review) + len(st.account_id) +
             len(st.account_label) + len(st.currency);
  if (row.category >= 0) {
    const LiveCategory& c = categories[static_cast<size_t>(row.category)];
    n += c.id.size() + len(c.name);
  }
  if (row.described != nullptr) {
    if (const SharedAs* shared = row.described->shared)
      n += len(shared->name) + len(shared->nickname) + len(shared->rule);
    if (row.described->category_rule != nullptr) n += row.described->category_rule->phrase.size();
  }
  if (attachments != nullptr) {
    for (const std::string& path : *attachments) n += path.size() + 3;
  }
  return n;
}

void write_row(JsonWriter& out, const RowTexts& texts, const Row& row, const StatementFacts& st,
               const std::vector<LiveCategory>& categories, const std::vector<std::string>* attachments) {
  const SharedAs& shared = row.described && row.described->shared ? *row.described->shared : kSharedAsNothing;
  const LiveCategory* category = row.category >= 0 ? &categories[static_cast<size_t>(row.category)] : nullptr;
  out.begin_object();
  out.key("id");
  out.string(text_of(texts, row.id));
  out.key("document_id");
  out.string(st.id);
  out.key("relative");
  out.string(st.relative);
  out.key("doc_date");
  optional_string(out, st.doc_date);
  out.key("verified");
  out.boolean(st.verified);
  out.key("review");
  optional_string(out, st.review);
  out.key("checked_day_by_day");
  out.boolean(st.checked_day_by_day);
  out.key("account_id");
  optional_string(out, st.account_id);
  out.key("account_label");
  optional_string(out, st.account_label);
  out.key("currency");
  optional_string(out, st.currency);
  out.key("occurred_on");
  optional_text(out, texts, row.occurred_on);
  out.key("description");
  optional_text(out, texts, row.description);
  out.key("shared_as");
  out.optional_string(shared.name);
  out.key("nickname");
  out.optional_string(shared.nickname);
  write_row_figures(out, SumKeys::plain, row.amount, text_of(texts, row.direction), row.balance_after, row.position);
  out.key("category_id");
  if (category != nullptr) {
    out.string(category->id);
  } else {
    out.null();
  }
  out.key("category_name");
  if (category != nullptr) {
    out.optional_string(category->name);
  } else {
    out.null();
  }
  // The rule column names the rule that files the row: only for a live
  // category the person did not choose by hand.
  out.key("rule");
  if (category != nullptr && !row.by_hand && row.described && row.described->category_rule) {
    out.string(row.described->category_rule->phrase);
  } else {
    out.null();
  }
  out.key("shared_rule");
  out.optional_string(shared.rule);
  out.key("attachments");
  out.begin_array();
  if (attachments) {
    for (const std::string& path : *attachments) out.string(path);
  }
  out.end_array();
  out.end_object();
}

}  // namespace

Result<JsonText> ledger_list_text(Connection& conn) {
  // One read transaction over every query: they see one state of the file,
  // and the engine takes its file lock and checks the file once.
  auto reading = Transaction::begin(conn);
  if (!reading.ok()) return reading.failure();

  std::vector<StatementFacts> statements;
  Status read = conn.each_row(kStatementsQuery, {}, [&](const Statement& row) {
    const std::optional<std::string> checks = row.column_optional_text(8);
    statements.push_back({row.column_text(0), row.column_text(1), row.column_optional_text(2), row.column_int64(3) != 0,
                          row.column_optional_text(7), checks && checked_day_by_day(*checks),
                          row.column_optional_text(4), row.column_optional_text(5), row.column_optional_text(6)});
  });
  if (!read.ok()) return read.failure();
  if (statements.empty()) return JsonText{"[]"};
  // Keyed once the vector holds them all, so the keys never move.
  std::unordered_map<std::string_view, uint32_t> statement_at;
  statement_at.reserve(statements.size());
  for (size_t i = 0; i < statements.size(); ++i) statement_at.emplace(statements[i].id, static_cast<uint32_t>(i));

  std::vector<LiveCategory> categories;
  read = conn.each_row(kCategoriesQuery, {}, [&](const Statement& row) {
    categories.push_back({row.column_text(0), row.column_optional_text(1)});
  });
  if (!read.ok()) return read.failure();
  std::unordered_map<std::string_view, int32_t> category_at;
  for (size_t i = 0; i < categories.size(); ++i) category_at.emplace(categories[i].id, static_cast<int32_t>(i));

  auto category_rules = list_category_rules(conn);
  if (!category_rules.ok()) return category_rules.failure();
  auto attachments = attachment_paths(conn);
  if (!attachments.ok()) return attachments.failure();
  // Prepared when the first description is met, so a list without one asks nothing.
  std::optional<Result<SharedAsLookup>> lookup;
  // Each distinct description is keyed and looked up once: descriptions repeat
  // month after month, and the key is the dearest part of a row.
  std::unordered_map<std::string, ByDescription, TextHash, std::equal_to<>> by_description;

  RowTexts texts;
  std::vector<Row> rows;
  {
    auto stmt = conn.prepare(kRowsQuery);
    if (!stmt.ok()) return stmt.failure();
    for (;;) {
      auto step = stmt->step();
      if (!step.ok()) return step.failure();
      if (!*step) break;
      auto statement = statement_at.find(column_view(*stmt, kDocumentId));
      if (statement == statement_at.end()) continue;
      Row row;
      row.statement = statement->second;
      if (!stmt->column_is_null(kCategoryId)) {
        if (auto c = category_at.find(column_view(*stmt, kCategoryId)); c != category_at.end())
          row.category = c->second;
      }
      for (auto [col, at] : {std::pair{kId, &row.id}, std::pair{kOccurredOn, &row.occurred_on},
                             std::pair{kDescription, &row.description}, std::pair{kDirection, &row.direction}}) {
        auto kept = texts.keep(*stmt, col);
        if (!kept.ok()) return kept.failure();
        *at = *kept;
      }
      row.amount = stmt->column_int64(kAmount);
      row.balance_after = stmt->column_int64(kBalanceAfter);
      row.position = stmt->column_int64(kPosition);
      row.by_hand = stmt->column_int64(kCategoryByHand) == 1;
      if (row.description.present()) {
        const std::string_view description = column_view(*stmt, kDescription);
        auto known = by_description.find(description);
        if (known == by_description.end()) {
          if (!lookup) {
            lookup.emplace(SharedAsLookup::prepare(conn));
            if (!lookup->ok()) return lookup->failure();
          }
          const std::string key = description_key(description);
          known = by_description
                      .emplace(std::string(description),
                               ByDescription{(*lookup)->find_by_key(key), winning_rule_for_key(*category_rules, key)})
                      .first;
        }
        row.described = &known->second;
      }
      rows.push_back(row);
    }
  }
  // Rows that tie on all three keys keep the order the table holds them in.
  std::stable_sort(rows.begin(), rows.end(), NewestFirst(texts, statements));

  std::vector<const std::vector<std::string>*> linked(rows.size(), nullptr);
  size_t estimate = 2;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (auto found = attachments->find(text_of(texts, rows[i].id)); found != attachments->end())
      linked[i] = &found->second;
    estimate += row_estimate(rows[i], statements[rows[i].statement], categories, linked[i]);
  }
  JsonWriter out;
  out.reserve(estimate + estimate / 16);
  out.begin_array();
  for (size_t i = 0; i < rows.size(); ++i)
    write_row(out, texts, rows[i], statements[rows[i].statement], categories, linked[i]);
  out.end_array();
  return std::move(out).finish();
}

Result<JsonText> ledger_list(Database& db) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  // The ledger screen and a statement's rows ask for the whole list on every
  // visit and after every change they are told of, and building it reads
  // every row again: the last answer is given again while nothing it was read
  // from can have changed.
  auto state = data_state(conn);
  if (!state.ok()) return state.failure();
  if (*state) {
    if (const std::string* kept = kept_answer(conn, "ledger_list", **state)) return JsonText{*kept};
  }
  auto text = ledger_list_text(conn);
  if (text.ok() && *state) keep_answer(conn, "ledger_list", **state, text->text);
  return text;
}

}  // namespace quill
