// Balances outside the tables; see outside.h.
#include "banking/outside.h"

#include <algorithm>
#include <string>

#include "banking/labels.h"
#include "banking/unread_figures.h"
#include "banking/vocabulary.h"
#include "banking/whole.h"

namespace quill {

namespace {

std::string words_of(const TextLine& line) {
  std::string words;
  for (const auto& t : line.tokens)
    if (is_word(t.shape)) words.append(t.text).push_back(' ');
  return words;
}

// A line whose words name a balance that is not the account's (what is
// available), printed right under the line naming the closing with a figure
// the rows reach: the closing's companion, no row's balance. A figure so
// named anywhere else (a limit under the rows) may still be a row's.
bool beside_the_closing(const std::vector<TextLine>& lines, size_t li, const std::vector<int64_t>& known) {
  if (li == 0 || lines[li - 1].page != lines[li].page || !names(words_of(lines[li]), Term::NotTheBalance)) return false;
  const TextLine& above = lines[li - 1];
  if (figure_label(words_of(above)) != FigureLabel::Closing) return false;
  return std::any_of(above.tokens.begin(), above.tokens.end(), [&](const Token& t) {
    return is_money(t.shape) && std::binary_search(known.begin(), known.end(), money_cents(t.shape));
  });
}

// Whether the figure `figure` of line `li` stands in a column of figures
// under a heading that names fees ("Fee Charged", "Gebühr"): a box of what
// each kind of transaction costs, no balance. The heading is the first line
// above on its page that prints other than a figure over it; lines that
// print nothing over it (a second line of headings, the box's dates) are
// passed over.
bool under_a_fee_heading(const std::vector<TextLine>& lines, size_t li, const Token& figure) {
  for (size_t above = li; above-- > 0 && lines[above].page == lines[li].page;) {
    const Token* over = nullptr;
    for (const auto& t : lines[above].tokens)
      if (t.left < figure.right && t.right > figure.left) {
        over = &t;
        break;
      }
    if (!over || is_money(over->shape)) continue;
    return is_word(over->shape) && names(over->text, Term::Fee) && !names(over->text, Term::Balance);
  }
  return false;
}

}  // namespace

void check_balances_outside_tables(const std::vector<TextLine>& lines, const WholeLines& said,
                                   const std::vector<StatementTable>& tables,
                                   const std::vector<std::optional<BalanceColumnNote>>& notes, StatementTables& out) {
  out.whole = find_what_is_missing(lines, said, tables, out);
  out.unread_figure = first_unread_figure(lines, tables);
  std::optional<size_t> first_laid, last_laid;
  for (size_t t = 0; t < notes.size(); ++t)
    if (notes[t]) {
      if (!first_laid) first_laid = t;
      last_laid = t;
    }
  if (!first_laid) return;
  const std::vector<int64_t> known = balances_reached(out);
  // A table rejected or laid out without a balance column, whose money
  // stands where the running tables print their balance, holds rows the
  // proof never saw (a page whose balance column could not be told): they
  // would be missing from it.
  auto at_running_balance = [&](float x) {
    return std::any_of(notes.begin(), notes.end(),
                       [&](const auto& n) { return n && n->running && within_column(n->balance_position, x); });
  };
  for (size_t t = 0; t < notes.size(); ++t) {
    const TableOutcome& o = out.tables[t];
    if (o.balance_with_amounts || (!o.rejected && o.money_columns < 2)) continue;
    auto lost = std::find_if(tables[t].rows.begin(), tables[t].rows.end(), [&](const TableRow& row) {
      for (size_t m = 0; m < row.amounts.size(); ++m)
        if (row.amounts[m] && at_running_balance(tables[t].money_columns[m]) &&
            !std::binary_search(known.begin(), known.end(), row.amounts[m]->cents))
          return true;
      return false;
    });
    if (lost != tables[t].rows.end()) out.problems.push_back({ProblemKind::BalanceOutsideTable, lost->page});
  }
  std::vector<bool> in_laid(lines.size(), false);
  for (const auto& n : notes)
    if (n)
      for (size_t li : n->lines) in_laid[li] = true;
  size_t start = notes[*first_laid]->lines.front();
  const uint32_t last_laid_page = lines[notes[*last_laid]->lines.back()].page;
  // The pages of other products' tables after the account's are the
  // statement's too: a figure there where the balance stands is looked at
  // as on the pages of its rows.
  uint32_t last_page = last_laid_page;
  if (!out.lines_apart.empty()) last_page = std::max(last_page, lines[out.lines_apart.back()].page);
  for (size_t li = start; li < lines.size(); ++li) {
    uint32_t p = lines[li].page;
    if (p > last_page) break;
    if (in_laid[li] || std::binary_search(out.lines_apart.begin(), out.lines_apart.end(), li)) continue;
    // The reference is the last laid-out table starting earlier on this page,
    // else the first one on this page.
    const BalanceColumnNote* ref = nullptr;
    for (size_t t = notes.size(); t-- > 0;)
      if (notes[t] && lines[notes[t]->lines.front()].page == p && notes[t]->lines.front() < li) {
        ref = &*notes[t];
        break;
      }
    for (size_t t = 0; t < notes.size() && !ref; ++t)
      if (notes[t] && lines[notes[t]->lines.front()].page == p) ref = &*notes[t];
    if (!ref && p > last_laid_page) ref = &*notes[*last_laid];
    if (!ref) continue;
    for (const auto& tok : lines[li].tokens) {
      if (!is_money(tok.shape) || !within_column(tok.right, ref->balance_position)) continue;
      if (std::binary_search(known.begin(), known.end(), money_cents(tok.shape))) continue;
      if (under_a_fee_heading(lines, li, tok)) continue;
      // The line's words are asked of only where its figure would be
      // refused: most lines print none where the balance stands, and every
      // reading looks at every line.
      if (!beside_the_closing(lines, li, known)) out.problems.push_back({ProblemKind::BalanceOutsideTable, p});
      break;
    }
  }
}

}  // namespace quill
