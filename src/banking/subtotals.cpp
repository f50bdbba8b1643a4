// Totals printed right under the rows they sum up; see subtotals.h.
#include "banking/subtotals.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "banking/labels.h"
#include "banking/statement.h"
#include "banking/table.h"
#include "banking/verdict.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

// What a total's own print says it sums, each the one figure it grounds:
// printed with its sign or marker, the rows as printed, sign for sign;
// printed bare under words that name one way ("Total purchases", "Summe
// Lastschriften"), rows all gone that way, each counted whole; printed bare
// under words that name none ("Total", a card's total), what the rows come
// to without its sign. A bare total of rows printed both ways, under words
// of one way, is none of them: whether the rows printed against that way
// count with it or against it, nothing says.
enum class TotalForm { Signed, OneWay, Net };

struct PrintedTotal {
  int64_t cents = 0;
  TotalForm form = TotalForm::Net;
};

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
  // The sum a total printed in `total`'s form is compared with.
  int64_t as(const PrintedTotal& total) const {
    switch (total.form) {
      case TotalForm::Signed:
        return signed_cents;
      case TotalForm::OneWay:
        return bare;
      case TotalForm::Net:
        break;
    }
    return signed_cents < 0 ? -signed_cents : signed_cents;
  }
  bool is(const PrintedTotal& total) const {
    if (!fits) return false;
    const bool one_sign = bare == signed_cents || bare == -signed_cents;
    return (total.form != TotalForm::OneWay || one_sign) && total.cents == as(total);
  }
};

// Whether a figure's text prints a sign or a marker of its own.
bool printed_with_sign(const Token& figure) {
  const std::string_view text = figure.text;
  const auto sign = [](char c) { return c == '-' || c == '+'; };
  return figure.mark != Mark::None || money_cents(figure.shape) < 0 || sign(text.front()) || sign(text.back());
}

// The total standing right under a table's rows, where the line there is
// one.
std::optional<PrintedTotal> total_under(const std::vector<TextLine>& lines, const StatementTable& table) {
  if (table.lines.empty()) return std::nullopt;
  const size_t li = table.lines.back() + 1;
  if (li >= lines.size() || lines[li].page != lines[table.lines.back()].page) return std::nullopt;
  const TextLine& line = lines[li];
  const std::optional<std::string> words = words_before_figure(line);
  if (!words) return std::nullopt;
  const Token& figure = line.tokens.back();
  if (std::none_of(table.money_columns.begin(), table.money_columns.end(),
                   [&](float m) { return within_column(m, figure.right); }))
    return std::nullopt;
  const TermSet terms = terms_in(*words);
  auto says = [&](Term t) { return terms.test(static_cast<size_t>(t)); };
  if (!says(Term::Total) && !says(Term::Card)) return std::nullopt;
  if (figure_label(*words) != FigureLabel::Other) return std::nullopt;
  for (Term t : {Term::NotTheBalance, Term::InterestOrDue, Term::CarriedForward, Term::Scheduled, Term::Pending})
    if (says(t)) return std::nullopt;
  const TotalForm form = printed_with_sign(figure)                     ? TotalForm::Signed
                         : says(Term::MoneyOut) != says(Term::MoneyIn) ? TotalForm::OneWay
                                                                       : TotalForm::Net;
  return PrintedTotal{money_cents(figure.shape), form};
}

}  // namespace

std::optional<std::string> words_before_figure(const TextLine& line) {
  if (line.tokens.size() < 2 || !is_money(line.tokens.back().shape)) return std::nullopt;
  std::string words;
  for (size_t i = 0; i + 1 < line.tokens.size(); ++i) {
    const Token& t = line.tokens[i];
    if (is_money(t.shape) || is_date(t.shape)) return std::nullopt;
    words.append(t.text).push_back(' ');
  }
  return words;
}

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
    const std::optional<PrintedTotal> total = total_under(lines, table);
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
    // Not reached, `above` holds every row since the last total.
    if (readable && !reached) return SubtotalMissed{lines[table.lines.back()].page, total->cents, above.as(*total)};
    since.clear();
    last_total = Sums{};
    last_total.add(total->cents);
    readable = true;
  }
  return std::nullopt;
}

std::string subtotal_missed_text(const SubtotalMissed& missed) {
  return "On page " + std::to_string(missed.page) + ", a total printed under its rows is " +
         figure_text(missed.printed) + ", but the rows above it come to " + figure_text(missed.reached) + ".";
}

}  // namespace quill
