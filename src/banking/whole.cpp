// Whether a reading covers the whole statement; see whole.h.
#include "banking/whole.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "banking/account.h"
#include "banking/grid.h"
#include "banking/labels.h"
#include "banking/shapes.h"
#include "banking/table.h"
#include "banking/unicode_text.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

// No statement runs to more pages than this; a larger count after "of" is
// some other number (a reference, a year).
constexpr uint32_t kMostPages = 999;

// The line's words, as printed, apart at white space: views into its
// tokens, as every line with a figure is cut so.
std::vector<std::string_view> words_of_line(const TextLine& line) {
  std::vector<std::string_view> out;
  for (const auto& tok : line.tokens) {
    size_t at = 0;
    const std::string_view text = tok.text;
    while (at < text.size()) {
      const size_t start = text.find_first_not_of(" \t", at);
      if (start == std::string_view::npos) break;
      const size_t end = std::min(text.find_first_of(" \t", start), text.size());
      out.emplace_back(text.substr(start, end - start));
      at = end;
    }
  }
  return out;
}

// A page's number as printed, without the marks around it ("2", "(2", "2,").
std::optional<uint32_t> page_number(std::string_view word) {
  while (!word.empty() && !is_ascii_digit(word.front())) word.remove_prefix(1);
  while (!word.empty() && !is_ascii_digit(word.back())) word.remove_suffix(1);
  if (word.empty() || word.size() > 3) return std::nullopt;
  uint32_t n = 0;
  for (char c : word) {
    if (!is_ascii_digit(c)) return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  if (n == 0 || n > kMostPages) return std::nullopt;
  return n;
}

struct PrintedPage {
  uint32_t number = 0;
  uint32_t of = 0;
};

// "Page 2 of 4", "Seite 2 von 4", "Página 2 de 4", "Page 2/4", "Halaman 2
// dari 4"; or a line that prints nothing but "2 / 4" or "2/4".
std::optional<PrintedPage> printed_page(const std::vector<std::string_view>& words) {
  auto split = [](std::string_view w) -> std::optional<PrintedPage> {
    const size_t slash = w.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto k = page_number(w.substr(0, slash)), n = page_number(w.substr(slash + 1));
    if (!k || !n || *k > *n) return std::nullopt;
    return PrintedPage{*k, *n};
  };
  if (words.size() == 3 && words[1] == "/") {
    const auto k = page_number(words[0]), n = page_number(words[2]);
    if (k && n && *k <= *n) return PrintedPage{*k, *n};
  }
  if (words.size() == 1)
    if (const auto both = split(words[0]); both && words[0].find_first_not_of("0123456789/") == std::string_view::npos)
      return both;
  for (size_t i = 1; i < words.size(); ++i) {
    // The number first: the words before it are looked up only where one
    // could be a page's, which almost no word of a statement is.
    const bool number = std::any_of(words[i].begin(), words[i].end(), is_ascii_digit);
    if (!number) continue;
    // And only where it reads as a page's number or as one "of" a count.
    if (!page_number(words[i]) && !split(words[i])) continue;
    const bool after_page = is_word_for(words[i - 1], Term::Page) ||
                            (i >= 2 && names(std::string(words[i - 2]).append(" ").append(words[i - 1]), Term::Page) &&
                             !names(words[i - 1], Term::Page));
    if (!after_page) continue;
    if (auto both = split(words[i])) return both;
    const auto k = page_number(words[i]);
    if (!k) continue;
    if (i + 2 < words.size() && (words[i + 1] == "/" || is_word_for(words[i + 1], Term::PageOf)))
      if (const auto n = page_number(words[i + 2]); n && *k <= *n) return PrintedPage{*k, *n};
  }
  return std::nullopt;
}

// The page numbers printed, where some of the pages they count are not in
// the file: a count larger than the pages it holds, or its first page
// numbered after 1.
void pages_not_held(const std::vector<TextLine>& lines, StatementWhole& out) {
  if (lines.empty()) return;
  uint32_t first_page = lines.front().page, last_page = first_page;
  for (const auto& l : lines) {
    first_page = std::min(first_page, l.page);
    last_page = std::max(last_page, l.page);
  }
  const uint32_t held = last_page - first_page + 1;
  std::vector<PrintedPage> printed;
  std::optional<uint32_t> first_numbered;
  for (const auto& l : lines) {
    const bool number = std::any_of(l.tokens.begin(), l.tokens.end(), [](const Token& t) {
      return std::any_of(t.text.begin(), t.text.end(), is_ascii_digit);
    });
    if (!number) continue;
    const auto p = printed_page(words_of_line(l));
    if (!p) continue;
    if (l.page == first_page && (!first_numbered || p->number < *first_numbered)) first_numbered = p->number;
    printed.push_back(*p);
  }
  if (printed.empty()) return;
  out.pages_numbered = true;
  const uint32_t counted =
      std::max_element(printed.begin(), printed.end(), [](const auto& a, const auto& b) { return a.of < b.of; })->of;
  if (counted <= held && first_numbered.value_or(1) == 1) return;
  for (const auto& p : printed)
    if (p.of == counted) out.pages_held.push_back(p.number);
  std::sort(out.pages_held.begin(), out.pages_held.end());
  out.pages_held.erase(std::unique(out.pages_held.begin(), out.pages_held.end()), out.pages_held.end());
  out.pages_counted = counted;
}

// The words of a line that are not its figures or dates, in `out` (one
// buffer for every line of a statement).
void words_text(const TextLine& line, std::string& out) {
  out.clear();
  for (const auto& tok : line.tokens) {
    if (is_money(tok.shape) || is_date(tok.shape)) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(tok.text);
  }
}

bool has_money(const TextLine& line) {
  return std::any_of(line.tokens.begin(), line.tokens.end(), [](const Token& t) { return is_money(t.shape); });
}

// A line of nothing but words that name rows not yet booked ("Pending
// transactions"), over lines of a table the walk read: those rows stand
// outside the balance, and the reading took them as rows.
void pending_rows_taken(const std::vector<TextLine>& lines, const WholeLines& said,
                        const std::vector<StatementTable>& tables, const StatementTables& read, StatementWhole& out) {
  std::vector<bool> in_read_table(lines.size(), false);
  for (size_t t = 0; t < tables.size() && t < read.tables.size(); ++t)
    if (!read.tables[t].rejected)
      for (size_t li : tables[t].lines)
        if (li < lines.size()) in_read_table[li] = true;
  for (size_t li = 0; li < lines.size(); ++li) {
    if (has_money(lines[li])) continue;
    const auto& terms = said.lines[li].label;
    if (!terms || !terms->test(static_cast<size_t>(Term::Pending))) continue;
    for (size_t below = li + 1; below < lines.size() && lines[below].page == lines[li].page; ++below)
      if (in_read_table[below] && has_money(lines[below])) {
        out.pending_page = lines[li].page;
        return;
      }
  }
}

// An opening printed on a line of a table ("Opening balance", "Saldo
// anterior"), not a balance carried from page to page, of another figure
// than an opening printed before it: a second account's rows follow.
void second_opening(const std::vector<TextLine>& lines, const WholeLines& said,
                    const std::vector<StatementTable>& tables, const StatementTables& read, StatementWhole& out) {
  std::vector<int64_t> openings, carried;
  for (size_t i = 0; i < read.printed_values.size() && i < read.printed_labels.size(); ++i)
    if (read.printed_labels[i] == FigureLabel::Opening)
      (i < read.printed_forward.size() && read.printed_forward[i] ? carried : openings)
          .push_back(read.printed_values[i]);
  for (const auto& table : tables)
    for (size_t li : table.lines) {
      if (li >= lines.size()) continue;
      if (said.lines[li].figure != FigureLabel::Opening || said.lines[li].forward) continue;
      const auto last = std::find_if(lines[li].tokens.rbegin(), lines[li].tokens.rend(),
                                     [](const Token& t) { return is_money(t.shape); });
      if (last == lines[li].tokens.rend()) continue;
      const int64_t cents = money_cents(last->shape);
      // The walk found it the balance the rows above it reach, carried on.
      if (std::find(carried.begin(), carried.end(), cents) != carried.end()) continue;
      if (!openings.empty() && std::find(openings.begin(), openings.end(), cents) == openings.end()) {
        out.second_opening_page = lines[li].page;
        return;
      }
      openings.push_back(cents);
    }
}

// The balance a line prints last, and what its words call it.
struct BalanceLine {
  int64_t cents = 0;
  uint32_t page = 0;
  FigureLabel label = FigureLabel::None;
  bool forward = false;
};

std::optional<BalanceLine> balance_line(const TextLine& line, const WholeLines::Line& said) {
  const auto last =
      std::find_if(line.tokens.rbegin(), line.tokens.rend(), [](const Token& t) { return is_money(t.shape); });
  if (last == line.tokens.rend()) return std::nullopt;
  return BalanceLine{money_cents(last->shape), line.page, said.figure, said.forward};
}

// The date printed on the balance brought forward at `li`, where the file
// brings a balance forward again on a later line and none of those prints
// the same date: only then does the date tell the first page from the
// others. A date every page's balance brought forward repeats (the
// statement's own) tells none apart, and a page alone shows nothing of
// what the others print.
std::optional<std::string> forward_line_date(const std::vector<TextLine>& lines, const WholeLines& said, size_t li) {
  const auto date_of = [&](size_t at) -> std::optional<std::string_view> {
    for (const Token& t : lines[at].tokens)
      if (is_date(t.shape)) return t.text;
    return std::nullopt;
  };
  const std::optional<std::string_view> date = date_of(li);
  if (!date) return std::nullopt;
  bool brought_again = false;
  for (size_t other = li + 1; other < lines.size(); ++other) {
    if (!said.lines[other].forward || said.lines[other].figure != FigureLabel::Opening) continue;
    if (date_of(other) == date) return std::nullopt;
    brought_again = true;
  }
  if (!brought_again) return std::nullopt;
  return std::string(*date);
}

// A balance carried from page to page: a page's running rows end on one
// carried forward, and the next page's start on the same figure brought
// forward. Where a statement does so, a figure brought forward at the top
// of the file's first page may come from a page before it; where that page
// prints no figure outside its tables (no summary of the statement, which
// its first page prints), nothing says it is the statement's first.
// A figure carried forward at the end of the file's last page is the
// statement's closing only where it is the closing or balance the
// statement prints outside its tables, where it prints one.
void forward_to_missing_pages(const std::vector<TextLine>& lines, const WholeLines& said,
                              const std::vector<StatementTable>& tables, const StatementTables& read,
                              StatementWhole& out) {
  std::vector<BalanceLine> firsts, lasts;  // per running table, its first and last line of money
  std::optional<size_t> first_line;        // the line of firsts.front()
  std::vector<bool> in_table(lines.size(), false);
  for (size_t t = 0; t < tables.size(); ++t) {
    for (size_t li : tables[t].lines)
      if (li < lines.size()) in_table[li] = true;
    if (t >= read.tables.size() || read.tables[t].rejected || !read.tables[t].balance_with_amounts) continue;
    std::optional<BalanceLine> first, last;
    for (size_t li : tables[t].lines) {
      if (li >= lines.size()) continue;
      const auto b = balance_line(lines[li], said.lines[li]);
      if (!b) continue;
      if (!first) first = b;
      if (firsts.empty() && !first_line) first_line = li;
      last = b;
    }
    if (!first) continue;
    firsts.push_back(*first);
    lasts.push_back(*last);
  }
  // Page numbers, where the file prints them, tell what it holds.
  if (firsts.empty() || out.pages_numbered) return;
  const auto carried = [](const BalanceLine& b, FigureLabel label) { return b.forward && b.label == label; };
  bool page_to_page = false;
  for (size_t i = 0; i + 1 < firsts.size(); ++i)
    page_to_page =
        page_to_page || (carried(lasts[i], FigureLabel::Closing) && carried(firsts[i + 1], FigureLabel::Opening) &&
                         firsts[i + 1].page == lasts[i].page + 1 && firsts[i + 1].cents == lasts[i].cents);
  const uint32_t first_page = firsts.front().page;
  const bool first_page_prints_figures = std::any_of(lines.begin(), lines.end(), [&](const TextLine& l) {
    return l.page == first_page && !in_table[static_cast<size_t>(&l - lines.data())] && has_money(l);
  });
  if (page_to_page && carried(firsts.front(), FigureLabel::Opening) && !first_page_prints_figures) {
    out.brought_from_missing_page = firsts.front().page;
    out.brought_forward_date = forward_line_date(lines, said, *first_line);
  }
  if (!carried(lasts.back(), FigureLabel::Closing)) return;
  std::vector<int64_t> named;
  for (size_t i = 0; i < read.printed_values.size() && i < read.printed_labels.size(); ++i) {
    const FigureLabel label = read.printed_labels[i];
    const bool forward = i < read.printed_forward.size() && read.printed_forward[i];
    if (!forward && (label == FigureLabel::Closing || label == FigureLabel::Balance))
      named.push_back(read.printed_values[i]);
  }
  if (!named.empty() && std::find(named.begin(), named.end(), lasts.back().cents) == named.end())
    out.carried_to_missing_page = lasts.back().page;
}

// A statement ends after its last row: a closing line, a total, a summary
// naming the closing, a notice or the foot of its last page. A file whose
// last line is a row of a running table, the statement naming nowhere the
// balance that row reaches as its closing, shows no end: its pages were
// cut after a full one, and the rows go on over a page it does not hold.
// A balance carried forward ends nothing either: it says the rows go on,
// so where it is the file's last figure, the lines of words after it (a
// page's foot, the bank's address) are no end, and the file ends on it as
// on a row. Page numbers, where printed, tell what the file holds instead.
void ends_on_a_row(const std::vector<TextLine>& lines, const WholeLines& said,
                   const std::vector<StatementTable>& tables, const StatementTables& read, StatementWhole& out) {
  if (lines.empty() || out.pages_numbered) return;
  size_t last_line = lines.size() - 1;
  for (size_t li = lines.size(); li-- > 0;)
    if (has_money(lines[li])) {
      if (said.lines[li].forward && said.lines[li].figure == FigureLabel::Closing) last_line = li;
      break;
    }
  for (size_t t = 0; t < tables.size() && t < read.tables.size(); ++t) {
    const auto& table = tables[t];
    if (std::find(table.lines.begin(), table.lines.end(), last_line) == table.lines.end()) continue;
    if (read.tables[t].rejected || !read.tables[t].balance_with_amounts) return;
    std::optional<BalanceLine> last;
    for (size_t li : table.lines)
      if (li < lines.size())
        if (const auto b = balance_line(lines[li], said.lines[li])) last = b;
    if (!last || (last->label == FigureLabel::Closing && !last->forward)) return;
    for (size_t i = 0; i < read.printed_values.size() && i < read.printed_labels.size(); ++i) {
      const FigureLabel label = read.printed_labels[i];
      const bool forward = i < read.printed_forward.size() && read.printed_forward[i];
      if (!forward && (label == FigureLabel::Closing || label == FigureLabel::Balance) &&
          read.printed_values[i] == last->cents)
        return;
    }
    out.ends_on_a_row_page = last->page;
    out.ends_carried_forward = last->forward;
    return;
  }
}

// A statement starts before its first row: an opening line, a summary
// naming the opening, or the top of its first page. A file whose first
// figure is a balance brought forward, the statement naming it nowhere as
// its opening, shows no start: the balance comes from rows before it, on a
// page the file may not hold. Page numbers, where printed, tell instead.
void opens_brought_forward(const std::vector<TextLine>& lines, const WholeLines& said,
                           const std::vector<StatementTable>& tables, const StatementTables& read,
                           StatementWhole& out) {
  if (out.pages_numbered) return;
  const auto first_line = std::find_if(lines.begin(), lines.end(), [](const TextLine& l) { return has_money(l); });
  if (first_line == lines.end()) return;
  const auto li = static_cast<size_t>(first_line - lines.begin());
  if (!said.lines[li].forward || said.lines[li].figure != FigureLabel::Opening) return;
  for (size_t t = 0; t < tables.size() && t < read.tables.size(); ++t) {
    if (std::find(tables[t].lines.begin(), tables[t].lines.end(), li) == tables[t].lines.end()) continue;
    if (read.tables[t].rejected || !read.tables[t].balance_with_amounts) return;
    const auto first = balance_line(lines[li], said.lines[li]);
    if (!first) return;
    for (size_t i = 0; i < read.printed_values.size() && i < read.printed_labels.size(); ++i) {
      const bool forward = i < read.printed_forward.size() && read.printed_forward[i];
      if (!forward && read.printed_labels[i] == FigureLabel::Opening && read.printed_values[i] == first->cents) return;
    }
    out.opens_brought_forward_page = first->page;
    out.brought_forward_date = forward_line_date(lines, said, li);
    return;
  }
}

// The digits of an account number printed on a line outside the tables
// after a word naming an account (the vocabulary's, in the languages
// statements print, found inside a longer word too: "kontonummer"), masks
// kept ("XXXX1234"), or nothing: a number after none of them is some other
// (a reference, a registration, a customer's).
std::optional<std::string> account_digits(const TextLine& line) {
  // Every line outside the tables is asked: its text is written into room
  // the thread holds on to rather than grown anew for each line.
  thread_local std::string text;
  text.clear();
  for (const auto& tok : line.tokens) {
    if (!text.empty()) text.push_back(' ');
    text.append(tok.text);
  }
  const auto number = parse_account_digits(text);
  if (!number) return std::nullopt;
  const std::string before = lower_case(std::string_view(text).substr(0, text.find(*number)));
  const auto words = phrases_of(Term::AccountLabel);
  if (std::none_of(words.begin(), words.end(), [&](std::string_view w) { return before.find(w) != std::string::npos; }))
    return std::nullopt;
  std::string out;
  for (char c : *number)
    if (c != ' ' && c != '-') out.push_back(c);
  return out;
}

// Whether two printed numbers may be one account's: equal, or one the
// other's last digits (a masked number prints only its end).
bool may_be_same_account(std::string_view a, std::string_view b) {
  const auto tail = [](std::string_view s) {
    const size_t mask_end = s.find_last_not_of("0123456789");
    return mask_end == std::string_view::npos ? s : s.substr(mask_end + 1);
  };
  const std::string_view x = tail(a), y = tail(b);
  return x.size() <= y.size() ? y.ends_with(x) : x.ends_with(y);
}

// A statement prints its account's number above its rows, and again over
// each page. A number printed outside the tables after rows of a running
// table, with rows of one after it, that is none of those printed before
// the first row, heads another account's rows: two statements one after
// the other, the second printing no opening of its own.
void second_account(const std::vector<TextLine>& lines, const WholeLines& said,
                    const std::vector<StatementTable>& tables, const StatementTables& read, StatementWhole& out) {
  std::vector<bool> in_table(lines.size(), false), running_row(lines.size(), false);
  for (size_t t = 0; t < tables.size(); ++t)
    for (size_t li : tables[t].lines) {
      if (li >= lines.size()) continue;
      in_table[li] = true;
      running_row[li] = t < read.tables.size() && !read.tables[t].rejected && read.tables[t].balance_with_amounts &&
                        has_money(lines[li]);
    }
  std::vector<std::string> before_rows;
  std::optional<std::pair<std::string, uint32_t>> other;  // a number not seen before the rows, and its page
  bool rows_begun = false;
  for (size_t li = 0; li < lines.size(); ++li) {
    if (running_row[li]) {
      if (other) {
        out.second_account_page = other->second;
        return;
      }
      rows_begun = true;
      continue;
    }
    if (in_table[li]) continue;
    const std::optional<std::string>& number = said.lines[li].account;
    if (!number) continue;
    if (!rows_begun) {
      before_rows.push_back(*number);
      continue;
    }
    const bool known = std::any_of(before_rows.begin(), before_rows.end(),
                                   [&](const std::string& n) { return may_be_same_account(n, *number); });
    if (!known && !before_rows.empty() && !other) other.emplace(*number, lines[li].page);
  }
}

// The walk checks every row from the first balance it reaches on: a row
// printed before it, in the first running table or in a table before that
// one the walk could not read with a balance, is one the walk never placed,
// unless its line is nothing but a label (a balance line, a total). The
// reading would be kept without it.
void rows_before_first_balance(const std::vector<TextLine>& lines, const WholeLines& said,
                               const std::vector<StatementTable>& tables, const StatementTables& read,
                               StatementWhole& out) {
  std::vector<int64_t> reached;
  for (const auto& s : read.sections) {
    if (s.opening) reached.push_back(*s.opening);
    for (const auto& r : s.rows) reached.push_back(r.balance_after);
  }
  // Read as owed, a balance printed bare stands for its figure's negative
  // where the statement prints that side of zero itself: its closing line,
  // with its minus or the debit's marker, is the figure the bare balances
  // led to. Where nothing on it is signed, a bare figure before the rows
  // stays one the walk never placed.
  const bool sign_printed = std::any_of(read.sections.begin(), read.sections.end(), [](const AccountSection& s) {
    return s.closing && *s.closing < 0 && s.closing_printed_below_zero;
  });
  if (read.read_owed && sign_printed) {
    const size_t as_printed = reached.size();
    for (size_t i = 0; i < as_printed; ++i) reached.push_back(-reached[i]);
  }
  std::sort(reached.begin(), reached.end());
  // Rows before the first balance start from the opening the statement
  // names outside its tables, where it names one: the walk placed them. A
  // balance brought forward names no statement's opening.
  for (size_t i = 0; i < read.printed_values.size() && i < read.printed_labels.size(); ++i)
    if (read.printed_labels[i] == FigureLabel::Opening && !read.sections.empty() &&
        !(i < read.printed_forward.size() && read.printed_forward[i]) &&
        read.sections.front().opening == read.printed_values[i])
      return;
  const auto running = [&](size_t t) { return !read.tables[t].rejected && read.tables[t].balance_with_amounts; };
  bool any_running = false;
  for (size_t t = 0; t < tables.size() && t < read.tables.size(); ++t) any_running = any_running || running(t);
  if (!any_running) return;
  // A table before the first running one that the walk could not read (its
  // columns not laid out, or no balance told among them) holds rows of the
  // statement just the same.
  for (size_t t = 0; t < tables.size() && t < read.tables.size(); ++t) {
    for (size_t li : tables[t].lines) {
      if (li >= lines.size()) continue;
      const TextLine& line = lines[li];
      if (std::any_of(line.tokens.begin(), line.tokens.end(), [&](const Token& tok) {
            return is_money(tok.shape) && std::binary_search(reached.begin(), reached.end(), money_cents(tok.shape));
          }))
        return;
      if (!has_money(line) || said.lines[li].label) continue;
      const bool in_column = std::any_of(line.tokens.begin(), line.tokens.end(), [&](const Token& tok) {
        return is_money(tok.shape) && money_cents(tok.shape) != 0 &&
               (!running(t) || std::any_of(tables[t].money_columns.begin(), tables[t].money_columns.end(),
                                           [&](float x) { return within_column(x, tok.right); }));
      });
      if (!in_column) continue;
      out.unplaced_row_page = line.page;
      return;
    }
    if (running(t)) return;
  }
}

// A line of a running table that names a total ("Total", "Summe", "Total
// débits") states what rows come to: the money in or out of its page, of
// the pages up to it, or of the whole account; or a balance the walk
// reached. A figure it prints that is none of these is a total the proven
// rows do not come to.
void totals_not_reached(const std::vector<TextLine>& lines, const WholeLines& said,
                        const std::vector<StatementTable>& tables, const StatementTables& read, StatementWhole& out) {
  std::vector<int64_t> sums;
  for (const auto& s : read.sections) {
    if (s.opening) sums.push_back(*s.opening);
    if (s.closing) sums.push_back(*s.closing);
    Totals whole, through;
    std::optional<uint32_t> page;
    Totals on_page;
    for (const auto& r : s.rows) {
      if (page && r.page != *page) {
        sums.insert(sums.end(), {on_page.in, on_page.out, through.in, through.out});
        on_page = {};
      }
      page = r.page;
      sums.push_back(r.balance_after);
      if (!whole.add(r.amount, r.incoming) || !through.add(r.amount, r.incoming) || !on_page.add(r.amount, r.incoming))
        return;
    }
    sums.insert(sums.end(), {on_page.in, on_page.out, whole.in, whole.out});
  }
  std::sort(sums.begin(), sums.end());
  for (size_t t = 0; t < tables.size() && t < read.tables.size(); ++t) {
    if (read.tables[t].rejected || !read.tables[t].balance_with_amounts) continue;
    for (size_t li : tables[t].lines) {
      if (li >= lines.size()) continue;
      const auto& terms = said.lines[li].label;
      if (!terms || !terms->test(static_cast<size_t>(Term::Total))) continue;
      for (const auto& tok : lines[li].tokens) {
        if (!is_money(tok.shape)) continue;
        const int64_t cents = money_cents(tok.shape);
        if (std::binary_search(sums.begin(), sums.end(), cents) ||
            std::binary_search(sums.begin(), sums.end(), cents < 0 ? -cents : cents))
          continue;
        out.total_not_reached_page = lines[li].page;
        return;
      }
    }
  }
}

}  // namespace

WholeLines read_whole_lines(const std::vector<TextLine>& lines, const std::vector<StatementTable>& tables) {
  WholeLines out;
  out.lines.resize(lines.size());
  std::vector<bool> in_table(lines.size(), false);
  for (const auto& table : tables)
    for (size_t li : table.lines)
      if (li < lines.size()) in_table[li] = true;
  // What the words say is asked only of a table's line of money (its
  // balance, its total, an opening) and of a line of words over one on its
  // page (a heading of pending rows); the words of any other line are asked
  // nothing.
  std::vector<bool> over_table_money(lines.size(), false);
  for (size_t li = lines.size(), below = 0; li-- > 0;) {
    if (li + 1 < lines.size() && lines[li + 1].page != lines[li].page) below = 0;
    over_table_money[li] = below > 0;
    if (in_table[li] && has_money(lines[li])) ++below;
  }
  std::string words;
  for (size_t li = 0; li < lines.size(); ++li) {
    // Every reading looks for another account's number among the lines
    // outside the tables: each line's number is found once here.
    if (!in_table[li]) out.lines[li].account = account_digits(lines[li]);
    const bool money = has_money(lines[li]);
    if (money ? !in_table[li] : !over_table_money[li]) continue;
    words_text(lines[li], words);
    WholeLines::Line& line = out.lines[li];
    line.label = label_terms(words);
    if (!money) continue;
    line.figure = figure_label(words);
    line.forward = carries_forward(words);
  }
  pages_not_held(lines, out.pages);
  return out;
}

StatementWhole find_what_is_missing(const std::vector<TextLine>& lines, const WholeLines& said,
                                    const std::vector<StatementTable>& tables, const StatementTables& read) {
  StatementWhole out = said.pages;
  forward_to_missing_pages(lines, said, tables, read, out);
  ends_on_a_row(lines, said, tables, read, out);
  opens_brought_forward(lines, said, tables, read, out);
  rows_before_first_balance(lines, said, tables, read, out);
  totals_not_reached(lines, said, tables, read, out);
  pending_rows_taken(lines, said, tables, read, out);
  second_opening(lines, said, tables, read, out);
  second_account(lines, said, tables, read, out);
  return out;
}

}  // namespace quill
