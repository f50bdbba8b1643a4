// A card's payment printed only in its summary; see summary_payment.h.
#include "banking/summary_payment.h"

#include <algorithm>
#include <string>

#include "banking/statement.h"
#include "banking/vocabulary.h"

namespace quill {

namespace {

// Whether the words name a payment made to a card and nothing else but the
// words of a line that dates something ("em", "on").
bool names_a_dated_payment(const std::string& words) {
  const auto terms = label_terms(words);
  if (!terms || !terms->test(static_cast<size_t>(Term::CardPayment))) return false;
  TermSet others = *terms;
  for (Term t : {Term::CardPayment, Term::DatesStatement}) others.reset(static_cast<size_t>(t));
  return others.none();
}

// Looser than names_a_dated_payment: other terms beside CardPayment do not matter here, so a table
// row that names a payment among more words still keeps the summary's from being counted twice.
bool names_a_payment(const PlainRow& row) {
  const auto terms = label_terms(row.description);
  return terms && terms->test(static_cast<size_t>(Term::CardPayment));
}

}  // namespace

std::vector<PlainRow> payments_in_summary(const std::vector<TextLine>& lines,
                                          const std::vector<StatementTable>& tables) {
  std::vector<bool> in_table(lines.size(), false);
  for (const auto& t : tables)
    for (size_t li : t.lines)
      if (li < in_table.size()) in_table[li] = true;
  std::vector<PlainRow> out;
  for (size_t li = 0; li < lines.size(); ++li) {
    // The size test must come first: with one token, size() - 2 would wrap round. Three tokens
    // also leave at least one word for the label.
    const auto& tokens = lines[li].tokens;
    // Words, then the date, then the figure, and nothing after it.
    if (in_table[li] || tokens.size() < 3 || !is_money(tokens.back().shape) ||
        !is_date(tokens[tokens.size() - 2].shape))
      continue;
    std::string words;
    bool only_words = true;
    // Stops before the date and the figure: "Payment made on 07/12/2023 2.935,53" gives "Payment
    // made on".
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
      only_words = only_words && is_word(tokens[i].shape);
      if (i > 0) words.push_back(' ');
      words.append(tokens[i].text);
    }
    if (!only_words || !names_a_dated_payment(words)) continue;
    const int64_t cents = money_cents(tokens.back().shape);
    PlainRow row;
    row.description = words + " " + std::string(tokens[tokens.size() - 2].text);
    row.date = std::string(tokens[tokens.size() - 2].text);
    // The printed sign is dropped, since the credit mark below carries the direction.
    row.amount = cents < 0 ? -cents : cents;
    row.page = lines[li].page;
    row.marked = row.credit_mark = true;
    out.push_back(std::move(row));
  }
  return out;
}

// Runs after walk_tables, which fills the plain rows searched here and has by then settled the
// marks of each table's own rows.
void take_payments_in_summary(const std::vector<PlainRow>& payments, StatementTables& read) {
  if (payments.empty() || read.card_figures == 0) return;
  if (std::any_of(read.plain_rows.begin(), read.plain_rows.end(), names_a_payment)) return;
  int64_t sum = 0;
  // The sum is finished before `read` is touched, so an overflow leaves both its rows and
  // summary_payments as they were.
  for (const auto& p : payments)
    if (!add_cents(sum, p.amount, sum)) return;
  read.plain_rows.insert(read.plain_rows.begin(), payments.begin(), payments.end());
  read.summary_payments = sum;
}

}  // namespace quill
