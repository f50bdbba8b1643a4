// The money context: which transactions may be counted as money. Only live
// rows of live bank statements that are verified (proven by arithmetic, or
// confirmed by a person) and filed under an account count; the statements left
// out are only counted. A row's category is named only when that category is
// live and shared with AI assistants: a private or removed category reads
// exactly like no category, so the list never shows what was withheld.
//
// A ledger holds a hundred thousand rows and more, and every fact answer reads
// them all, so a row is kept small: what its statement says (account, currency,
// statement date, confirmation) is kept once per statement, a category name
// once per category, and the row's own texts side by side in one buffer of the
// context. A row is read through its context (`rows.occurred_on(row)`); the
// views it answers live as long as the context and move with it.
//
// Thread safety: money_rows runs on the connection of the caller, who holds the
// database lock; money_context takes the lock itself. A MoneyContext is a
// plain value: const reads from many threads are safe.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.h"
#include "base/result.h"
#include "db/database.h"
#include "db/row_texts.h"

namespace quill {

// What every row of one statement shares.
struct MoneyStatement {
  std::string document_id;
  std::string account_id;
  std::string account_label;
  std::string currency;
  std::optional<std::string> doc_date;
  bool confirmed = false;  // checked by hand rather than proven by arithmetic
};

struct MoneyRow {
  static constexpr uint32_t kNoCategory = std::numeric_limits<uint32_t>::max();
  int64_t amount_cents = 0;
  int64_t balance_after_cents = 0;
  int64_t position = 0;
  uint32_t statement = 0;           // index in MoneyContext::statements
  uint32_t category = kNoCategory;  // index in MoneyContext::categories
  TextAt direction{0, 0};           // "in" or "out"
  TextAt occurred_on;
  TextAt description;
};

struct MoneyContext {
  // By statement date (undated first), then position on the statement; at one
  // date and position, by statement id.
  std::vector<MoneyRow> transactions;
  std::vector<MoneyStatement> statements;
  std::vector<std::string> categories;  // shared names only
  RowTexts texts;                       // the rows' own texts, one after another
  int64_t accounts = 0;
  int64_t excluded_documents = 0;

  // REQUIRES: `row` is one of this context's rows (or a default row of a
  // context that has statements).
  const MoneyStatement& statement(const MoneyRow& row) const { return statements[row.statement]; }
  std::string_view direction(const MoneyRow& row) const { return text(row.direction).value_or(std::string_view()); }
  std::optional<std::string_view> occurred_on(const MoneyRow& row) const { return text(row.occurred_on); }
  std::optional<std::string_view> description(const MoneyRow& row) const { return text(row.description); }
  std::optional<std::string_view> category(const MoneyRow& row) const {
    if (row.category == MoneyRow::kNoCategory) return std::nullopt;
    return std::string_view(categories[row.category]);
  }
  std::optional<std::string_view> text(TextAt at) const { return texts.view(at); }
};
// The rows as the page reads them: every row whole, with its statement's fields.
void to_json(nlohmann::ordered_json& j, const MoneyContext& context);
// The same text written straight from the context: a ledger's hundred
// thousand rows held as a tree of values would take several times the
// context itself. Fails only on text that is not valid UTF-8.
Result<JsonText> money_context_json(const MoneyContext& context);

// REQUIRES: the caller holds the database lock of `conn`.
Result<MoneyContext> money_rows(Connection& conn);

Result<MoneyContext> money_context(Database& db);
// The command: money_context under the lock, written as text after it.
Result<JsonText> money_context_reply(Database& db);

}  // namespace quill
