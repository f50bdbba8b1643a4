// Document records: every library file the application has read or sorted has
// one row in `documents`, found by its library-relative path, with the text
// taken out of it beside it in `document_text`. This module writes those two
// rows for the filing code, names the document types, writes money as text and
// builds the entries of the checks record (a compact JSON object on every row
// saying which figures were checked, against what, and on which line of the
// extracted text each was found).
//
// Guarantees: a path keeps its row id and creation time across every re-read
// (filing updates the row in place, bringing a soft-deleted one back); money
// text is always an optional "-", whole units, "." and two digits of cents.
//
// Thread safety: the writers run under the database lock held by the caller;
// everything else is pure.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

// The closed list of document types, in the order the page lists them.
enum class DocType { BankStatement, Attachment, Note, Unknown };

inline constexpr DocType kAllDocTypes[] = {DocType::BankStatement, DocType::Attachment, DocType::Note,
                                           DocType::Unknown};

// The stored key ("bank_statement", …), the label the person sees ("Bank
// statements", …) and the short blurb under it.
std::string_view doc_type_key(DocType type);
std::string_view doc_type_label(DocType type);
std::string_view doc_type_blurb(DocType type);
// Only bank statements are read into rows.
inline bool doc_type_readable(DocType type) {
  return type == DocType::BankStatement;
}

// Trims white space, lower-cases ASCII letters and compares with the four keys;
// anything else, the empty text included, is Unknown. Never fails.
DocType parse_doc_type(std::string_view text);

struct DocTypeInfo {
  std::string doc_type;
  std::string label;
  std::string blurb;
  bool readable = false;
};
void to_json(nlohmann::ordered_json& j, const DocTypeInfo& info);

// The four types in their fixed order.
std::vector<DocTypeInfo> document_types();

// "-" when below zero, the whole units of the magnitude, ".", two digits of cents.
std::string money_text(int64_t cents);

// Checks-record entries (see the module comment). A line is an index from 0.
nlohmann::ordered_json proven_check_entry(int64_t cents, std::string_view source, std::optional<size_t> line);
nlohmann::ordered_json read_check_entry(std::optional<size_t> line, std::string_view value);
// What a reading found beyond its status, recorded in the `document` entry
// as "outcome" so that a decision about a stored document never rests on the
// words of a reason sentence, which may be reworded in a later version.
inline constexpr std::string_view kOutcomeDayByDay =
    "day_by_day";                                                // rows checked against a balance printed once per day
inline constexpr std::string_view kOutcomeNoTable = "no_table";  // nothing was recognised as a table of transactions
// The statement's printed figures were read and their arithmetic fails at a
// place the reasons name.
inline constexpr std::string_view kOutcomeFiguresDisagree = "figures_disagree";
// The reader could not read the statement's layout: nothing is said of its
// figures.
inline constexpr std::string_view kOutcomeNotUnderstood = "not_understood";
// Written by earlier versions where the rows were read but not checked
// (which way they went, or which printed figures are the balances, could not
// be told); read as before.
inline constexpr std::string_view kOutcomeUndecided = "undecided";

// {"status": status, "reasons": [...]}, then "outcome" when one is given.
nlohmann::ordered_json document_check_entry(std::string_view status, const std::vector<std::string>& reasons,
                                            std::optional<std::string_view> outcome = std::nullopt);

// The "outcome" of a checks record's `document` entry, or nothing. A record
// written before outcomes were recorded has none; it is read from the reason
// sentences those versions stored, word for word (below), so that stored
// statements keep reading as they did. Never fails; any text that is not such
// a record has no outcome.
std::optional<std::string> document_outcome(std::string_view checks);

// Whether a checks record says its statement's rows were checked day by day,
// against a balance printed once per day.
bool checked_day_by_day(std::string_view checks);

// What became of reading a document's file when no figures came of it, for
// its page and the review list to say what is true: "scan" (no text layer),
// "locked" (a password), "unreadable" (it could not be read as a PDF),
// "no_table" (read, but nothing in it was recognised as a table of
// transactions), "not_understood" (a statement whose layout the reader could
// not read), "undecided" (as earlier versions recorded a statement whose rows
// could not be checked against its balances), "figures_disagree" (its figures
// were read and did not add up; also a statement recorded by earlier versions
// as unresolved without an outcome, which said so) or "not_read" (nothing has
// been read from it yet). Nothing for a document whose figures were kept
// (proven, confirmed, or waiting for review), and for an attachment or a
// note, which are not read into figures. Never fails.
std::optional<std::string> reading_outcome(const std::optional<std::string>& doc_type, std::string_view checks,
                                           bool has_text, bool verified, const std::optional<std::string>& review);

// The answer of filing one read file.
struct FiledDocument {
  std::string id;
  std::string path;
  std::string doc_type;
  bool verified = false;
  bool is_scan = false;
  bool is_locked = false;
  uint64_t transactions = 0;
  std::vector<std::string> problems;
  bool operator==(const FiledDocument&) const = default;
};
void to_json(nlohmann::ordered_json& j, const FiledDocument& filed);

struct DocumentFigures {
  int64_t closing_balance = 0;
  int64_t total_debits = 0;
  int64_t total_credits = 0;
};

// One filing's values for the row at `path`.
struct DocumentWrite {
  std::string path;
  DocType doc_type = DocType::Unknown;
  std::optional<DocumentFigures> figures;
  std::optional<std::string> doc_date;
  std::optional<std::string> account_number;
  bool verified = false;
  std::string checks = "{}";
  std::optional<std::string> review;
};

// Inserts the row, or updates the row with that path (live or soft-deleted) in
// place: the filing columns take the new values, `deleted_at` and
// `content_hash` become NULL, `id` and `created_at` stay. Answers the row's id,
// or the database error's text.
// REQUIRES: the caller holds the database lock.
Result<std::string> insert_document(Connection& conn, const DocumentWrite& write);

// Inserts or replaces the extracted text of document `id`; a text that is
// already the one stored is left with its time.
Status store_document_text(Connection& conn, std::string_view id, std::string_view text);

// The stored key of a library path: "/" between parts, empty and "." parts
// dropped. Refused with "path is outside the granted folder" when the text is
// empty, absolute or has a ".." part, so that no stored key can name a file
// outside the library.
Result<std::string> document_key(std::string_view path);

}  // namespace quill
