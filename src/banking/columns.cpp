// The column choice; see columns.h.
#include "banking/columns.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "banking/labels.h"
#include "banking/statement.h"
#include "banking/vocabulary.h"

namespace quill {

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

namespace {

int64_t abs_cents(int64_t v) {
  return v < 0 ? -v : v;
}  // money never reaches INT64_MIN

// Whether some columns' sums, each taken as money in or money out, net to
// `diff` either way. A sum that left the range of cents (INT64_MIN) nets to
// nothing; more than three columns are not tried.
bool moves_by_day(const std::vector<int64_t>& sums, int64_t diff) {
  if (sums.size() > 3) return false;
  for (int64_t s : sums)
    if (s == INT64_MIN) return false;
  for (unsigned ways = 0; ways < (1u << sums.size()); ++ways) {
    int64_t net = 0;
    bool ok = true;
    for (size_t j = 0; j < sums.size() && ok; ++j)
      ok = ((ways >> j) & 1u) ? add_cents(net, sums[j], net) : sub_cents(net, sums[j], net);
    if (ok && net != INT64_MIN && abs_cents(net) == diff) return true;
  }
  return false;
}

bool names_a_balance(const std::vector<std::string_view>& words) {
  if (label_line(words, false) == LabelLine::Balance) return true;
  std::string text;
  for (std::string_view w : words) {
    if (!text.empty()) text.push_back(' ');
    text.append(w);
  }
  return carries_forward(text);
}

}  // namespace

BalanceCount count_balance_moves(const StatementTable& table) {
  BalanceCount counted;
  if (!table.date_column) return counted;
  if (!table.description_column || *table.description_column == *table.date_column) return counted;
  // A column that prints something other than dates is no date column, but
  // for a line that names itself a balance, or one carried from page to page
  // ("Übertrag"): that line dates nothing, and what it prints where the
  // dates stand is a note of its own (the balances a page carries,
  // "$915.81/$915.81/$0.00").
  for (const auto& row : table.rows)
    for (const auto& c : row.cells)
      if (c.column == *table.date_column && !is_date(c.token.shape) &&
          !names_a_balance(row_date_and_words(row, *table.date_column, *table.description_column).words))
        return counted;
  if (table.money_columns.empty()) return counted;
  counted.laid_out = true;

  size_t n = table.money_columns.size();
  // A line that states a balance not the account's is no row: told once for
  // each row, not once for each column weighed.
  std::vector<bool> no_row(table.rows.size());
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const DateAndWords printed = row_date_and_words(table.rows[r], *table.date_column, *table.description_column);
    no_row[r] = label_line(printed.words, printed.date.has_value()) == LabelLine::NoRow;
  }
  std::optional<size_t> balance;
  size_t best_count = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t count = 0;
    std::optional<int64_t> previous;
    // The amounts printed further left since column i last showed a value,
    // summed per column: where the balance is printed once per day, it moves
    // by the day's amounts, money out one way and money in the other.
    // And the same amounts with the signs they are printed with: a column
    // of amounts some printed below zero moves the balance by its net.
    std::vector<int64_t> since(i, 0), since_net(i, 0);
    size_t rows_since = 0;
    for (size_t r = 0; r < table.rows.size(); ++r) {
      const TableRow& row = table.rows[r];
      if (no_row[r]) continue;
      for (size_t j = 0; j < i; ++j) {
        if (row.amounts[j] && since[j] != INT64_MIN && !add_cents(since[j], abs_cents(row.amounts[j]->cents), since[j]))
          since[j] = INT64_MIN;
        if (row.amounts[j] && since_net[j] != INT64_MIN &&
            !add_cents(since_net[j], row.amounts[j]->cents, since_net[j]))
          since_net[j] = INT64_MIN;
      }
      ++rows_since;
      if (!row.amounts[i]) continue;
      int64_t value = row.amounts[i]->cents;
      if (previous && value != *previous) {
        int64_t diff = abs_cents(value - *previous);
        bool moved = false, own_amount = false;
        for (size_t j = 0; j < i; ++j) {
          own_amount = own_amount || row.amounts[j].has_value();
          moved = moved || (row.amounts[j] && abs_cents(row.amounts[j]->cents) == diff);
        }
        // A day's balance is printed on the row of its last transaction,
        // beside that row's own amount. A money-in column of a statement
        // without a balance never shares a row with a money-out amount, and
        // two of its figures can differ by the money out between them by
        // chance: a move by the day's amounts counts only on a row that
        // carries an amount of its own, or on a line that names itself a
        // balance ("BALANCE CARRIED FORWARD" closing a day a page cuts).
        const bool named_balance =
            !own_amount && label_line(row_date_and_words(row, *table.date_column, *table.description_column).words,
                                      false) == LabelLine::Balance;
        if (!moved && (own_amount || named_balance) && rows_since > 1)
          moved = moves_by_day(since, diff) || moves_by_day(since_net, diff);
        count += moved;
      }
      previous = value;
      std::fill(since.begin(), since.end(), 0);
      std::fill(since_net.begin(), since_net.end(), 0);
      rows_since = 0;
    }
    if (count > 0 && count >= best_count) {
      best_count = count;
      balance = i;
    }
  }
  counted.moved = balance;
  if (!balance && n > 1) counted.several_dated_amounts = has_dated_row_with_several_amounts(table, *table.date_column);
  return counted;
}

ColumnChoice find_balance_column(const StatementTable& table, const BalanceCount& counted, bool has_hint, float hint) {
  ColumnChoice choice;
  if (!counted.laid_out) return choice;
  const size_t n = table.money_columns.size();
  std::optional<size_t> balance = counted.moved;
  if (!balance && has_hint) {
    for (size_t i = 0; i < n && !balance; ++i)
      if (within_column(table.money_columns[i], hint)) balance = i;
  }
  if (!balance && n == 1) balance = 0;
  if (!balance && counted.several_dated_amounts) return choice;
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

namespace {

// The line of column headings printed just above the table's first line:
// the nearest line above it on its page that holds words and no money.
const TextLine* heading_line(const std::vector<TextLine>& lines, const StatementTable& table) {
  const size_t first = table.lines.front();
  for (size_t back = 1; back <= 3 && back <= first; ++back) {
    const TextLine& line = lines[first - back];
    if (line.page != lines[first].page) break;
    const bool money =
        std::any_of(line.tokens.begin(), line.tokens.end(), [](const Token& t) { return is_money(t.shape); });
    if (money) break;
    if (line.tokens.size() >= 2) return &line;
  }
  return nullptr;
}

// The words of the heading standing over money column `m`, between it and
// the column before: on `heading`, and on the lines of words just above it
// within the heading's reach, where a heading takes two lines ("Debit" over
// "Amount", "Withdra" over "wal (Dr)").
std::string words_over(const std::vector<TextLine>& lines, const StatementTable& table, const TextLine& heading,
                       size_t m) {
  const float from = m == 0 ? table.columns[*table.description_column] + kColumnTolerance : table.money_columns[m - 1];
  const float to = table.money_columns[m] + kColumnTolerance;
  const size_t first = table.lines.front();
  size_t top = static_cast<size_t>(&heading - lines.data());
  // A table of one money column has no columns for a heading to tell apart:
  // only its own heading line is read ("Points amount" under "Amount(in |)").
  while (table.money_columns.size() >= 2 && top > 0 && first - (top - 1) <= 3 && lines[top - 1].page == heading.page &&
         std::all_of(lines[top - 1].tokens.begin(), lines[top - 1].tokens.end(),
                     [](const Token& t) { return is_word(t.shape); }))
    --top;
  // A heading set, as its figures are, from the column's left edge ends
  // past their right one: it is over the column its left edge is in, where
  // no column's right edge claims it.
  const auto by_right = [&](const Token& t, size_t k) {
    const float left =
        k == 0 ? table.columns[*table.description_column] + kColumnTolerance : table.money_columns[k - 1];
    return t.left > left && t.right <= table.money_columns[k] + kColumnTolerance;
  };
  const auto set_left = [&](const Token& t) {
    if (!(t.left > from && t.left < table.money_columns[m])) return false;
    if (m + 1 < table.money_columns.size() && t.right > table.money_columns[m + 1]) return false;
    for (size_t k = 0; k < table.money_columns.size(); ++k)
      if (by_right(t, k)) return false;
    return true;
  };
  std::string words;
  for (size_t li = top; li < first; ++li)
    for (const auto& t : lines[li].tokens)
      if ((t.left > from && t.right <= to) || set_left(t)) words.append(t.text).push_back(' ');
  return words;
}

// The heading's words without the currency its amounts are printed in: a
// three-letter code ending them, and the one word before it that introduces
// it where that word alone would name a way ("Amount in EUR" names none).
std::string without_currency(const std::string& words) {
  std::vector<std::string_view> kept;
  for (size_t at = 0; at < words.size();) {
    const size_t end = std::min(words.find(' ', at), words.size());
    if (end > at) kept.emplace_back(std::string_view(words).substr(at, end - at));
    at = end + 1;
  }
  auto is_code = [](std::string_view w) {
    return w.size() == 3 && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  };
  if (kept.empty() || !is_code(kept.back())) return words;
  kept.pop_back();
  if (kept.size() >= 2 && (is_word_for(kept.back(), Term::MoneyIn) || is_word_for(kept.back(), Term::MoneyOut)))
    kept.pop_back();
  std::string out;
  for (std::string_view w : kept) out.append(w).push_back(' ');
  return out;
}

bool has_heading(const StatementTable& table) {
  return !table.lines.empty() && table.description_column && *table.description_column < table.columns.size();
}

}  // namespace

std::vector<std::string> column_heading_words(const std::vector<TextLine>& lines, const StatementTable& table) {
  std::vector<std::string> out(table.money_columns.size());
  if (!has_heading(table)) return out;
  if (const TextLine* heading = heading_line(lines, table))
    for (size_t m = 0; m < table.money_columns.size(); ++m) out[m] = words_over(lines, table, *heading, m);
  return out;
}

std::vector<ColumnHead> column_heads(const std::vector<TextLine>& lines, const StatementTable& table) {
  std::vector<ColumnHead> out(table.money_columns.size(), ColumnHead::Unknown);
  if (!has_heading(table)) return out;
  const size_t first = table.lines.front();
  const TextLine* heading = heading_line(lines, table);
  // A table of one money column under a section's own title ("Deposits
  // and additions", "Checks paid") has its direction from the title: its
  // amounts are printed bare, each section listing one way.
  if (table.money_columns.size() == 1) {
    const size_t top = heading ? static_cast<size_t>(heading - lines.data()) : first;
    for (size_t back = 1; back <= 3 && back <= top; ++back) {
      const TextLine& line = lines[top - back];
      if (line.page != lines[first].page) break;
      const bool words_only =
          std::all_of(line.tokens.begin(), line.tokens.end(), [](const Token& t) { return is_word(t.shape); });
      if (!words_only) break;
      std::string words;
      for (const auto& t : line.tokens) words.append(t.text).push_back(' ');
      // Only a title made of nothing but the words for money going one way
      // names its way; "Your credit card statement" names none.
      const ColumnHead way = way_named(words);
      if (way != ColumnHead::Unknown) {
        out[0] = way;
        break;
      }
    }
  }
  if (!heading) return out;
  for (size_t m = 0; m < table.money_columns.size(); ++m) {
    const TermSet terms = terms_in(without_currency(words_over(lines, table, *heading, m)));
    const bool outgoing = terms.test(static_cast<size_t>(Term::MoneyOut));
    const bool incoming = terms.test(static_cast<size_t>(Term::MoneyIn));
    if (outgoing != incoming) out[m] = outgoing ? ColumnHead::Out : ColumnHead::In;
  }
  return out;
}

}  // namespace quill
