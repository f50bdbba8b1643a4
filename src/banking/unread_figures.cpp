// Figures the reader could not read; see unread_figures.h.
#include "banking/unread_figures.h"

#include <algorithm>
#include <string_view>

#include "banking/shapes.h"

namespace quill {

namespace {

// Whether the run is a figure with its cents once the spaces among its
// characters are taken out, and holds such spaces: "2 5 5 .0 0 Cr",
// "1 , 1 9 9 .0 0". A number spaced out (an account's, a card's) has no
// cents and is none.
bool spaced_figure(std::string_view text) {
  std::string joined;
  size_t spaces = 0;
  for (char c : text) {
    if (c == ' ')
      ++spaces;
    else
      joined.push_back(c);
  }
  const size_t separator = joined.find_last_of(".,");
  if (spaces < 2 || separator == std::string::npos || separator + 3 > joined.size()) return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(joined[separator + 1]) || !digit(joined[separator + 2])) return false;
  if (separator + 3 < joined.size() && digit(joined[separator + 3])) return false;
  return is_money(classify_token(joined));
}

// Whether the run stands right of the descriptions of a table on its page,
// where that table's amounts would: a column of figures none of which could
// be read is no money column of the table's.
bool among_the_amounts(const Token& t, const std::vector<StatementTable>& tables, uint32_t page) {
  return std::any_of(tables.begin(), tables.end(), [&](const StatementTable& table) {
    return table.page == page && table.description_column && *table.description_column < table.columns.size() &&
           t.left > table.columns[*table.description_column] + kColumnTolerance;
  });
}

}  // namespace

std::optional<UnreadFigure> first_unread_figure(const std::vector<TextLine>& lines,
                                                const std::vector<StatementTable>& tables) {
  for (const auto& line : lines) {
    if (!is_date(line.tokens.front().shape)) continue;
    // A line that prints a figure read among the amounts has its amount: a
    // spaced run beside it is a figure of another column (a cashback's).
    if (std::any_of(line.tokens.begin(), line.tokens.end(),
                    [&](const Token& t) { return is_money(t.shape) && among_the_amounts(t, tables, line.page); }))
      continue;
    for (const auto& t : line.tokens) {
      if (is_money(t.shape) || is_date(t.shape) || is_word(t.shape) || !spaced_figure(t.text) ||
          !among_the_amounts(t, tables, line.page))
        continue;
      UnreadFigure out{line.page, std::string(line.tokens.front().text), "", std::string(t.text)};
      for (const auto& w : line.tokens)
        if (is_word(w.shape)) out.description.append(out.description.empty() ? "" : " ").append(w.text);
      return out;
    }
  }
  return std::nullopt;
}

std::string unread_figure_text(const UnreadFigure& unread) {
  const std::string row = unread.description.empty()
                              ? "the row of " + unread.date
                              : "the row of " + unread.date + " \u201c" + unread.description + "\u201d";
  return "On page " + std::to_string(unread.page) + ", " + row + " prints \u201c" + unread.printed +
         "\u201d where its amounts stand, which Quillomere could not read as one figure, so its rows cannot be "
         "checked against its balances.";
}

}  // namespace quill
