// The one reading of a document's record that the list and the document page share; see document_record.h. One
// column list and one row reader, so the two never show a record differently.
#include "documents/document_record.h"

namespace quill {

void read_document_record(const Statement& stmt, DocumentRecord& r) {
  r.id = stmt.column_text(0);
  r.path = stmt.column_text(1);
  r.doc_type = stmt.column_optional_text(2);
  r.doc_date = stmt.column_optional_text(3);
  r.account_number = stmt.column_optional_text(4);
  r.account_id = stmt.column_optional_text(5);
  r.account_label = stmt.column_optional_text(6);
  r.currency = stmt.column_optional_text(7);
  r.closing_balance = stmt.column_optional_text(8);
  r.verified = stmt.column_int64(9) != 0;
  r.review = stmt.column_optional_text(10);
}

nlohmann::ordered_json text_or_null_json(const std::optional<std::string>& text) {
  if (text) return *text;
  return nullptr;
}

nlohmann::ordered_json document_record_head_json(const DocumentRecord& r) {
  return nlohmann::ordered_json{{"id", r.id},
                                {"path", r.path},
                                {"doc_type", text_or_null_json(r.doc_type)},
                                {"doc_date", text_or_null_json(r.doc_date)},
                                {"account_number", text_or_null_json(r.account_number)},
                                {"account_id", text_or_null_json(r.account_id)},
                                {"account_label", text_or_null_json(r.account_label)},
                                {"currency", text_or_null_json(r.currency)}};
}

}  // namespace quill
