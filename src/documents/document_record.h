// One reading of a document's record, shared by the documents list and the
// document page: its stored fields with the account it is filed under, read by
// one column list and one row reader, and the first fields of the JSON both
// send. What only one of them shows it adds itself.
//
// Thread safety: pure; the reader runs on the caller's statement.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace quill {

struct DocumentRecord {
  std::string id;
  std::string path;
  std::optional<std::string> doc_type;
  std::optional<std::string> doc_date;
  std::optional<std::string> account_number;  // as printed
  std::optional<std::string> account_id;
  std::optional<std::string> account_label;  // only while the account is live
  std::optional<std::string> currency;
  std::optional<std::string> closing_balance;
  bool verified = false;
  std::optional<std::string> review;
  // Worked out by each reader from the checks record (see checked_day_by_day):
  // the list says it only of a statement sent to review, the page of any.
  bool checked_day_by_day = false;
  // What became of reading the file when no figures came of it (see reading_outcome).
  std::optional<std::string> reading;
};

// The record's columns, first in a select `FROM documents d` joined by
// kDocumentAccountJoin, in the order read_document_record reads them; the
// caller's own columns follow from kDocumentRecordColumnCount.
inline constexpr std::string_view kDocumentRecordColumns =
    "d.id, d.path, d.doc_type, d.doc_date, d.account_number, d.account_id, a.label, a.currency, d.closing_balance, "
    "d.verified, d.review";
inline constexpr int kDocumentRecordColumnCount = 11;
inline constexpr std::string_view kDocumentAccountJoin =
    "LEFT JOIN accounts a ON a.id = d.account_id AND a.deleted_at IS NULL";

// The stored fields of the row `stmt` stands on; the worked-out ones are left
// as they are.
void read_document_record(const Statement& stmt, DocumentRecord& record);

// A text or null, as the records are written.
nlohmann::ordered_json text_or_null_json(const std::optional<std::string>& text);

// The record's first fields as both send them: id, path, doc_type, doc_date,
// account_number, account_id, account_label, currency; each adds its own after.
nlohmann::ordered_json document_record_head_json(const DocumentRecord& record);

}  // namespace quill
