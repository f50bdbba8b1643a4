// Words printed apart after a row's amount; see way_words.h.
#include "banking/way_words.h"

#include <string_view>

#include "banking/vocabulary.h"

namespace quill {

std::optional<bool> way_word_after(const TableRow& row, const StatementTable& table, size_t column) {
  if (column >= table.money_columns.size()) return std::nullopt;
  const float from = table.money_columns[column];
  std::optional<float> to;
  for (float x : table.money_columns)
    if (x > from + kColumnTolerance && (!to || x < *to)) to = x;
  if (!to) return std::nullopt;
  std::optional<bool> way;
  for (const TextCell& cell : row.cells) {
    const Token& t = cell.token;
    if (t.left <= from || t.right >= *to - kColumnTolerance || t.run_before || t.run_after) continue;
    const std::string_view word = t.text;
    // One letter counts only as a capital, as a marker beside a figure does.
    if (word.empty() || word.size() > 3 || (word.size() == 1 && !(word[0] >= 'A' && word[0] <= 'Z'))) continue;
    const bool credit = is_word_for(word, Term::CreditMarker), debit = is_word_for(word, Term::DebitMarker);
    if (credit == debit) continue;
    if (way && *way != credit) return std::nullopt;
    way = credit;
  }
  return way;
}

}  // namespace quill
