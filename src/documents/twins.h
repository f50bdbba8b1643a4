// The documents list and twins: one row for every live document with the
// account it is filed under and its counts, and, worked out afresh on every
// call and never stored, the marks of bank statements that repeat an earlier
// one ("duplicate_of") or only share its account and date ("same_date_as").
//
// The twin scan compares each live, dated, not discarded statement with the
// earlier ones of its date, so its cost grows with the square of the number
// of statements sharing a date. The text of a statement's rows kept when they
// were written is compared rather than its rows; a statement without one has
// its rows read at most once per call, and only for pairs whose closing
// balances agree.
//
// Thread safety: documents_list takes the database lock and holds it for the
// whole call; document_rows, twin_standing and statements_after are called
// with it held.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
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
  bool operator==(const TwinCandidate&) const = default;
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

// The rows of statements as the twin scan compares them, by document id: one
// text each, equal exactly when the rows are.
using TwinRowsTexts = std::map<std::string, std::string>;

// Marks by later statement path, for candidates in creation order; only those
// of the paths in `wanted`, when given. The rows of a statement whose text is
// in `kept` are not read.
Result<std::map<std::string, TwinMarks>> find_twins(Connection& conn, const std::vector<TwinCandidate>& candidates,
                                                    const std::set<std::string>* wanted = nullptr,
                                                    TwinRowsTexts kept = {});

// Keeps the text of a statement's rows with the statement, once its rows are
// written, so the list need not read them. Any other change of its rows
// leaves the text unknown (the schema's triggers), and the list then reads
// them: a text kept is never stale.
Status keep_twin_rows(Connection& conn, const std::string& document_id);

Result<std::vector<DocumentRow>> documents_list(Database& db);

// The rows documents_list gives for the live documents at `paths`, in its
// order and with the same marks: a statement's marks come of the earlier
// statements of its own date alone (find_twins), so only those are scanned.
// The caller holds the database lock.
Result<std::vector<DocumentRow>> document_rows(Connection& conn, const std::vector<std::string>& paths);

// What the marks of a statement, and those of the statements after it of its
// date, come of: the statement as the twin scan sees it, its place in the
// scan's order, and its rows.
struct TwinStanding {
  TwinCandidate candidate;
  std::string created_at;
  std::vector<TwinRow> rows;
  bool operator==(const TwinStanding&) const = default;
};

// The standing of the live document at `path`; nothing when the twin scan
// does not compare it (not a dated statement, or discarded).
Result<std::optional<TwinStanding>> twin_standing(Connection& conn, const std::string& path);

// The statements of `standing`'s date that come after it in the scan's order:
// the only ones whose marks a change of it can change.
Result<std::vector<std::string>> statements_after(Connection& conn, const TwinStanding& standing);

}  // namespace quill
