// Blocks of the statement's own facts; see fact_blocks.h.
#include "banking/fact_blocks.h"

#include <algorithm>
#include <optional>
#include <string>

#include "banking/vocabulary.h"

namespace quill {

namespace {

// Whether the row prints its date after words that label a date and
// nothing else, and after the date only a label and figures.
bool labels_its_date(const TableRow& row, size_t date_column) {
  std::string before, after;
  bool dated = false;
  for (const TextCell& c : row.cells) {
    if (c.column == date_column && is_date(c.token.shape)) {
      dated = true;
      continue;
    }
    if (is_money(c.token.shape)) continue;
    std::string& words = c.column < date_column ? before : after;
    words.append(c.token.text).push_back(' ');
  }
  if (!dated) return false;
  const std::optional<TermSet> date_label = label_terms(before);
  if (!date_label || !date_label->test(static_cast<size_t>(Term::StatementDate))) return false;
  return after.empty() || label_terms(after).has_value();
}

bool is_fact_block(const StatementTable& table) {
  if (!table.date_column || *table.date_column == 0 || table.rows.empty()) return false;
  return std::all_of(table.rows.begin(), table.rows.end(),
                     [&](const TableRow& row) { return labels_its_date(row, *table.date_column); });
}

}  // namespace

void drop_fact_blocks(std::vector<StatementTable>& tables) {
  std::erase_if(tables, is_fact_block);
}

}  // namespace quill
