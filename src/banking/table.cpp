// Rows and the running-balance proof; see table.h.
#include "banking/table.h"

#include <algorithm>
#include <cstdlib>

namespace quill {
namespace {

int64_t abs_cents(int64_t v) {
  return v < 0 ? -v : v;
}  // money never reaches INT64_MIN

struct BalanceColumnNote {
  std::vector<size_t> lines;
  float balance_position;
};

// The account section being walked, with the state that lives only while it
// is open.
struct OpenSection {
  AccountSection section;
  std::optional<int64_t> last_balance;
  std::string_view last_balance_text;
  bool seen_balance_row = false;
  size_t last_balance_table = 0;
  std::vector<UnbalancedAmounts> unbalanced;
  std::vector<std::pair<size_t, size_t>> proof_pairs;  // per proven row: (table, money column)
  int64_t total_out = 0;
  int64_t total_in = 0;
};

std::string join_words(const std::vector<std::string_view>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out.push_back(' ');
    out.append(words[i]);
  }
  return out;
}

AccountSection close_account_section(OpenSection& open, std::vector<StatementProblem>& problems) {
  AccountSection& s = open.section;
  // Direction of each (table, money column) pair, in order of first appearance.
  std::vector<std::pair<size_t, size_t>> pairs;
  for (const auto& p : open.proof_pairs)
    if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
  for (const auto& pair : pairs) {
    bool any_in = false, any_out = false;
    for (size_t r = 0; r < s.rows.size(); ++r) {
      if (open.proof_pairs[r] != pair || s.rows[r].amount == 0) continue;
      (s.rows[r].incoming ? any_in : any_out) = true;
    }
    bool mixed = any_in && any_out;
    if (mixed) problems.push_back({ProblemKind::MixedDirectionColumn, std::nullopt});
    bool zero_incoming = !mixed && any_in;
    for (size_t r = 0; r < s.rows.size(); ++r)
      if (open.proof_pairs[r] == pair && s.rows[r].amount == 0) s.rows[r].incoming = zero_incoming;
  }
  for (const auto& entry : open.unbalanced) {
    for (int64_t a : entry.amounts) {
      if (a != open.total_out && a != open.total_in) {
        problems.push_back({ProblemKind::AmountWithoutBalance, entry.page});
        break;
      }
    }
  }
  s.closing = open.last_balance;
  if (open.last_balance) s.closing_text = std::string(open.last_balance_text);
  return std::move(s);
}

// Checks one balance row of table `t` against the section's last balance: a
// transaction must lead from it to the row's own printed balance in exact
// cents. Answers false when a total left the range of 64-bit cents.
bool walk_row(OpenSection& open, const BalanceRow& row, size_t t, const std::vector<int64_t>& printed_values,
              std::vector<StatementProblem>& problems) {
  bool previous_in_other_table = open.seen_balance_row && open.last_balance_table != t;
  open.seen_balance_row = true;
  open.last_balance_table = t;
  bool ok = true;
  std::optional<int64_t> previous = open.last_balance;
  bool handled = false;
  if (!previous) {
    if (row.amounts.empty()) {
      open.section.opening = row.balance;
      handled = true;
    } else {
      auto candidates = opening_candidates(row, printed_values);
      if (candidates.size() == 1) {
        open.section.opening = candidates[0];
        previous = candidates[0];
      } else {
        problems.push_back({ProblemKind::BeforeAnyBalance, row.page});
        handled = true;
      }
    }
  }
  if (!handled) {
    int64_t prev = *previous;
    if (row.amounts.empty()) {
      if (row.balance == prev) {
        if (!open.section.rows.empty() && previous_in_other_table) {
          std::string& d = open.section.rows.back().description;
          for (size_t i = row.first_line_words; i < row.description_words.size(); ++i) {
            d.push_back(' ');
            d.append(row.description_words[i]);
          }
        }
      } else {
        problems.push_back({ProblemKind::BalanceChangeWithoutAmount, row.page});
      }
    } else {
      bool all_nonzero = true;
      for (const auto& a : row.amounts) all_nonzero = all_nonzero && a.second != 0;
      if (row.balance == prev && all_nonzero) {
        for (const auto& a : row.amounts) {
          if (a.second != open.total_out && a.second != open.total_in) {
            problems.push_back({ProblemKind::AmbiguousAmount, row.page});
            break;
          }
        }
      } else {
        auto matches = matching_amounts(row.amounts, prev, row.balance);
        if (matches.size() == 1) {
          const auto& [index, incoming] = matches[0];
          int64_t a = row.amounts[index].second;
          int64_t& total = incoming ? open.total_in : open.total_out;
          if (!add_cents(total, a, total)) ok = false;
          SectionRow r;
          r.description = join_words(row.description_words);
          r.date = row.date;
          r.amount = a;
          r.balance_after = row.balance;
          r.page = row.page;
          r.incoming = incoming;
          open.section.rows.push_back(std::move(r));
          open.proof_pairs.emplace_back(t, row.amounts[index].first);
        } else if (matches.empty() && row.amounts.size() == 1) {
          problems.push_back({ProblemKind::BalanceMismatch, row.page});
        } else {
          problems.push_back({ProblemKind::AmbiguousAmount, row.page});
        }
      }
    }
  }
  open.last_balance = row.balance;
  open.last_balance_text = row.balance_text;
  return ok;
}

}  // namespace

DateAndWords row_date_and_words(const TableRow& row, size_t date_column, size_t description_column) {
  DateAndWords out;
  for (size_t i = 0; i < row.cells.size(); ++i) {
    const TextCell& c = row.cells[i];
    if (!out.date && c.column == date_column && is_date(c.token.shape)) out.date = c.token.text;
    if (c.column >= description_column) {
      out.words.push_back(c.token.text);
      if (i < row.first_line_cells) ++out.first_line_words;
    }
  }
  return out;
}

bool has_dated_row_with_several_amounts(const StatementTable& table, size_t date_column) {
  for (const auto& row : table.rows) {
    bool dated = false;
    for (const auto& c : row.cells) dated = dated || (c.column == date_column && is_date(c.token.shape));
    if (!dated) continue;
    size_t filled = 0;
    for (const auto& a : row.amounts) filled += a.has_value();
    if (filled >= 2) return true;
  }
  return false;
}

ColumnChoice find_balance_column(const StatementTable& table, bool has_hint, float hint) {
  ColumnChoice choice;
  if (!table.date_column) return choice;
  for (const auto& row : table.rows)
    for (const auto& c : row.cells)
      if (c.column == *table.date_column && !is_date(c.token.shape)) return choice;
  if (!table.description_column || *table.description_column <= *table.date_column) return choice;
  if (table.money_columns.empty()) return choice;

  size_t n = table.money_columns.size();
  std::optional<size_t> balance;
  size_t best_count = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t count = 0;
    std::optional<int64_t> previous;
    for (const auto& row : table.rows) {
      if (!row.amounts[i]) continue;
      int64_t value = row.amounts[i]->cents;
      if (previous && value != *previous) {
        int64_t diff = abs_cents(value - *previous);
        for (size_t j = 0; j < i; ++j)
          if (row.amounts[j] && abs_cents(row.amounts[j]->cents) == diff) {
            ++count;
            break;
          }
      }
      previous = value;
    }
    if (count > 0 && count >= best_count) {
      best_count = count;
      balance = i;
    }
  }
  if (!balance && has_hint) {
    for (size_t i = 0; i < n && !balance; ++i)
      if (within_column(table.money_columns[i], hint)) balance = i;
  }
  if (!balance && n == 1) balance = 0;
  if (!balance && has_dated_row_with_several_amounts(table, *table.date_column)) return choice;
  choice.money_columns = table.money_columns;
  if (balance) {
    choice.kind = ColumnKind::WithBalance;
    choice.balance_column = *balance;
    choice.balance_position = table.money_columns[*balance];
    choice.balance_with_amounts = n >= 2;
  } else {
    choice.kind = ColumnKind::WithoutBalance;
    choice.balance_position = table.money_columns.back();
  }
  return choice;
}

void rows_with_balance(const StatementTable& table, size_t date_column, size_t description_column,
                       size_t balance_column, std::optional<std::string>& carried_date,
                       std::vector<BalanceRow>& balance_rows, std::vector<UnbalancedAmounts>& unbalanced) {
  for (const auto& row : table.rows) {
    if (row.amounts[balance_column]) {
      DateAndWords dw = row_date_and_words(row, date_column, description_column);
      BalanceRow b;
      b.description_words = std::move(dw.words);
      b.first_line_words = dw.first_line_words;
      for (size_t i = 0; i < row.amounts.size(); ++i)
        if (i != balance_column && row.amounts[i]) b.amounts.emplace_back(i, abs_cents(row.amounts[i]->cents));
      b.balance = row.amounts[balance_column]->cents;
      b.balance_text = row.amounts[balance_column]->text;
      if (dw.date) carried_date = std::string(*dw.date);
      b.date = carried_date;
      b.page = row.page;
      balance_rows.push_back(std::move(b));
      continue;
    }
    UnbalancedAmounts u;
    for (const auto& a : row.amounts)
      if (a) u.amounts.push_back(abs_cents(a->cents));
    if (u.amounts.empty()) continue;
    u.page = row.page;
    unbalanced.push_back(std::move(u));
  }
}

std::vector<PlainRow> rows_without_balance(const StatementTable& table, size_t date_column, size_t description_column,
                                           std::optional<std::string>& carried_date) {
  std::vector<PlainRow> out;
  for (const auto& row : table.rows) {
    std::optional<size_t> slot;
    size_t filled = 0;
    for (size_t i = 0; i < row.amounts.size(); ++i)
      if (row.amounts[i]) {
        ++filled;
        slot = i;
      }
    if (filled != 1) continue;
    DateAndWords dw = row_date_and_words(row, date_column, description_column);
    PlainRow p;
    p.description = join_words(dw.words);
    if (dw.date) carried_date = std::string(*dw.date);
    p.date = carried_date;
    p.amount = row.amounts[*slot]->cents;
    p.money_column = *slot;
    p.page = row.page;
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::pair<size_t, bool>> matching_amounts(const std::vector<std::pair<size_t, int64_t>>& amounts,
                                                      int64_t previous, int64_t balance) {
  std::vector<std::pair<size_t, bool>> out;
  for (size_t i = 0; i < amounts.size(); ++i) {
    int64_t a = amounts[i].second, sum = 0;
    // Printed money stays far inside 64 bits, so these cannot overflow; the
    // checks keep that an explicit guarantee rather than an assumption.
    if (add_cents(previous, a, sum) && sum == balance)
      out.emplace_back(i, true);
    else if (sub_cents(previous, a, sum) && sum == balance)
      out.emplace_back(i, false);
  }
  return out;
}

std::vector<int64_t> opening_candidates(const BalanceRow& row, const std::vector<int64_t>& printed_values) {
  std::vector<int64_t> kept;
  for (const auto& [column, a] : row.amounts) {
    int64_t v = 0;
    if (sub_cents(row.balance, a, v) &&
        std::find(printed_values.begin(), printed_values.end(), v) != printed_values.end())
      kept.push_back(v);
    if (add_cents(row.balance, a, v) &&
        std::find(printed_values.begin(), printed_values.end(), v) != printed_values.end())
      kept.push_back(v);
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

namespace {

// The text of every line outside the tables, and the money printed there (a
// summary box's opening balance, say), which settles an ambiguous opening.
void read_lines_outside_tables(const std::vector<TextLine>& lines, const std::vector<StatementTable>& tables,
                               StatementTables& out) {
  std::vector<bool> in_table(lines.size(), false);
  for (const auto& t : tables)
    for (size_t li : t.lines) in_table[li] = true;
  for (size_t li = 0; li < lines.size(); ++li) {
    if (in_table[li]) continue;
    std::string text;
    for (const auto& tok : lines[li].tokens) {
      if (!text.empty()) text.push_back(' ');
      text.append(tok.text);
      if (is_money(tok.shape)) out.printed_values.push_back(money_cents(tok.shape));
    }
    out.other_lines.push_back(std::move(text));
  }
}

// Walks the tables in order: chooses each one's balance column, reads its rows
// and proves the running-balance rows, grouping them into account sections.
// Answers, per table, where its balance column was laid out (none for a
// rejected table), for the look at balances printed outside the tables.
std::vector<std::optional<BalanceColumnNote>> walk_tables(const std::vector<StatementTable>& tables,
                                                          StatementTables& out) {
  std::optional<std::string> carried_date;
  std::optional<float> hint;
  std::optional<OpenSection> open;
  std::vector<std::optional<BalanceColumnNote>> notes(tables.size());
  for (size_t t = 0; t < tables.size(); ++t) {
    const StatementTable& table = tables[t];
    ColumnChoice choice = find_balance_column(table, hint.has_value(), hint.value_or(0));
    TableOutcome outcome;
    if (choice.kind == ColumnKind::Rejected) {
      out.tables.push_back(outcome);
      continue;
    }
    notes[t] = BalanceColumnNote{table.lines, choice.balance_position};
    hint = choice.balance_position;
    outcome.rejected = false;
    outcome.money_columns = table.money_columns.size();
    outcome.balance_with_amounts = choice.balance_with_amounts;
    size_t date_column = *table.date_column, description_column = *table.description_column;
    if (choice.kind == ColumnKind::WithoutBalance) {
      auto plain = rows_without_balance(table, date_column, description_column, carried_date);
      out.plain_rows.insert(out.plain_rows.end(), plain.begin(), plain.end());
      out.tables.push_back(outcome);
      continue;
    }
    std::vector<BalanceRow> balance_rows;
    std::vector<UnbalancedAmounts> unbalanced;
    rows_with_balance(table, date_column, description_column, choice.balance_column, carried_date, balance_rows,
                      unbalanced);
    if (table.money_columns.size() == 1) {
      for (const auto& b : balance_rows)
        out.plain_rows.push_back(PlainRow{join_words(b.description_words), b.date, b.balance, 0, b.page});
    }
    // A table that opens on a bare balance line whose balance is not the one
    // the open section reached starts another account's section.
    if (open) {
      bool stays = balance_rows.empty() || !balance_rows.front().amounts.empty() || !open->last_balance ||
                   balance_rows.front().balance == *open->last_balance;
      if (!stays) {
        out.sections.push_back(close_account_section(*open, out.problems));
        open.reset();
      }
    }
    if (!open) open.emplace();
    open->unbalanced.insert(open->unbalanced.end(), unbalanced.begin(), unbalanced.end());
    for (const auto& row : balance_rows)
      if (!walk_row(*open, row, t, out.printed_values, out.problems)) out.overflow = true;
    out.tables.push_back(outcome);
  }
  if (open) out.sections.push_back(close_account_section(*open, out.problems));
  return notes;
}

// A money figure printed under a balance column but outside the laid-out
// tables, that is none of the balances the walk knows, is a balance the proof
// could not account for: one problem per such line.
void check_balances_outside_tables(const std::vector<TextLine>& lines,
                                   const std::vector<std::optional<BalanceColumnNote>>& notes, StatementTables& out) {
  std::optional<size_t> first_laid, last_laid;
  for (size_t t = 0; t < notes.size(); ++t)
    if (notes[t]) {
      if (!first_laid) first_laid = t;
      last_laid = t;
    }
  if (!first_laid) return;
  std::vector<int64_t> known;
  for (const auto& s : out.sections) {
    if (s.opening) known.push_back(*s.opening);
    if (s.closing) known.push_back(*s.closing);
    for (const auto& r : s.rows) known.push_back(r.balance_after);
  }
  std::sort(known.begin(), known.end());
  std::vector<bool> in_laid(lines.size(), false);
  for (const auto& n : notes)
    if (n)
      for (size_t li : n->lines) in_laid[li] = true;
  size_t start = notes[*first_laid]->lines.front();
  uint32_t last_page = lines[notes[*last_laid]->lines.back()].page;
  for (size_t li = start; li < lines.size(); ++li) {
    uint32_t p = lines[li].page;
    if (p > last_page) break;
    if (in_laid[li]) continue;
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
    if (!ref) continue;
    for (const auto& tok : lines[li].tokens) {
      if (!is_money(tok.shape) || !within_column(tok.right, ref->balance_position)) continue;
      if (std::binary_search(known.begin(), known.end(), money_cents(tok.shape))) continue;
      out.problems.push_back({ProblemKind::BalanceOutsideTable, p});
      break;
    }
  }
}

}  // namespace

StatementTables read_statement_tables(const std::vector<TextItem>& items) {
  StatementTables out;
  std::vector<TextLine> lines = group_text_lines(items);
  std::vector<StatementTable> tables = find_table_blocks(lines);
  read_lines_outside_tables(lines, tables, out);
  const auto notes = walk_tables(tables, out);
  check_balances_outside_tables(lines, notes, out);
  if (out.sections.empty()) out.problems.push_back({ProblemKind::NoTable, std::nullopt});
  return out;
}

}  // namespace quill
