// The documents list and twins: one row for every live document with the
// account it is filed under and its counts, and, worked out afresh on every
// call and never stored, the marks of bank statements that repeat an earlier
// one ("duplicate_of") or only share its account and date ("same_date_as").
//
// The twin scan compares every pair of live, dated, not discarded statements,
// so its cost grows with the square of their number; a statement's rows are
// read at most once per call, and only for pairs whose dates agree.
//
// Thread safety: documents_list takes the database lock and holds it for the
// whole call; document_rows is called with it held.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "documents/document_record.h"

namespace quill {

struct Twin {
  std::string path;
  bool proven = false;
};

// The record as the list shows it, with the document's counts and twin marks.
struct DocumentRow : DocumentRecord {
  int64_t transactions = 0;
  std::optional<std::string> file_deleted_at;
  std::optional<Twin> duplicate_of;
  std::optional<std::string> same_date_as;
  int64_t links = 0;
};
void to_json(nlohmann::ordered_json& j, const DocumentRow& row);

struct TwinCandidate {
  std::string id;
  std::string path;
  std::optional<std::string> account_id;
  std::optional<std::string> account_number;
  std::string doc_date;
  std::optional<std::string> closing_balance;
  bool verified = false;
};

struct TwinRow {
  std::optional<std::string> occurred_on;
  int64_t amount = 0;
  std::string direction;
  int64_t balance_after = 0;
  std::optional<std::string> description;  // trimmed by the database
  bool operator==(const TwinRow&) const = default;
};

struct TwinMarks {
  std::optional<Twin> duplicate_of;
  std::optional<std::string> same_date_as;
};

enum class AccountMatch { Same, Different, Undetermined };
AccountMatch account_match(const TwinCandidate& earlier, const TwinCandidate& later);

using TwinRowsCache = std::map<std::string, std::vector<TwinRow>>;

// The rows of one statement in position order, read once per cache.
Result<const std::vector<TwinRow>*> statement_rows_cached(Connection& conn, TwinRowsCache& cache,
                                                          const std::string& document_id);

// Marks by later statement path, for candidates in creation order.
Result<std::map<std::string, TwinMarks>> find_twins(Connection& conn, const std::vector<TwinCandidate>& candidates);

Result<std::vector<DocumentRow>> documents_list(Database& db);

// Documents by path, and every document of some dates.
struct RowsOf {
  std::vector<std::string> paths;
  std::vector<std::string> dates;
};

// The rows documents_list gives for the live documents at `of.paths`, every
// live document of their dates and of `of.dates`, in its order and with the
// same marks: a statement's marks come of the statements of its own date
// alone. The caller holds the database lock.
Result<std::vector<DocumentRow>> document_rows(Connection& conn, const RowsOf& of);

}  // namespace quill
