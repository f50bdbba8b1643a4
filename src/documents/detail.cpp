// Everything the document page shows about one document; see detail.h. Apart from the list, since the page asks
// for one document and wants all of it; it only reads.
#include "documents/detail.h"

#include "banking/shapes.h"
#include "banking/statement.h"
#include "documents/neighbours.h"
#include "documents/records.h"
#include "documents/review.h"

namespace quill {
namespace {

nlohmann::ordered_json opt_json(const std::optional<std::string>& v) {
  return text_or_null_json(v);
}
// An unset flag becomes null, not false, so whoever reads the JSON can tell "could not be judged"
// from "judged and failed".
nlohmann::ordered_json opt_json(const std::optional<bool>& v) {
  if (v) return *v;
  return nullptr;
}

// Missing text and text that does not read as money both give nothing, so callers need a single
// test before they calculate.
std::optional<int64_t> money_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  TokenShape shape = classify_token(*text);
  if (!is_money(shape)) return std::nullopt;
  return money_cents(shape);
}

// Compares bytes against '0' to '9' instead of asking the locale, so spaces, dashes, letters and
// the bytes of multi-byte characters all drop out: "12-34 A" becomes "1234".
std::string ascii_digits(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const Movement& m) {
  j = nlohmann::ordered_json{{"position", m.position},
                             {"amount", m.amount},
                             {"direction", m.direction},
                             {"balance_after", m.balance_after},
                             {"occurred_on", opt_json(m.occurred_on)},
                             {"description", opt_json(m.description)},
                             {"shared_as", opt_json(m.shared_as)}};
}

void to_json(nlohmann::ordered_json& j, const DocumentDetail& d) {
  // The keys are written even when a value is absent: an unset date, description or shared-as name
  // appears as null.
  j = document_record_head_json(d);
  j["account_mismatch"] = d.account_mismatch;
  j["verified"] = d.verified;
  j["review"] = opt_json(d.review);
  j["adds_up"] = opt_json(d.adds_up);
  j["checked_day_by_day"] = d.checked_day_by_day;
  j["reading"] = opt_json(d.reading);
  j["closing_balance"] = opt_json(d.closing_balance);
  j["total_debits"] = opt_json(d.total_debits);
  j["total_credits"] = opt_json(d.total_credits);
  j["opening_balance"] = opt_json(d.opening_balance);
  j["previous_closing"] = opt_json(d.previous_closing);
  j["follows_previous"] = opt_json(d.follows_previous);
  // Goes out as one JSON string holding the stored text, not as a nested object.
  j["checks"] = d.checks;
  j["movements"] = d.movements;
  j["text"] = opt_json(d.text);
}

std::optional<std::string> statement_opening_balance(const std::optional<std::string>& closing_balance,
                                                     const std::optional<std::string>& total_debits,
                                                     const std::optional<std::string>& total_credits,
                                                     const std::string& checks) {
  // With exceptions turned off, malformed or empty text yields a discarded value, which falls
  // through to the calculation below.
  auto parsed = nlohmann::json::parse(checks, nullptr, false);
  if (!parsed.is_discarded() && parsed.is_object()) {
    auto entry = parsed.find("opening_balance");
    if (entry != parsed.end() && entry->is_object()) {
      // A value that is a number or null is passed over too; only a string is taken, and it is
      // returned exactly as recorded.
      auto value = entry->find("value");
      if (value != entry->end() && value->is_string()) return value->get<std::string>();
    }
  }
  // Works back from the end of the period: debits are added again and credits taken off. A closing
  // of 12000 cents with debits of 5000 and credits of 3000 gives an opening of 14000.
  auto closing = money_of(closing_balance);
  auto debits = money_of(total_debits);
  auto credits = money_of(total_credits);
  if (!closing || !debits || !credits) return std::nullopt;
  int64_t sum = 0;
  // Figures this large cannot be printed; a sum that leaves 64 bits has no answer.
  if (!add_cents(*closing, *debits, sum) || !sub_cents(sum, *credits, sum)) return std::nullopt;
  return money_text(sum);
}

bool account_numbers_differ(const std::optional<std::string>& printed, const std::optional<std::string>& typed) {
  // With one number missing there is nothing to contradict, so that is no mismatch. Leading zeros
  // count as digits: "0012" and "12" differ.
  if (!printed || !typed) return false;
  return ascii_digits(*printed) != ascii_digits(*typed);
}

Result<std::optional<DocumentDetail>> documents_detail(Database& db, const Neighbours& neighbours,
                                                       const std::string& relative) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  // The page's own columns, after the record's.
  enum : int {
    // The record's columns take the indexes below this one. The names here must keep the order of
    // the four columns appended to the SELECT, so a new column is added in both places.
    kTotalDebits = kDocumentRecordColumnCount,
    kTotalCredits,
    kChecks,
    kTypedNumber,
  };
  auto stmt = conn.prepare("SELECT " + std::string(kDocumentRecordColumns) +
                           ", d.total_debits, d.total_credits, d.checks, a.account_number FROM documents d " +
                           std::string(kDocumentAccountJoin) + " WHERE d.path = ?1 AND d.deleted_at IS NULL");
  // A failed lookup is not "no such document": the page would show the
  // document as gone while it is there.
  if (!stmt.ok()) return fail("Could not look up the document: " + stmt.error() + ".", stmt.code());
  if (Status s = stmt->bind(1, relative); !s.ok())
    return fail("Could not look up the document: " + s.error() + ".", s.code());
  auto found = stmt->step();
  if (!found.ok()) return fail("Could not look up the document: " + found.error() + ".", found.code());
  // A document in the trash ends here as well, since the query asks for rows with no `deleted_at`.
  if (!*found) return std::optional<DocumentDetail>();

  DocumentDetail d;
  read_document_record(*stmt, d);
  d.total_debits = stmt->column_optional_text(kTotalDebits);
  d.total_credits = stmt->column_optional_text(kTotalCredits);
  d.checks = stmt->column_text(kChecks);
  const auto typed_number = stmt->column_optional_text(kTypedNumber);
  // The row is gone after this, so every column must have been copied out above, the typed number
  // included.
  stmt = Statement();

  d.account_mismatch = account_numbers_differ(d.account_number, typed_number);
  d.checked_day_by_day = checked_day_by_day(d.checks);

  // For any other review state `adds_up` stays unset and the page gets null.
  if (d.review && *d.review == "unchecked") {
    auto adds = statement_adds_up(conn, relative);
    if (!adds.ok()) return adds.failure();
    d.adds_up = *adds;
  }

  d.opening_balance = statement_opening_balance(d.closing_balance, d.total_debits, d.total_credits, d.checks);

  // The previous statement is the latest one in the same account with a strictly earlier date, so
  // one of the same day does not count. `IS NOT 'discarded'` keeps rows whose review is NULL,
  // which `<>` would drop.
  if (d.account_id && d.doc_date) {
    auto previous = conn.query_text(
        "SELECT closing_balance FROM documents WHERE account_id = ?1 AND doc_date < ?2 AND id <> ?3 "
        "AND doc_type = 'bank_statement' AND deleted_at IS NULL "
        "AND closing_balance IS NOT NULL AND review IS NOT 'discarded' ORDER BY doc_date DESC LIMIT 1",
        {*d.account_id, *d.doc_date, d.id});
    if (!previous.ok()) return previous.failure();
    d.previous_closing = *previous;
  }

  // Compared as cents, not as text, so the way a figure is written does not decide. If either one
  // does not read as money, the answer stays unset instead of false.
  if (d.previous_closing && d.opening_balance) {
    auto previous = money_of(d.previous_closing);
    auto opening = money_of(d.opening_balance);
    if (previous && opening) d.follows_previous = *previous == *opening;
  }

  auto rows = conn.prepare(
      "SELECT position, amount, direction, balance_after, occurred_on, description FROM transactions "
      "WHERE document_id = ?1 AND deleted_at IS NULL ORDER BY position");
  if (!rows.ok()) return rows.failure();
  if (Status s = rows->bind(1, d.id); !s.ok()) return s.failure();
  std::vector<std::string> descriptions;
  for (;;) {
    auto step = rows->step();
    if (!step.ok()) return step.failure();
    if (!*step) break;
    // The indexes follow the order of the SELECT above. The shared-as name is left empty here
    // because the names are looked up together once all rows are read.
    Movement m{rows->column_int64(0), rows->column_int64(1),         rows->column_text(2),
               rows->column_int64(3), rows->column_optional_text(4), rows->column_optional_text(5),
               std::nullopt};
    // The description is copied before the move on the next line empties `m`.
    if (m.description) descriptions.push_back(*m.description);
    d.movements.push_back(std::move(m));
  }
  auto names = neighbours.shared_as_names(conn, descriptions);
  if (!names.ok()) return names.failure();
  if (!names->empty()) {
    for (auto& m : d.movements) {
      if (!m.description) continue;
      // A description without an entry in the map leaves `shared_as` unset.
      if (auto it = names->find(*m.description); it != names->end()) m.shared_as = it->second;
    }
  }

  auto text = conn.query_text("SELECT text FROM document_text WHERE document_id = ?1", {d.id});
  // Unlike the lookups above, a failure here does not refuse the whole detail: the text stays
  // unset, just as when none is stored.
  if (text.ok()) d.text = *text;
  // Comes last because it depends on whether the text was found, as well as on the record's own
  // fields.
  d.reading = reading_outcome(d.doc_type, d.checks, d.text.has_value(), d.verified, d.review);
  return std::optional<DocumentDetail>(std::move(d));
}

}  // namespace quill
