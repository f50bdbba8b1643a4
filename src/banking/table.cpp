// Rows and the running-balance proof; see table.h.
#include "banking/table.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "banking/unicode_text.h"

namespace quill {
namespace {

int64_t abs_cents(int64_t v) {
  return v < 0 ? -v : v;
}  // money never reaches INT64_MIN

struct BalanceColumnNote {
  std::vector<size_t> lines;
  float balance_position;
  bool running = false;  // a balance column beside amounts
};

// One row of a day's run: a transaction printed without a balance, or the
// row that closes the run, with the money column its amount stood in.
struct DailyRow {
  std::string description;
  std::optional<std::string> date;
  int64_t amount = 0;  // absolute cents
  float column = 0;    // the money column's position
  uint32_t page = 0;
};

// A run of rows without a balance, closed by the row (or bare balance line)
// whose printed balance ends the day: from the balance before the run to that
// one. The rows the walk proved on their own stay in the section's rows; a run
// comes after the first `proven_before` of them.
struct DailyRun {
  int64_t before = 0;
  int64_t after = 0;
  std::vector<DailyRow> rows;
  size_t proven_before = 0;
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
  std::vector<std::pair<size_t, size_t>> proof_pairs;                      // per proven row: (table, money column)
  std::vector<std::pair<Mismatch, std::pair<size_t, size_t>>> mismatches;  // with their (table, money column)
  int64_t total_out = 0;
  int64_t total_in = 0;
  // The day-by-day check, kept beside the walk: its closed runs, the rows
  // since the last printed balance, the proven rows that closed a run (not
  // rows on their own), the proven rows whose day carries another date than
  // the walk's, the date carried over every row, whether the last step was a
  // run, and whether some row has already ruled the check out.
  std::vector<DailyRun> daily_runs;
  std::vector<DailyRow> daily_run;
  std::vector<size_t> daily_closers;
  std::vector<std::pair<size_t, std::optional<std::string>>> daily_dates;
  // Proven rows the walk lengthened with the words of a repeated balance
  // line that belong to a day's run: (row, its description's length before).
  std::vector<std::pair<size_t, size_t>> daily_cuts;
  std::optional<std::string> daily_date;
  bool daily_last_run = false;
  bool daily_broken = false;
};

std::string join_words(const std::vector<std::string_view>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out.push_back(' ');
    out.append(words[i]);
  }
  return out;
}

// The section's rows checked day by day, when every run of rows without a
// balance closes on the next printed balance. A column's direction is the one
// its rows proven on their own show; a column that only runs use is tried
// both ways, and exactly one way of all such columns must close every run.
std::optional<std::vector<SectionRow>> check_daily(const OpenSection& open, const std::vector<StatementTable>& tables) {
  if (open.daily_broken || open.daily_runs.empty()) return std::nullopt;
  const std::vector<SectionRow>& proven = open.section.rows;
  auto on_its_own = [&](size_t r) {
    return std::find(open.daily_closers.begin(), open.daily_closers.end(), r) == open.daily_closers.end();
  };

  struct KnownColumn {
    float x;
    bool incoming;
  };
  std::vector<KnownColumn> known;
  for (size_t r = 0; r < proven.size(); ++r) {
    if (proven[r].amount == 0 || !on_its_own(r)) continue;
    const auto& [table, column] = open.proof_pairs[r];
    const float x = tables[table].money_columns[column];
    auto it = std::find_if(known.begin(), known.end(), [&](const KnownColumn& k) { return within_column(k.x, x); });
    if (it == known.end())
      known.push_back({x, proven[r].incoming});
    else if (it->incoming != proven[r].incoming)
      return std::nullopt;
  }
  auto is_known = [&](float x) {
    return std::any_of(known.begin(), known.end(), [&](const KnownColumn& k) { return within_column(k.x, x); });
  };
  std::vector<float> tried;  // columns only runs use
  for (const auto& run : open.daily_runs)
    for (const auto& row : run.rows)
      if (!is_known(row.column) &&
          std::none_of(tried.begin(), tried.end(), [&](float x) { return within_column(x, row.column); }))
        tried.push_back(row.column);
  // Statements print at most a money-out and a money-in column beside the
  // balance; more than three untried columns is not such a table.
  if (tried.size() > 3) return std::nullopt;
  auto incoming = [&](const DailyRow& row, unsigned ways) {
    for (const auto& k : known)
      if (within_column(k.x, row.column)) return k.incoming;
    for (size_t i = 0; i < tried.size(); ++i)
      if (within_column(tried[i], row.column)) return ((ways >> i) & 1u) != 0;
    return false;
  };
  auto closes = [&](const DailyRun& run, unsigned ways) {
    int64_t running = run.before;
    for (const auto& row : run.rows) {
      bool ok = incoming(row, ways) ? add_cents(running, row.amount, running) : sub_cents(running, row.amount, running);
      if (!ok) return false;
    }
    return running == run.after;
  };
  std::optional<unsigned> chosen;
  for (unsigned ways = 0; ways < (1u << tried.size()); ++ways) {
    bool all = std::all_of(open.daily_runs.begin(), open.daily_runs.end(),
                           [&](const DailyRun& run) { return closes(run, ways); });
    if (!all) continue;
    if (chosen) return std::nullopt;  // two readings close every run: which way each went is not told
    chosen = ways;
  }
  if (!chosen) return std::nullopt;

  // The rows in statement order: the rows proven on their own, each run in
  // its place among them.
  std::vector<SectionRow> rows;
  int64_t total_in = 0, total_out = 0;
  auto count = [&](const SectionRow& row) {
    int64_t& total = row.incoming ? total_in : total_out;
    return add_cents(total, row.amount, total);
  };
  size_t next = 0, next_date = 0;
  auto take_proven_before = [&](size_t end) {
    for (; next < end; ++next) {
      if (!on_its_own(next)) continue;
      SectionRow row = proven[next];
      while (next_date < open.daily_dates.size() && open.daily_dates[next_date].first < next) ++next_date;
      if (next_date < open.daily_dates.size() && open.daily_dates[next_date].first == next)
        row.date = open.daily_dates[next_date].second;
      for (const auto& [cut, length] : open.daily_cuts)
        if (cut == next) row.description.resize(length);
      if (!count(row)) return false;
      rows.push_back(std::move(row));
    }
    return true;
  };
  for (const auto& run : open.daily_runs) {
    if (!take_proven_before(run.proven_before)) return std::nullopt;
    int64_t running = run.before;
    for (const auto& r : run.rows) {
      const bool in = incoming(r, *chosen);
      if (!(in ? add_cents(running, r.amount, running) : sub_cents(running, r.amount, running))) return std::nullopt;
      SectionRow row{r.description, r.date, r.amount, running, r.page, in};
      if (!count(row)) return std::nullopt;
      rows.push_back(std::move(row));
    }
  }
  if (!take_proven_before(proven.size())) return std::nullopt;
  // Rows after the last printed balance pass only as the month's totals.
  for (const auto& row : open.daily_run)
    if (row.amount != total_out && row.amount != total_in) return std::nullopt;
  return rows;
}

AccountSection close_account_section(OpenSection& open, const std::vector<StatementTable>& tables,
                                     std::vector<StatementProblem>& problems, std::vector<Mismatch>& mismatches) {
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
    if (mixed || !(any_in || any_out)) continue;
    for (auto& [m, at] : open.mismatches)
      if (at == pair) m.incoming = any_in;
  }
  for (auto& entry : open.mismatches) mismatches.push_back(std::move(entry.first));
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
  s.daily = check_daily(open, tables);
  return std::move(s);
}

// A row printed without a balance joins the day's run; the check needs a
// balance before it and one amount on it.
void daily_take_unbalanced(OpenSection& open, const UnbalancedAmounts& row, const StatementTable& table) {
  if (row.date) open.daily_date = row.date;
  if (!open.last_balance || row.amounts.size() != 1) {
    open.daily_broken = true;
    return;
  }
  open.daily_run.push_back(
      DailyRow{row.description, open.daily_date, row.amounts[0], table.money_columns[row.columns[0]], row.page});
}

// What the walk knew before it took one balance row.
struct BeforeRow {
  std::optional<int64_t> balance;
  bool other_table = false;
  size_t problems = 0;
  size_t rows = 0;
  size_t last_description = 0;  // the length of the last proven row's description
};

// A balance row in the day-by-day check: it closes the run before it, or,
// with no run, it must pass the walk on its own.
void daily_take_balance_row(OpenSection& open, const BalanceRow& row, const StatementTable& table,
                            const BeforeRow& before, size_t problems_now) {
  if (row.own_date) open.daily_date = row.date;
  if (open.daily_broken) return;
  const bool proven = open.section.rows.size() > before.rows;
  if (!open.daily_run.empty()) {
    if (!before.balance) {
      open.daily_broken = true;
      return;
    }
    DailyRun run;
    run.before = *before.balance;
    run.after = row.balance;
    run.rows = std::move(open.daily_run);
    run.proven_before = before.rows;
    open.daily_run.clear();
    for (const auto& [column, amount] : row.amounts)
      run.rows.push_back(
          DailyRow{join_words(row.description_words), open.daily_date, amount, table.money_columns[column], row.page});
    // The walk may have taken the closing row for one proven on its own.
    if (proven) open.daily_closers.push_back(before.rows);
    open.daily_runs.push_back(std::move(run));
    open.daily_last_run = true;
    return;
  }
  if (problems_now > before.problems) {
    open.daily_broken = true;
    return;
  }
  if (proven) {
    if (open.section.rows.back().date != open.daily_date)
      open.daily_dates.emplace_back(open.section.rows.size() - 1, open.daily_date);
    open.daily_last_run = false;
    return;
  }
  // A balance line repeated at the top of the next table carries the rest of
  // the day's last description, as the walk reads it (the walk itself adds it
  // to a row it proved).
  if (row.amounts.empty() && before.balance && row.balance == *before.balance && before.other_table &&
      open.daily_last_run) {
    if (!open.section.rows.empty() && open.section.rows.back().description.size() != before.last_description)
      open.daily_cuts.emplace_back(open.section.rows.size() - 1, before.last_description);
    std::string& d = open.daily_runs.back().rows.back().description;
    for (size_t i = row.first_line_words; i < row.description_words.size(); ++i) {
      d.push_back(' ');
      d.append(row.description_words[i]);
    }
  }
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
          Mismatch m;
          m.page = row.page;
          m.description = join_words(row.description_words);
          m.date = row.date;
          m.previous = prev;
          m.amount = row.amounts[0].second;
          m.printed = row.balance;
          open.mismatches.push_back({std::move(m), {t, row.amounts[0].first}});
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

namespace {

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

}  // namespace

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
    // The amounts printed further left since column i last showed a value,
    // summed per column: where the balance is printed once per day, it moves
    // by the day's amounts, money out one way and money in the other.
    std::vector<int64_t> since(i, 0);
    size_t rows_since = 0;
    for (const auto& row : table.rows) {
      for (size_t j = 0; j < i; ++j)
        if (row.amounts[j] && since[j] != INT64_MIN && !add_cents(since[j], abs_cents(row.amounts[j]->cents), since[j]))
          since[j] = INT64_MIN;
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
        // carries an amount of its own.
        if (!moved && own_amount && rows_since > 1) moved = moves_by_day(since, diff);
        count += moved;
      }
      previous = value;
      std::fill(since.begin(), since.end(), 0);
      rows_since = 0;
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
      b.own_date = dw.date.has_value();
      b.page = row.page;
      balance_rows.push_back(std::move(b));
      continue;
    }
    UnbalancedAmounts u;
    for (size_t i = 0; i < row.amounts.size(); ++i)
      if (row.amounts[i]) {
        u.amounts.push_back(abs_cents(row.amounts[i]->cents));
        u.columns.push_back(i);
      }
    if (u.amounts.empty()) continue;
    u.page = row.page;
    DateAndWords dw = row_date_and_words(row, date_column, description_column);
    u.description = join_words(dw.words);
    if (dw.date) u.date = std::string(*dw.date);
    u.next_balance_row = balance_rows.size();
    unbalanced.push_back(std::move(u));
  }
}

std::vector<PlainRow> rows_without_balance(const StatementTable& table, size_t date_column, size_t description_column,
                                           std::optional<std::string>& carried_date, size_t& unread) {
  std::vector<PlainRow> out;
  for (const auto& row : table.rows) {
    std::optional<size_t> slot;
    size_t filled = 0;
    for (size_t i = 0; i < row.amounts.size(); ++i)
      if (row.amounts[i]) {
        ++filled;
        slot = i;
      }
    DateAndWords dw = row_date_and_words(row, date_column, description_column);
    if (filled != 1) {
      if (dw.date) ++unread;
      continue;
    }
    PlainRow p;
    p.description = join_words(dw.words);
    if (dw.date) carried_date = std::string(*dw.date);
    p.date = carried_date;
    p.amount = row.amounts[*slot]->cents;
    p.money_column = *slot;
    p.marked = has_credit_or_debit_marker(row.amounts[*slot]->text);
    p.credit_mark = p.marked && row.amounts[*slot]->cents > 0;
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

FigureLabel figure_label(std::string_view text) {
  // The words alone, lower-cased, each between single spaces, so that a name
  // is found only as whole words ("ending" is not in "spending").
  std::string words = " ";
  const std::string lower = lower_case(text);
  bool letters = false;
  for (size_t i = 0; i < lower.size();) {
    const Decoded d = decode_utf8(lower, i);
    if (is_alphabetic(d.cp) || is_numeric(d.cp) || d.cp == '/') {
      words.append(lower, i, d.len);
      letters = letters || is_alphabetic(d.cp);
    } else if (words.back() != ' ') {
      words.push_back(' ');
    }
    i += d.len;
  }
  if (words.back() != ' ') words.push_back(' ');
  auto says = [&](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](const char* n) { return words.find(" " + std::string(n) + " ") != std::string::npos; });
  };
  const bool opening = says({"previous balance", "previous statement balance", "opening", "beginning",
                             "brought forward", "b/f", "balance forward"});
  const bool closing = says({"new balance", "closing", "ending", "carried forward", "c/f"});
  if (opening != closing) return opening ? FigureLabel::Opening : FigureLabel::Closing;
  if (opening || says({"balance"})) return FigureLabel::Balance;
  return letters ? FigureLabel::Other : FigureLabel::None;
}

bool carries_forward(std::string_view text) {
  const std::string lower = lower_case(text);
  for (const char* w : {"forward", "b/f", "c/f"})
    if (lower.find(w) != std::string::npos) return true;
  return false;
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
    std::string text, label;
    for (const auto& tok : lines[li].tokens) {
      if (!text.empty()) text.push_back(' ');
      text.append(tok.text);
      if (is_money(tok.shape)) {
        out.printed_values.push_back(money_cents(tok.shape));
        out.printed_labels.push_back(figure_label(label));
        out.printed_forward.push_back(carries_forward(label));
        label.clear();
      } else {
        label.append(tok.text).push_back(' ');
      }
    }
    out.other_lines.push_back(std::move(text));
  }
}

// A marker tells a row apart only where the table's other amounts carry
// none: in a table whose amounts are all marked, or none are, no row is.
void keep_marks_of_mixed_table(std::vector<PlainRow>& rows) {
  size_t marked = 0;
  for (const auto& r : rows) marked += r.marked;
  if (marked == rows.size())
    for (auto& r : rows) r.marked = r.credit_mark = false;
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
    notes[t] = BalanceColumnNote{table.lines, choice.balance_position, choice.balance_with_amounts};
    // Only a table that has a balance column hands it on: the rightmost
    // column of a table without one is no balance, and taken as the next
    // page's balance it would make that page's money in or out a balance.
    if (choice.kind == ColumnKind::WithBalance) hint = choice.balance_position;
    outcome.rejected = false;
    outcome.money_columns = table.money_columns.size();
    outcome.balance_with_amounts = choice.balance_with_amounts;
    size_t date_column = *table.date_column, description_column = *table.description_column;
    if (choice.kind == ColumnKind::WithoutBalance) {
      auto plain = rows_without_balance(table, date_column, description_column, carried_date, out.unread_plain_rows);
      keep_marks_of_mixed_table(plain);
      out.plain_rows.insert(out.plain_rows.end(), plain.begin(), plain.end());
      out.tables.push_back(outcome);
      continue;
    }
    std::vector<BalanceRow> balance_rows;
    std::vector<UnbalancedAmounts> unbalanced;
    rows_with_balance(table, date_column, description_column, choice.balance_column, carried_date, balance_rows,
                      unbalanced);
    if (table.money_columns.size() == 1) {
      std::vector<PlainRow> plain;
      plain.reserve(balance_rows.size());
      for (const auto& b : balance_rows)
        plain.push_back(PlainRow{join_words(b.description_words), b.date, b.balance, 0, b.page,
                                 has_credit_or_debit_marker(b.balance_text),
                                 has_credit_or_debit_marker(b.balance_text) && b.balance > 0});
      keep_marks_of_mixed_table(plain);
      out.plain_rows.insert(out.plain_rows.end(), plain.begin(), plain.end());
    }
    // A table that opens on a bare balance line whose balance is not the one
    // the open section reached starts another account's section.
    if (open) {
      bool stays = balance_rows.empty() || !balance_rows.front().amounts.empty() || !open->last_balance ||
                   balance_rows.front().balance == *open->last_balance;
      if (!stays) {
        out.sections.push_back(close_account_section(*open, tables, out.problems, out.mismatches));
        open.reset();
      }
    }
    if (!open) open.emplace();
    open->unbalanced.insert(open->unbalanced.end(), unbalanced.begin(), unbalanced.end());
    // The rows without a balance go to the day-by-day check in their place
    // among the balance rows.
    size_t next_unbalanced = 0;
    auto take_unbalanced_before = [&](size_t balance_row) {
      for (; next_unbalanced < unbalanced.size() && unbalanced[next_unbalanced].next_balance_row <= balance_row;
           ++next_unbalanced)
        daily_take_unbalanced(*open, unbalanced[next_unbalanced], table);
    };
    for (size_t i = 0; i < balance_rows.size(); ++i) {
      take_unbalanced_before(i);
      const BalanceRow& row = balance_rows[i];
      const BeforeRow before{open->last_balance, open->seen_balance_row && open->last_balance_table != t,
                             out.problems.size(), open->section.rows.size(),
                             open->section.rows.empty() ? 0 : open->section.rows.back().description.size()};
      if (!walk_row(*open, row, t, out.printed_values, out.problems)) out.overflow = true;
      daily_take_balance_row(*open, row, table, before, out.problems.size());
    }
    take_unbalanced_before(balance_rows.size());
    out.tables.push_back(outcome);
  }
  if (open) out.sections.push_back(close_account_section(*open, tables, out.problems, out.mismatches));
  return notes;
}

// A money figure printed under a balance column but outside the laid-out
// tables, that is none of the balances the walk knows, is a balance the proof
// could not account for: one problem per such line.
void check_balances_outside_tables(const std::vector<TextLine>& lines, const std::vector<StatementTable>& tables,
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
  check_balances_outside_tables(lines, tables, notes, out);
  if (out.sections.empty()) out.problems.push_back({ProblemKind::NoTable, std::nullopt});
  return out;
}

}  // namespace quill
