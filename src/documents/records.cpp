// Writing document records, their text and their checks record; see records.h. One writer, so the stored outcome
// and the sentences earlier versions wrote are read in one place.
#include "documents/records.h"

#include "base/clock.h"
#include "base/time_text.h"
#include "db/compat.h"

namespace quill {

namespace {

// The text fields point at string literals, so the views that doc_type_key, doc_type_label and
// doc_type_blurb hand out stay valid for the life of the program.
struct TypeRow {
  DocType type;
  const char* key;
  const char* label;
  const char* blurb;
};

// The row order is the order document_types answers in. A key is what insert_document stores and
// what parse_doc_type compares with lower-cased text, so it must be lower-case ASCII; with a
// changed key, rows stored under the old one would parse as Unknown.
constexpr TypeRow kTypes[] = {
    {DocType::BankStatement, "bank_statement", "Bank statements", "Monthly statements from your bank."},
    {DocType::Attachment, "attachment", "Attachments", "Receipts, bills and confirmations for your transactions."},
    {DocType::Note, "note", "Notes", "Written by you, here."},
    {DocType::Unknown, "unknown", "Unsorted", "Not sorted yet."},
};

// A linear search over the table. The throw is reached when an enum value has no row, so a new
// DocType needs its row in kTypes before its key, label or blurb is asked for.
const TypeRow& row_of(DocType type) {
  for (const auto& row : kTypes) {
    if (row.type == type) return row;
  }
  throw FatalFault("a document type without a row");
}

bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Absence is written as JSON null because 0 is a real line, the first one.
nlohmann::ordered_json line_json(std::optional<size_t> line) {
  if (!line) return nullptr;
  return static_cast<uint64_t>(*line);
}

}  // namespace

std::string_view doc_type_key(DocType type) {
  return row_of(type).key;
}
std::string_view doc_type_label(DocType type) {
  return row_of(type).label;
}
std::string_view doc_type_blurb(DocType type) {
  return row_of(type).blurb;
}

DocType parse_doc_type(std::string_view text) {
  // Keys are ASCII, so trimming ASCII white space and folding ASCII case is
  // enough: any other character already makes the text no key.
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  // Folding works on a copy, as the view may not be written through. " Bank_Statement\n" becomes
  // "bank_statement" and matches; "bank statement", with a space inside, matches no key and ends
  // as Unknown.
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& row : kTypes) {
    if (lower == row.key) return row.type;
  }
  return DocType::Unknown;
}

void to_json(nlohmann::ordered_json& j, const DocTypeInfo& info) {
  j = nlohmann::ordered_json{
      {"doc_type", info.doc_type}, {"label", info.label}, {"blurb", info.blurb}, {"readable", info.readable}};
}

std::vector<DocTypeInfo> document_types() {
  std::vector<DocTypeInfo> out;
  for (const auto& row : kTypes) out.push_back({row.key, row.label, row.blurb, doc_type_readable(row.type)});
  return out;
}

std::string money_text(int64_t cents) {
  // The magnitude is taken unsigned so that the smallest 64-bit value has one.
  const bool negative = cents < 0;
  // Complement plus one negates without signed overflow: the smallest value gives
  // 9223372036854775808 and the text "-92233720368547758.08". The sign is kept apart from the
  // digits because the whole units can be zero: -5 has magnitude 5, units 0 and rest 5, hence
  // "-0.05".
  const uint64_t magnitude = negative ? (~static_cast<uint64_t>(cents) + 1) : static_cast<uint64_t>(cents);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 100);
  out += '.';
  const uint64_t rest = magnitude % 100;
  // Two separate digits keep the leading zero of the cents: a rest of 7 gives '0' and '7'.
  out += static_cast<char>('0' + rest / 10);
  out += static_cast<char>('0' + rest % 10);
  return out;
}

nlohmann::ordered_json proven_check_entry(int64_t cents, std::string_view source, std::optional<size_t> line) {
  nlohmann::ordered_json j;
  j["value"] = money_text(cents);
  j["state"] = "proven";
  j["source"] = std::string(source);
  j["line"] = line_json(line);
  return j;
}

// Unlike proven_check_entry, the value is text taken as given, not cents put through money_text,
// so it need not have the form of an amount.
nlohmann::ordered_json read_check_entry(std::optional<size_t> line, std::string_view value) {
  nlohmann::ordered_json j;
  j["value"] = std::string(value);
  j["state"] = "read";
  j["source"] = "printed";
  j["line"] = line_json(line);
  return j;
}

nlohmann::ordered_json document_check_entry(std::string_view status, const std::vector<std::string>& reasons,
                                            std::optional<std::string_view> outcome) {
  nlohmann::ordered_json j;
  j["status"] = std::string(status);
  j["reasons"] = nlohmann::ordered_json::array();
  for (const auto& r : reasons) j["reasons"].push_back(r);
  // The key is left out rather than set to null: outcome_of treats a present "outcome" as final,
  // whatever its type, and a null there would stop it from looking at the stored reasons.
  if (outcome) j["outcome"] = std::string(*outcome);
  return j;
}

namespace {

// The reasons earlier versions stored for these outcomes, exactly as stored.
// They are read only from records without an "outcome", and never change
// with the sentences written today.
constexpr std::string_view kStoredDayByDayReason =
    "this statement prints its balance once per day, not beside each transaction, so its rows were checked day by day";
// Compared as a whole string, so a change of one character here makes old records lose their
// "no_table" outcome and read as "figures_disagree" instead.
constexpr std::string_view kStoredNoTableReason = "no table of transactions was found";

}  // namespace

namespace {

// The "document" entry of a parsed checks record, or null where it has none.
const nlohmann::json* document_entry(const nlohmann::json& parsed) {
  // Text that failed to parse arrives as a discarded value. The pointer returned leads into the
  // caller's parsed value, which must outlive its use.
  if (parsed.is_discarded() || !parsed.is_object()) return nullptr;
  auto document = parsed.find("document");
  if (document == parsed.end() || !document->is_object()) return nullptr;
  return &*document;
}

// A recorded "outcome" decides alone; the reason sentences are consulted when the key is missing.
// One that is not a string counts as no outcome, without falling back to the sentences.
std::optional<std::string> outcome_of(const nlohmann::json& document) {
  if (auto outcome = document.find("outcome"); outcome != document.end()) {
    if (outcome->is_string()) return outcome->get<std::string>();
    return std::nullopt;
  }
  auto status = document.find("status");
  auto reasons = document.find("reasons");
  if (reasons == document.end() || !reasons->is_array()) return std::nullopt;
  // The day-by-day sentence counts anywhere in the list and under any status, since other reasons
  // may stand beside it.
  for (const auto& reason : *reasons)
    if (reason.is_string() && reason.get<std::string>() == kStoredDayByDayReason) return std::string(kOutcomeDayByDay);
  // The no-table sentence is held to more: the status must be "unresolved" and the sentence the
  // sole reason. With a second reason beside it the record has no outcome here, and
  // reading_outcome then takes it as "figures_disagree".
  if (status != document.end() && status->is_string() && status->get<std::string>() == "unresolved" &&
      reasons->size() == 1 && (*reasons)[0].is_string() && (*reasons)[0].get<std::string>() == kStoredNoTableReason)
    return std::string(kOutcomeNoTable);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> document_outcome(std::string_view checks) {
  // The last argument turns exceptions off, so malformed text yields a discarded value, which
  // document_entry answers with null.
  const auto parsed = nlohmann::json::parse(checks, nullptr, false);
  const nlohmann::json* document = document_entry(parsed);
  return document != nullptr ? outcome_of(*document) : std::nullopt;
}

bool checked_day_by_day(std::string_view checks) {
  // An empty optional compares unequal to the constant, so a record without an outcome answers
  // false.
  return document_outcome(checks) == kOutcomeDayByDay;
}

// The tests run from the strongest evidence to the weakest: type, then kept or reviewed figures,
// then status, then outcome, then whether text exists. Their order matters, as later tests rely on
// the earlier ones having ruled cases out.
std::optional<std::string> reading_outcome(const std::optional<std::string>& doc_type, std::string_view checks,
                                           bool has_text, bool verified, const std::optional<std::string>& review) {
  const DocType type = parse_doc_type(doc_type.value_or(""));
  // A missing type parses as Unknown and goes on, so a row not yet sorted can still answer
  // "not_read" or "no_table".
  if (type == DocType::Attachment || type == DocType::Note) return std::nullopt;
  // The presence of a review is what counts, not its content: an empty string in it also ends
  // here.
  if (verified || review) return std::nullopt;
  std::optional<std::string> status;
  const auto parsed = nlohmann::json::parse(checks, nullptr, false);
  const nlohmann::json* document = document_entry(parsed);
  if (document != nullptr) {
    auto s = document->find("status");
    if (s != document->end() && s->is_string()) status = s->get<std::string>();
  }
  // These three statuses are themselves the answer and are returned unchanged, before any outcome
  // is looked at.
  if (status == "scan" || status == "locked" || status == "unreadable") return status;
  // This must come before the "unresolved" fallback below. An old record with that status and the
  // stored no-table sentence gets "no_table" here; with some other sentence it has no outcome and
  // falls through to "figures_disagree".
  const std::optional<std::string> outcome = document != nullptr ? outcome_of(*document) : std::nullopt;
  if (outcome == kOutcomeNoTable || outcome == kOutcomeUndecided || outcome == kOutcomeNotUnderstood ||
      outcome == kOutcomeFiguresDisagree)
    return outcome;
  // Earlier versions recorded figures that did not add up as unresolved,
  // with no outcome.
  if (status == "unresolved" && !outcome) return std::string(kOutcomeFiguresDisagree);
  // Also reached by "unresolved" with the day-by-day outcome, which is not among the failures
  // listed above.
  if (status) return std::nullopt;  // figures were kept
  // No document entry: a file read with text that filing sorted as Unsorted
  // found no table in it; one without text has not been read.
  if (has_text) return type == DocType::Unknown ? std::optional<std::string>(kOutcomeNoTable) : std::nullopt;
  return std::string("not_read");
}

void to_json(nlohmann::ordered_json& j, const FiledDocument& f) {
  j = nlohmann::ordered_json{
      {"id", f.id},           {"path", f.path},           {"doc_type", f.doc_type},         {"verified", f.verified},
      {"is_scan", f.is_scan}, {"is_locked", f.is_locked}, {"transactions", f.transactions}, {"problems", f.problems}};
}

Result<std::string> insert_document(Connection& conn, const DocumentWrite& w) {
  const std::string now = now_text();
  // Used if the path has no row yet. An existing row keeps its own id, which is why the id is read
  // back by path at the end instead of returning this one.
  const std::string candidate = uuid_v4();
  // The three amounts are set together or all stay NULL, so a filing without figures also clears
  // those of an earlier reading.
  SqlValue closing = nullptr, debits = nullptr, credits = nullptr;
  if (w.figures) {
    closing = money_text(w.figures->closing_balance);
    debits = money_text(w.figures->total_debits);
    credits = money_text(w.figures->total_credits);
  }
  // An absent value becomes SQL NULL, while an empty string is stored as an empty string.
  auto opt = [](const std::optional<std::string>& v) -> SqlValue {
    if (v) return *v;
    return nullptr;
  };
  // The positions are the ?1 to ?11 of both statements below, so a column added here shifts the
  // numbers in each of them. The time at ?10 serves as updated_at and, in a new row, as created_at
  // too.
  const std::vector<SqlValue> values = {std::string(doc_type_key(w.doc_type)),
                                        opt(w.doc_date),
                                        opt(w.account_number),
                                        closing,
                                        debits,
                                        credits,
                                        w.checks,
                                        static_cast<int64_t>(w.verified ? 1 : 0),
                                        opt(w.review),
                                        now,
                                        w.path};
  // Updated in place, so the row keeps its text and the rows that hang on it.
  std::vector<SqlValue> insert_values = values;
  // Goes last, as ?12, so that the first eleven values keep the same numbers in the insert as in
  // the update.
  insert_values.push_back(candidate);
  // The update names neither id nor created_at, which is how they survive. It clears content_hash,
  // and the insert does not set it, so a hash for the bytes just read has to be stored after this
  // call.
  if (Status s = upsert(conn,
                        "UPDATE documents SET doc_type = ?1, doc_date = ?2, account_number = ?3, closing_balance = ?4, "
                        "total_debits = ?5, total_credits = ?6, checks = ?7, verified = ?8, review = ?9, "
                        "updated_at = ?10, deleted_at = NULL, content_hash = NULL WHERE path = ?11",
                        values,
                        "INSERT INTO documents (doc_type, doc_date, account_number, closing_balance, total_debits, "
                        "total_credits, checks, verified, review, created_at, updated_at, path, id) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11, ?12)",
                        insert_values);
      !s.ok())
    return s.failure();
  auto id = conn.query_text("SELECT id FROM documents WHERE path = ?1", {w.path});
  if (!id.ok()) return id.failure();
  if (!id->has_value()) return fail("the document row was not found after it was written");
  return **id;
}

Status store_document_text(Connection& conn, std::string_view id, std::string_view text) {
  // A document read again mostly prints what it printed before: its text is
  // then left as it is, rather than written again page by page.
  auto same = conn.query_int64("SELECT COUNT(*) FROM document_text WHERE document_id = ?1 AND text = ?2",
                               {std::string(id), std::string(text)});
  // A failed comparison ends the call before anything is written, rather than being taken as
  // "different".
  if (!same.ok()) return same.failure();
  if (*same > 0) return Status::Ok();
  const std::string now = now_text();
  const std::vector<SqlValue> values = {std::string(id), std::string(text), now};
  return upsert(conn, "UPDATE document_text SET text = ?2, updated_at = ?3 WHERE document_id = ?1",
                "INSERT INTO document_text (document_id, text, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)",
                values);
}

// Rebuilds the path part by part: "a//./b.pdf" gives the parts "a", "", "." and "b.pdf", and the
// key "a/b.pdf". Different spellings of one relative path thus find the same row. Letter case is
// kept.
Result<std::string> document_key(std::string_view path) {
  constexpr const char* kOutside = "path is outside the granted folder";
  const std::string text = to_forward_slashes(path);
  // The empty test must come first, as front() on an empty string is undefined.
  if (text.empty() || text.front() == '/') return fail(kOutside);
  std::string key;
  size_t at = 0;
  // At equality, as after a trailing "/", the part is empty and skipped; the step past it then
  // makes the start exceed the size and ends the loop.
  while (at <= text.size()) {
    size_t end = text.find('/', at);
    if (end == std::string::npos) end = text.size();
    std::string_view part(text.data() + at, end - at);
    // Advanced before the checks, so that the continue below cannot loop on the same part.
    at = end + 1;
    if (part.empty() || part == ".") continue;
    // Refused wherever it stands, even in "a/../b.pdf", which would stay inside: parts are not
    // resolved against each other.
    if (part == "..") return fail(kOutside);
    if (!key.empty()) key += '/';
    key += part;
  }
  // Reached by text made of nothing but dropped parts, such as "." or "./", which names the folder
  // and not a file in it.
  if (key.empty()) return fail(kOutside);
  return key;
}

}  // namespace quill
