#include "ledger/ledger_list.h"

#include "aliases/description_key.h"
#include "aliases/rule_match.h"
#include "aliases/shared_as.h"
#include "db/column_view.h"
#include "ledger/attachments.h"
#include "ledger/rules.h"

namespace quill {
namespace {

// The ledger query's columns.
enum Column : int {
  kDocumentId,
  kPath,
  kDocDate,
  kVerified,
  kAccountId,
  kAccountLabel,
  kCurrency,
  kOccurredOn,
  kDescription,
  kAmount,
  kDirection,
  kBalanceAfter,
  kPosition,
  kReview,
  kId,
  kCategoryId,
  kCategoryName,
  kCategoryByHand,
};

// What a row's description brings to it: pointers into the lookups, so that
// the many descriptions shared as nothing cost nothing.
struct ByDescription {
  const SharedAs* shared = nullptr;
  const CategoryRule* category_rule = nullptr;
};

void optional_column(JsonWriter& out, Statement& s, int col) {
  if (s.column_is_null(col)) {
    out.null();
  } else {
    out.string(column_view(s, col));
  }
}

// What a row shared as nothing brings.
const SharedAs kSharedAsNothing;

// Writes one row of the ledger query; `described` is what its description
// brings, null for a row without one.
void write_row(JsonWriter& out, Statement& s, const ByDescription* described,
               const std::vector<std::string>* attachments) {
  const SharedAs& shared = described && described->shared ? *described->shared : kSharedAsNothing;
  out.begin_object();
  out.key("id");
  out.string(column_view(s, kId));
  out.key("document_id");
  out.string(column_view(s, kDocumentId));
  out.key("relative");
  out.string(column_view(s, kPath));
  out.key("doc_date");
  optional_column(out, s, kDocDate);
  out.key("verified");
  out.boolean(s.column_int64(kVerified) != 0);
  out.key("review");
  optional_column(out, s, kReview);
  out.key("account_id");
  optional_column(out, s, kAccountId);
  out.key("account_label");
  optional_column(out, s, kAccountLabel);
  out.key("currency");
  optional_column(out, s, kCurrency);
  out.key("occurred_on");
  optional_column(out, s, kOccurredOn);
  out.key("description");
  optional_column(out, s, kDescription);
  out.key("shared_as");
  out.optional_string(shared.name);
  out.key("nickname");
  out.optional_string(shared.nickname);
  out.key("amount");
  out.number(s.column_int64(kAmount));
  out.key("direction");
  out.string(column_view(s, kDirection));
  out.key("balance_after");
  out.number(s.column_int64(kBalanceAfter));
  out.key("position");
  out.number(s.column_int64(kPosition));
  out.key("category_id");
  optional_column(out, s, kCategoryId);
  out.key("category_name");
  optional_column(out, s, kCategoryName);
  // The rule column names the rule that files the row: only for a live
  // category the person did not choose by hand.
  const bool filed_by_rule = !s.column_is_null(kCategoryId) && s.column_int64(kCategoryByHand) != 1;
  out.key("rule");
  if (described && filed_by_rule && described->category_rule) {
    out.string(described->category_rule->phrase);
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
  // One read transaction over the four queries: they see one state of the
  // file, and the engine takes its file lock and checks the file once.
  auto reading = Transaction::begin(conn);
  if (!reading.ok()) return reading.failure();
  auto category_rules = list_category_rules(conn);
  if (!category_rules.ok()) return category_rules.failure();
  auto attachments = attachment_paths(conn);
  if (!attachments.ok()) return attachments.failure();
  // Prepared when the first description is met, so an empty list asks nothing.
  std::optional<Result<SharedAsLookup>> lookup;

  auto stmt = conn.prepare(kLedgerQuery);
  if (!stmt.ok()) return stmt.failure();
  // The text grows with what is written, never from what the table's rowids
  // suggest: they only rise as statements are read again, so a long-used
  // library would ask for far more than its rows take.
  JsonWriter out;
  out.begin_array();
  for (;;) {
    auto step = stmt->step();
    if (!step.ok()) return step.failure();
    if (!*step) break;
    // Each row works its description's key out afresh: remembering every
    // distinct description would hold a copy of each beside the growing text,
    // and the key costs less than the row's own writing.
    ByDescription brings;
    const bool has_description = !stmt->column_is_null(kDescription);
    if (has_description) {
      if (!lookup) {
        lookup.emplace(SharedAsLookup::prepare(conn));
        if (!lookup->ok()) return lookup->failure();
      }
      const std::string key = description_key(column_view(*stmt, kDescription));
      brings = {(*lookup)->find_by_key(key), winning_rule_for_key(*category_rules, key)};
    }
    const std::vector<std::string>* linked = nullptr;
    if (auto found = attachments->find(column_view(*stmt, kId)); found != attachments->end()) linked = &found->second;
    write_row(out, *stmt, has_description ? &brings : nullptr, linked);
  }
  out.end_array();
  return std::move(out).finish();
}

Result<JsonText> ledger_list(Database& db) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  return ledger_list_text(guard->connection());
}

}  // namespace quill
