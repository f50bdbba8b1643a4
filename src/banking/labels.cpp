// Figure labels; see labels.h.
#include "banking/labels.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "banking/shapes.h"
#include "banking/unicode_text.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

// How many lines a heading over a figure may take.
constexpr size_t kHeadingLines = 3;
// How many lines up its headings are looked for, past lines of figures
// printed between (a box of two rows of figures under two of headings).
constexpr size_t kHeadingReach = 5;
// The widest a column's heading is printed: a few words ("Your Total Amount
// Due"), well short of a sentence across the page.
constexpr float kWidestHeading = 200.0f;

// How many of its neighbours' characters wide a gap between two tokens of a
// line is at most within one run of words. A form sets a field a few
// characters after its label ("Emitido el    05/05/2025", some four); a
// wider gap sets the words after it apart as another run ("5101 - VILLA
// TESEI" some thirty characters before that label, "Frecuencia MENSUAL" as
// far after its date), which the line's text marks with a tab. A line's
// words are read as words either way.
constexpr float kRunGapCharacters = 8.0f;

bool run_apart(const Token& before, const Token& after) {
  const float characters = static_cast<float>(before.text.size() + after.text.size());
  const float width = (before.right - before.left) + (after.right - after.left);
  if (characters <= 0 || width <= 0) return false;
  return after.left - before.right > kRunGapCharacters * width / characters;
}

bool heading_like(std::string_view text) {
  size_t words = 1;
  for (char c : text) words += c == ' ';
  return words <= 4 && !text.ends_with('.');
}

bool names_a_balance(FigureLabel label) {
  return label == FigureLabel::Opening || label == FigureLabel::Closing || label == FigureLabel::Balance;
}

bool has_letters(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const Decoded d = decode_utf8(text, i);
    if (is_alphabetic(d.cp)) return true;
    i += d.len;
  }
  return false;
}

// A balance's label printed on a line of its own with its figure alone on
// the line below ("Closing balance in EUR" over "1.234,56"): the words of
// that line, when they are nothing but a balance's label and the figure
// stands alone (but for its currency's code); empty otherwise,
// so that no sentence above a figure names it.
std::string label_on_line_above(const std::vector<TextLine>& lines, const std::vector<bool>& in_table, size_t li) {
  if (li == 0 || in_table[li - 1] || lines[li - 1].page != lines[li].page) return {};
  const auto& below = lines[li].tokens;
  if (std::count_if(below.begin(), below.end(), [](const Token& t) { return is_money(t.shape); }) != 1 ||
      std::any_of(below.begin(), below.end(),
                  [](const Token& t) { return is_word(t.shape) && !is_currency_code(trim_white(t.text)); }))
    return {};
  std::string text;
  for (const auto& tok : lines[li - 1].tokens) {
    if (is_money(tok.shape)) return {};
    text.append(tok.text).push_back(' ');
  }
  if (!label_terms(text) || !names_a_balance(figure_label(text))) return {};
  return text;
}

// The heading of the column `figure` stands in, where `headings` is a line of
// nothing but a few headings and `figures` a line of nothing but as many
// figures, the k-th figure within the k-th heading's column: from that
// heading's left edge to the next one's. Empty where the lines are not so.
std::string_view heading_of_column(const TextLine& headings, const TextLine& figures, const Token& figure) {
  const auto& h = headings.tokens;
  const auto& f = figures.tokens;
  if (h.size() < 2 || h.size() != f.size()) return {};
  if (std::any_of(h.begin(), h.end(), [](const Token& t) {
        return !is_word(t.shape) || t.right - t.left > kWidestHeading || !heading_like(t.text);
      }))
    return {};
  if (std::any_of(f.begin(), f.end(), [](const Token& t) { return !is_money(t.shape); })) return {};
  std::string_view found;
  for (size_t k = 0; k < f.size(); ++k) {
    const float middle = (f[k].left + f[k].right) / 2;
    if (middle < h[k].left || (k + 1 < h.size() && middle >= h[k + 1].left)) return {};
    if (&f[k] == &figure) found = h[k].text;
  }
  return found;
}

// Whether the words name a balance and nothing else: no end, no product,
// no total ("Balance", "Saldo", "Solde EUR").
bool names_only_a_balance(std::string_view text) {
  const std::optional<TermSet> terms = label_terms(text);
  if (!terms) return false;
  TermSet others = *terms;
  // A balance's label of some languages names a date's place in it too
  // ("Saldo" is also a word of a dating line).
  for (Term t : {Term::Balance, Term::DatesStatement, Term::JoinsPeriod, Term::EndsPeriod, Term::StatementDate})
    others.reset(static_cast<size_t>(t));
  return terms->test(static_cast<size_t>(Term::Balance)) && others.none();
}

// One label at both ends ("Balance" over the table, "Balance" under it):
// where the page prints exactly one such figure before every table and
// exactly one after them all, their places tell the opening from the
// closing. Anywhere else the label settles neither end.
template <typename BareBalances>
void settle_ends_by_position(const std::vector<bool>& in_table, const BareBalances& bare,
                             std::vector<FigureLabel>& labels) {
  const auto first = std::find(in_table.begin(), in_table.end(), true);
  if (first == in_table.end()) return;
  const size_t first_table = static_cast<size_t>(first - in_table.begin());
  const size_t last_table =
      static_cast<size_t>(std::find(in_table.rbegin(), in_table.rend(), true).base() - in_table.begin()) - 1;
  const auto before = std::count_if(bare.begin(), bare.end(), [&](const auto& b) { return b.line < first_table; });
  const auto after = std::count_if(bare.begin(), bare.end(), [&](const auto& b) { return b.line > last_table; });
  if (before != 1 || after != 1 || bare.size() != 2) return;
  for (const auto& b : bare) labels[b.figure] = b.line < first_table ? FigureLabel::Opening : FigureLabel::Closing;
}

}  // namespace

FigureLabel figure_label(std::string_view text) {
  const TermSet terms = terms_in(text);
  auto says = [&](Term t) { return terms.test(static_cast<size_t>(t)); };
  const bool opening = says(Term::Opening), closing = says(Term::Closing);
  // A balance that is not the account's (what is available, a limit, an
  // average) is something else, even where it is named at the period's end
  // ("closing available balance").
  if (says(Term::NotTheBalance)) return FigureLabel::Other;
  if (opening != closing) return opening ? FigureLabel::Opening : FigureLabel::Closing;
  if (!opening && says(Term::InterestOrDue)) return FigureLabel::Other;
  if (opening || says(Term::Balance)) return FigureLabel::Balance;
  return has_letters(text) ? FigureLabel::Other : FigureLabel::None;
}

bool names_another_product(std::string_view text) {
  return names(text, Term::OtherProduct);
}

bool carries_forward(std::string_view text) {
  return names(text, Term::CarriedForward);
}

ColumnHead way_named(std::string_view text) {
  const std::optional<TermSet> terms = label_terms(text);
  if (!terms) return ColumnHead::Unknown;
  TermSet others = *terms;
  for (Term t : {Term::MoneyOut, Term::MoneyIn, Term::Total, Term::JoinsPeriod, Term::Fee})
    others.reset(static_cast<size_t>(t));
  if (others.any()) return ColumnHead::Unknown;
  const bool outgoing = terms->test(static_cast<size_t>(Term::MoneyOut));
  const bool incoming = terms->test(static_cast<size_t>(Term::MoneyIn));
  if (outgoing == incoming) return ColumnHead::Unknown;
  return outgoing ? ColumnHead::Out : ColumnHead::In;
}

bool names_a_card_payment(std::string_view text) {
  const std::optional<TermSet> terms = label_terms(text);
  if (!terms || !terms->test(static_cast<size_t>(Term::CardPayment))) return false;
  TermSet others = *terms;
  for (Term t : {Term::CardPayment, Term::Total}) others.reset(static_cast<size_t>(t));
  return others.none();
}

bool names_a_fee_total(std::string_view text) {
  const std::optional<TermSet> terms = label_terms(text);
  if (!terms || !terms->test(static_cast<size_t>(Term::Fee)) || !terms->test(static_cast<size_t>(Term::Total)))
    return false;
  TermSet others = *terms;
  // English "fees" and "charges" also head columns of money out.
  for (Term t : {Term::Fee, Term::Total, Term::MoneyOut}) others.reset(static_cast<size_t>(t));
  return others.none();
}

namespace {

// Whether the words are nothing but a card's own label ("Minimum payment").
bool card_label(std::string_view words) {
  const auto terms = label_terms(words);
  return terms && terms->test(static_cast<size_t>(Term::Card));
}

// A label that begins its line may begin on the line above, printed from
// the same left edge with no figure ("Minimum" over "amount due $140.00"):
// that line's words, each followed by a space; nothing otherwise.
std::string wrapped_label(const std::vector<TextLine>& lines, const std::vector<bool>& in_table, size_t li) {
  if (li == 0 || in_table[li - 1] || lines[li - 1].page != lines[li].page || lines[li].tokens.empty()) return "";
  const TextLine& above = lines[li - 1];
  if (above.tokens.empty() || std::fabs(above.tokens.front().left - lines[li].tokens.front().left) > 1.0f ||
      std::any_of(above.tokens.begin(), above.tokens.end(), [](const Token& t) { return !is_word(t.shape); }))
    return "";
  std::string out;
  for (const auto& t : above.tokens) out.append(t.text).push_back(' ');
  return out;
}

}  // namespace

void read_lines_outside_tables(const std::vector<TextLine>& lines, const std::vector<StatementTable>& tables,
                               StatementTables& out) {
  std::vector<bool> in_table(lines.size(), false);
  for (const auto& t : tables)
    for (size_t li : t.lines) in_table[li] = true;
  // The figures of a box headed by another product's name (a rewards pot, a
  // savings space) are that product's balances, not the account's, and those
  // under a title of what comes after the period (a card's next invoices) are
  // none of this one's: the lines with money right under such a heading are
  // left out of the figures.
  bool in_other_box = false;
  struct BareBalance {
    size_t figure, line;
  };
  std::vector<BareBalance> bare_balances;
  for (size_t li = 0; li < lines.size(); ++li) {
    if (in_table[li] || (li > 0 && lines[li].page != lines[li - 1].page)) in_other_box = false;
    if (in_table[li]) continue;
    if (is_day_balance_line(lines[li])) {
      // Balances of days, kept apart: each is checked against the rows,
      // none is a candidate for the statement's own opening or closing.
      const auto& tokens = lines[li].tokens;
      std::string text;
      for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
        out.day_balances.emplace_back(std::string(tokens[i].text), money_cents(tokens[i + 1].shape));
        text.append(tokens[i].text).push_back(' ');
        text.append(tokens[i + 1].text).push_back(' ');
      }
      out.other_lines.push_back(std::move(text));
      continue;
    }
    const bool has_money =
        std::any_of(lines[li].tokens.begin(), lines[li].tokens.end(), [](const Token& t) { return is_money(t.shape); });
    if (!has_money) {
      std::string heading;
      for (const auto& tok : lines[li].tokens) heading.append(tok.text).push_back(' ');
      in_other_box = names_another_product(heading) || names(heading, Term::Scheduled);
    }
    // A line of figures under lines of headings (a summary box printed as
    // rows of columns): a figure with no words before it is named by the
    // heading standing over it, on the nearest line of words above that
    // has one there.
    // A heading may take two lines ("Opening" over "Balance"): the words
    // over the figure on each line of words above it, read downwards.
    auto heading_over = [&](const Token& figure) {
      std::vector<std::string_view> over;
      for (size_t back = 1; back <= kHeadingReach && back <= li && over.size() < kHeadingLines; ++back) {
        const TextLine& above = lines[li - back];
        if (in_table[li - back] || above.page != lines[li].page) break;
        // A figure over this one is the one the headings above it name.
        if (std::any_of(above.tokens.begin(), above.tokens.end(), [&](const Token& t) {
              return is_money(t.shape) && t.left < figure.right && t.right > figure.left;
            }))
          break;
        if (std::any_of(above.tokens.begin(), above.tokens.end(), [](const Token& t) { return is_money(t.shape); }))
          continue;
        std::string_view best;
        float most = 0;
        for (const auto& h : above.tokens) {
          // A sentence is no heading of a column: a heading is a few
          // words, and no sentence's end.
          if (h.right - h.left > kWidestHeading || !heading_like(h.text)) continue;
          const float overlap = std::min(h.right, figure.right) - std::max(h.left, figure.left);
          if (overlap > most) {
            most = overlap;
            best = h.text;
          }
        }
        if (best.empty()) {
          // A row of headings each printed from its column's left edge
          // over a row of figures each printed to its right one: the
          // figure stands under the heading of its column, though the two
          // need not overlap. That line alone heads the figures.
          best = heading_of_column(above, lines[li], figure);
          if (!best.empty()) {
            over.insert(over.begin(), best);
            break;
          }
        }
        if (!best.empty()) over.insert(over.begin(), best);
      }
      std::string heading;
      for (std::string_view w : over) heading.append(w).push_back(' ');
      return heading;
    };
    std::string text, label;
    for (size_t ti = 0; ti < lines[li].tokens.size(); ++ti) {
      const Token& tok = lines[li].tokens[ti];
      if (ti > 0) text.push_back(run_apart(lines[li].tokens[ti - 1], tok) ? '\t' : ' ');
      text.append(tok.text);
      if (is_money(tok.shape) && in_other_box) {
        label.clear();
      } else if (is_money(tok.shape)) {
        // The heading over it names it where the words before it do not,
        // or where they name no balance and the heading does (a box's row
        // name, "Summary", left of the figures under "Previous Balance").
        if (!has_letters(label)) {
          label = heading_over(tok);
          if (!has_letters(label)) label = label_on_line_above(lines, in_table, li);
        } else if (!names_a_balance(figure_label(label))) {
          std::string over = heading_over(tok);
          if (names_a_balance(figure_label(over))) label = std::move(over);
        }
        out.printed_values.push_back(money_cents(tok.shape));
        out.printed_labels.push_back(figure_label(label));
        if (names_only_a_balance(label)) bare_balances.push_back({out.printed_labels.size() - 1, li});
        out.printed_forward.push_back(carries_forward(label));
        out.printed_ways.push_back(way_named(label));
        if (names_a_fee_total(label)) out.printed_fee_totals.push_back(out.printed_values.size() - 1);
        if (names_a_card_payment(label)) out.printed_card_payments.push_back(out.printed_values.size() - 1);
        if (!in_other_box && (card_label(label) || card_label(wrapped_label(lines, in_table, li) + label)))
          ++out.card_figures;
        label.clear();
      } else {
        // A run of a card's own words and a whole figure with its currency
        // ("Credit limit $7,000", "Available credit $0") names a card's
        // figure as much as a figure with cents does.
        if (const size_t before = words_before_whole_figure(tok.text);
            before > 0 && !in_other_box && card_label(tok.text.substr(0, before)))
          ++out.card_figures;
        label.append(tok.text).push_back(' ');
      }
    }
    out.other_lines.push_back(std::move(text));
  }
  settle_ends_by_position(in_table, bare_balances, out.printed_labels);
}

}  // namespace quill
