// Boxes of other accounts; see other_accounts.h.
#include "banking/other_accounts.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "banking/statement.h"
#include "banking/vocabulary.h"

namespace quill {

namespace {

bool names_a_balance(FigureLabel l) {
  return l == FigureLabel::Opening || l == FigureLabel::Closing || l == FigureLabel::Balance;
}

bool printed_as(const StatementTables& read, FigureLabel label, int64_t cents) {
  for (size_t i = 0; i < read.printed_values.size() && i < read.printed_labels.size(); ++i)
    if (read.printed_labels[i] == label && read.printed_values[i] == cents &&
        !(i < read.printed_forward.size() && read.printed_forward[i]))
      return true;
  return false;
}

// The figure as it moves a box's balance: with its printed sign, and below
// zero where its words name money gone out and it is printed bare.
int64_t movement(const StatementTables& read, size_t i) {
  const int64_t v = read.printed_values[i];
  const bool out = i < read.printed_ways.size() && read.printed_ways[i] == ColumnHead::Out;
  return out && v > 0 ? -v : v;
}

// How far above a table's first line its title may stand: the title, two
// lines of headings and a line naming the account or contract the rows are
// of.
constexpr size_t kTitleReach = 5;

bool words_only(const TextLine& line) {
  return std::all_of(line.tokens.begin(), line.tokens.end(), [](const Token& t) { return is_word(t.shape); });
}

bool has_money(const TextLine& line) {
  return std::any_of(line.tokens.begin(), line.tokens.end(), [](const Token& t) { return is_money(t.shape); });
}

// A title is printed as one run of words, every one of them the
// vocabulary's, and names another contract or rows to come; a line of
// column headings is several runs ("Reward" over "Points").
bool is_title_of_another_product(const TextLine& line) {
  if (line.tokens.size() != 1) return false;
  // Words a title joins by a slash are each its own ("Habitação/Hipotecário",
  // "Mortgage/Loan"), where the vocabulary keeps "b/f" one word.
  std::string text(line.tokens.front().text);
  std::replace(text.begin(), text.end(), '/', ' ');
  auto names_them = [](const std::string& words) {
    const std::optional<TermSet> terms = label_terms(words);
    return terms &&
           (terms->test(static_cast<size_t>(Term::OtherContract)) ||
            terms->test(static_cast<size_t>(Term::Scheduled)) || terms->test(static_cast<size_t>(Term::Pending)));
  };
  if (names_them(text)) return true;
  // A title that says what its rows are, then after a dash when they fall
  // ("Instalment purchases - next statements"): the words after the dash
  // name them alone.
  const size_t dash = text.rfind(" - ");
  return dash != std::string::npos && names_them(text.substr(dash + 3));
}

}  // namespace

std::vector<StatementTable> set_apart_other_products(const std::vector<TextLine>& lines,
                                                     std::vector<StatementTable>& tables) {
  std::vector<StatementTable> apart, kept;
  // The last line of the table before, and whether it was set apart.
  std::optional<size_t> previous_last;
  bool previous_apart = false;
  for (auto& table : tables) {
    bool is_apart = false;
    if (!table.lines.empty()) {
      const size_t first = table.lines.front();
      const uint32_t page = lines[first].page;
      bool words_between = false;
      for (size_t back = 1; back <= first && back <= kTitleReach; ++back) {
        const size_t li = first - back;
        if (lines[li].page != page) break;
        if (previous_last && li <= *previous_last) {
          is_apart = previous_apart && !words_between;
          break;
        }
        if (has_money(lines[li])) break;
        if (!words_only(lines[li])) continue;
        words_between = true;
        if (is_title_of_another_product(lines[li])) {
          is_apart = true;
          break;
        }
      }
      previous_last = table.lines.back();
    }
    previous_apart = is_apart;
    (is_apart ? apart : kept).push_back(std::move(table));
  }
  tables = std::move(kept);
  return apart;
}

void set_apart_other_accounts(StatementTables& read) {
  // Only beside a statement whose own named ends its rows reach: a box is
  // then no part of its account.
  const bool own_ends_reached = std::any_of(read.sections.begin(), read.sections.end(), [&](const AccountSection& s) {
    return s.opening && s.closing && printed_as(read, FigureLabel::Opening, *s.opening) &&
           printed_as(read, FigureLabel::Closing, *s.closing);
  });
  if (!own_ends_reached) return;
  const std::vector<int64_t> reached = balances_reached(read);
  auto is_reached = [&](int64_t v) { return std::binary_search(reached.begin(), reached.end(), v); };
  const size_t n = std::min(read.printed_values.size(), read.printed_labels.size());
  for (size_t i = 0; i < n; ++i) {
    if (read.printed_labels[i] != FigureLabel::Opening || is_reached(read.printed_values[i])) continue;
    size_t j = i + 1;
    while (j < n && !names_a_balance(read.printed_labels[j])) ++j;
    if (j == n || j == i + 1 || read.printed_labels[j] != FigureLabel::Closing || is_reached(read.printed_values[j]))
      continue;
    int64_t moved = 0, span = 0;
    bool exact = sub_cents(read.printed_values[j], read.printed_values[i], span);
    for (size_t k = i + 1; k < j && exact; ++k) exact = add_cents(moved, movement(read, k), moved);
    if (!exact || moved != span) continue;
    read.printed_labels[i] = FigureLabel::Other;
    read.printed_labels[j] = FigureLabel::Other;
    // What came in and went out between them is the box's own account's.
    for (size_t k = i + 1; k < j && k < read.printed_ways.size(); ++k) read.printed_ways[k] = ColumnHead::Unknown;
    i = j;
  }
}

}  // namespace quill
