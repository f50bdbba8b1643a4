// The judgement of one reading of a made-up statement against the facts it
// was made of: kept right (every row's date, amount, direction, balance and
// description, the opening, the closing and the statement's date), kept
// with a fact left open (a date or a description the reader did not
// settle, nothing else otherwise), kept wrong (any fact other than printed,
// or kept at all where no reading of the file is sound), or refused.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "banking/check.h"
#include "layout_generator.h"
#include "support/verdicts.h"

namespace quill::testing {

struct Judgement {
  enum class Kind { Right, Open, Wrong, Refused } kind = Kind::Refused;
  // What was kept otherwise than printed or left open, or the verdict's
  // reasons when refused.
  std::string said;
  // Every row's date and description settled (kept or not); only the
  // statement's date may be open.
  bool rows_settled = true;
};

// Letters and digits only, in lower case, so that the spacing and case the
// text layer adds or loses do not count.
inline std::string squeezed(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (std::isalnum(static_cast<unsigned char>(c)))
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

// The first two words of a payee, squeezed.
inline std::string first_words(const std::string& payee) {
  const size_t first = payee.find(' ');
  const size_t second = first == std::string::npos ? first : payee.find(' ', first + 1);
  return squeezed(payee.substr(0, second));
}

inline std::string cents_text(int64_t c) {
  return std::to_string(c);
}

// Whether the cases awaiting the reader are held to the rules too: set
// QUILLOMERE_ALL_FAMILIES=1 to see which of them the reader now meets.
inline bool all_families() {
  const char* all = std::getenv("QUILLOMERE_ALL_FAMILIES");
  return all && std::string(all) == "1";
}

inline Judgement judge(const StatementVerdict& v, const ExpectedFacts& want) {
  const StatementReading* r = kept_reading(v);
  if (!r) return {Judgement::Kind::Refused, verdict_said(v)};
  const std::string kind = std::string(verdict_name(v)) + ": ";
  if (!want.never_keep.empty())
    return {Judgement::Kind::Wrong, kind + "kept " + std::to_string(r->rows.size()) + " rows, closing " +
                                        cents_text(r->closing_balance) + ", though " + want.never_keep};
  auto wrong = [&](const std::string& what) { return Judgement{Judgement::Kind::Wrong, kind + what}; };
  if (r->opening_balance != want.opening)
    return wrong("opening " + cents_text(r->opening_balance) + " not " + cents_text(want.opening));
  if (r->closing_balance != want.closing)
    return wrong("closing " + cents_text(r->closing_balance) + " not " + cents_text(want.closing));
  if (r->rows.size() != want.rows.size())
    return wrong(std::to_string(r->rows.size()) + " rows, not " + std::to_string(want.rows.size()));
  std::string open_row;
  if (r->doc_date && r->doc_date != want.doc_date)
    return wrong("statement date " + *r->doc_date + " not " + want.doc_date.value_or("none printed"));
  const bool date_open = !r->doc_date && want.doc_date;
  // Where the order is not printed, rows are paired by way and amount (a
  // date left open still pairs), and their balances (the reader's own sums) not
  // judged.
  std::vector<StatementRow> got_rows = r->rows;
  std::vector<ExpectedRow> want_rows = want.rows;
  if (!want.order_printed) {
    std::sort(got_rows.begin(), got_rows.end(), [](const StatementRow& a, const StatementRow& b) {
      return std::make_tuple(a.direction == Direction::In, a.amount, a.occurred_on.value_or("")) <
             std::make_tuple(b.direction == Direction::In, b.amount, b.occurred_on.value_or(""));
    });
    std::sort(want_rows.begin(), want_rows.end(), [](const ExpectedRow& a, const ExpectedRow& b) {
      return std::make_tuple(a.in, a.amount, a.date) < std::make_tuple(b.in, b.amount, b.date);
    });
  }
  for (size_t i = 0; i < want_rows.size(); ++i) {
    const StatementRow& got = got_rows[i];
    const ExpectedRow& row = want_rows[i];
    const std::string at = "row " + std::to_string(i + 1) + " ";
    if (got.amount != row.amount || (got.direction == Direction::In) != row.in)
      return wrong(at + cents_text(got.amount) + (got.direction == Direction::In ? " in" : " out") + " not " +
                   cents_text(row.amount) + (row.in ? " in" : " out"));
    if (want.order_printed && got.balance_after != row.balance)
      return wrong(at + "balance " + cents_text(got.balance_after) + " not " + cents_text(row.balance));
    if (got.occurred_on && *got.occurred_on != row.date)
      return wrong(at + "dated " + *got.occurred_on + " not " + (row.date.empty() ? "without one" : row.date));
    if (!got.occurred_on && !row.date.empty() && open_row.empty()) open_row = at + "without its date";
    const std::string words = first_words(row.payee);
    if (!words.empty()) {
      if (!got.description) {
        if (open_row.empty()) open_row = at + "without its description";
      } else if (squeezed(*got.description).find(words) == std::string::npos) {
        return wrong(at + "described \"" + *got.description + "\" not \"" + row.payee + "\"");
      }
    }
  }
  if (!open_row.empty()) return {Judgement::Kind::Open, kind + open_row, false};
  if (date_open) return {Judgement::Kind::Open, kind + "no statement date", true};
  return {Judgement::Kind::Right, ""};
}

}  // namespace quill::testing
