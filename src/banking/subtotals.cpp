// Totals printed right under the rows they sum up; see subtotals.h.
#include "banking/subtotals.h"

#include <algorithm>
#include <array>

#include "banking/labels.h"
#include "banking/statement.h"
#include "banking/table.h"
#include "banking/verdict.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

// What rows come to: with their printed signs, and without them.
struct Sums {
  int64_t signed_cents = 0;
  int64_t bare = 0;
  bool fits = true;

  void add(int64_t cents) {
    fits = fits && add_cents(signed_cents, cents, signed_cents) && add_cents(bare, cents < 0 ? -cents : cents, bare);
  }
  void add(const Sums& other) {
    fits = fits && other.fits && add_cents(signed_cents, other.signed_cents, signed_cents) &&
           add_cents(bare, other.bare, bare);
  }
  bool is(int64_t v) const { return fits && (v == signed_cents || v == bare || v == -signed_cents); }
};

// The figure of a total standing right under a table's rows, where the line
// there is one.
std::optional<int64_t> total_under(const std::vector<TextLine>& lines, const StatementTable& table) {
  if (table.lines.empty()) return std::nullopt;
  const size_t li = table.lines.back() + 1;
  if (li >= lines.size() || lines[li].page != lines[table.lines.back()].page) return std::nullopt;
  const TextLine& line = lines[li];
  if (line.tokens.size() < 2 || !is_money(line.tokens.back().shape)) return std::nullopt;
  const float right = line.tokens.back().right;
  if (std::none_of(table.money_columns.begin(), table.money_columns.end(),
                   [&](float m) { return within_column(m, right); }))
    return std::nullopt;
  std::string words;
  for (size_t i = 0; i + 1 < line.tokens.size(); ++i) {
    const Token& t = line.tokens[i];
    if (is_money(t.shape) || is_date(t.shape)) return std::nullopt;
    words.append(t.text).push_back(' ');
  }
  const TermSet terms = terms_in(words);
  auto says = [&](Term t) { return terms.test(static_cast<size_t>(t)); };
  if (!says(Term::Total) && !says(Term::Card)) return std::nullopt;
  if (figure_label(words) != FigureLabel::Other) return std::nullopt;
  for (Term t : {Term::NotTheBalance, Term::InterestOrDue, Term::CarriedForward, Term::Scheduled, Term::Pending})
    if (says(t)) return std::nullopt;
  return money_cents(line.tokens.back().shape);
}

}  // namespace

std::optional<SubtotalMissed> subtotal_not_reached(const std::vector<TextLine>& lines,
                                                   const std::vector<StatementTable>& tables) {
  // What each table's rows come to since the last total, and every row so
  // far: a total sums the tables right above it (a card's rows may run on
  // from the foot of one column to the head of the next), back to the last.
  std::vector<Sums> since;
  Sums all, last_total;
  last_total.fits = false;
  bool readable = true;
  for (const auto& table : tables) {
    Sums own;
    for (const auto& row : table.rows) {
      const auto filled = std::count_if(row.amounts.begin(), row.amounts.end(), [](const auto& a) { return a; });
      if (filled != 1) {
        readable = readable && filled == 0;
        continue;
      }
      for (const auto& a : row.amounts)
        if (a) {
          own.add(a->cents);
          all.add(a->cents);
        }
    }
    since.push_back(own);
    const std::optional<int64_t> total = total_under(lines, table);
    if (!total) continue;
    // A section's total with a charge on its rows is its total before the
    // charge and the charge.
    Sums with_last = last_total;
    for (const auto& t : since) with_last.add(t);
    bool reached = all.is(*total) || (last_total.fits && with_last.is(*total));
    Sums above;
    for (size_t k = since.size(); k-- > 0 && !reached;) {
      above.add(since[k]);
      reached = above.is(*total);
    }
    if (readable && !reached) {
      Sums rows_since;
      for (const auto& t : since) rows_since.add(t);
      return SubtotalMissed{lines[table.lines.back()].page, *total, rows_since.bare};
    }
    since.clear();
    last_total = Sums{};
    last_total.add(*total);
    readable = true;
  }
  return std::nullopt;
}

std::string subtotal_missed_text(const SubtotalMissed& missed) {
  return "On page " + std::to_string(missed.page) + ", a total printed under its rows is " +
         figure_text(missed.printed) + ", but the rows above it come to " + figure_text(missed.reached) + ".";
}

}  // namespace quill
