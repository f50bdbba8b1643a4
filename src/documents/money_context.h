// The money context: which transactions may be counted as money. Only live
// rows of live bank statements that are verified (proven by arithmetic, or
// confirmed by a person) and filed under an account count; the statements left
// out are only counted. A row's category is named only when that category is
// live and shared with AI assistants: a private or removed category reads
// exactly like no category, so the list never shows what was withheld.
//
// Thread safety: money_rows runs on the connection of the caller, who holds the
// database lock; money_context takes the lock itself.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/result.h"
#include "db/database.h"

namespace quill {

struct MoneyRow {
  std::string document_id;
  std::string account_id;
  std::string account_label;
  std::string currency;
  std::optional<std::string> doc_date;
  std::optional<std::string> occurred_on;
  int64_t amount_cents = 0;
  std::string direction;
  int64_t balance_after_cents = 0;
  int64_t position = 0;
  std::optional<std::string> description;
  bool confirmed = false;
  std::optional<std::string> category;
};
void to_json(nlohmann::ordered_json& j, const MoneyRow& row);

struct MoneyContext {
  std::vector<MoneyRow> transactions;
  int64_t accounts = 0;
  int64_t excluded_documents = 0;
};
void to_json(nlohmann::ordered_json& j, const MoneyContext& context);

// REQUIRES: the caller holds the database lock of `conn`.
Result<MoneyContext> money_rows(Connection& conn);

Result<MoneyContext> money_context(Database& db);

}  // namespace quill
