// Document detail: everything the document page shows about one document —
// its stored fields, the account it is filed under and whether the printed
// account number disagrees with it, the opening balance, the previous
// statement's closing balance and whether this one carries on from it, whether
// the rows of a statement waiting for review add up, the rows with their
// shared-as names, the checks record and the extracted text. It only reads.
//
// Thread safety: documents_detail takes the database lock and holds it for the
// whole call; statement_opening_balance is pure.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "documents/document_record.h"
#include "documents/neighbours.h"

namespace quill {

struct Movement {
  int64_t position = 0;
  int64_t amount = 0;
  std::string direction;
  int64_t balance_after = 0;
  std::optional<std::string> occurred_on;
  std::optional<std::string> description;
  std::optional<std::string> shared_as;
};
void to_json(nlohmann::ordered_json& j, const Movement& m);

// The record as the document page shows it, with what only the page needs.
struct DocumentDetail : DocumentRecord {
  bool account_mismatch = false;
  std::optional<bool> adds_up;
  std::optional<std::string> total_debits;
  std::optional<std::string> total_credits;
  std::optional<std::string> opening_balance;
  std::optional<std::string> previous_closing;
  std::optional<bool> follows_previous;
  std::string checks;
  std::vector<Movement> movements;
  std::optional<std::string> text;
};
void to_json(nlohmann::ordered_json& j, const DocumentDetail& d);

// The opening balance from the checks record's `opening_balance.value` when it
// is a JSON string, else closing + debits - credits when all three read as
// money, else nothing. Never fails.
std::optional<std::string> statement_opening_balance(const std::optional<std::string>& closing_balance,
                                                     const std::optional<std::string>& total_debits,
                                                     const std::optional<std::string>& total_credits,
                                                     const std::string& checks);

// True when both numbers are present and their ASCII digits differ.
bool account_numbers_differ(const std::optional<std::string>& printed, const std::optional<std::string>& typed);

// The detail of the live document at `relative`, or nothing when there is none.
// Refusals: the guard's; "could not look up the document: {}"; the texts of
// the adds-up test, the previous-statement lookup, the rows and the shared-as
// names (asked of `neighbours`, the App's Neighbours).
Result<std::optional<DocumentDetail>> documents_detail(Database& db, const Neighbours& neighbours,
                                                       const std::string& relative);

}  // namespace quill
