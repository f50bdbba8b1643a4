// The day-by-day check; see daily.h.
#include "banking/daily.h"

#include <algorithm>
#include <array>

#include "banking/vocabulary.h"

namespace quill {
namespace {

// A balance not the account's printed among a day's rows, against what the
// rows before it lead to from the balance before the day.
Mismatch aside_not_reached(const AsideBalance& aside, int64_t previous, int64_t reached) {
  Mismatch m;
  m.page = aside.page;
  m.description = aside.description;
  m.date = aside.date;
  m.previous = previous;
  m.printed = aside.figure;
  m.day = reached;
  m.aside = true;
  return m;
}

}  // namespace

void DayCheck::take_unbalanced(const UnbalancedAmounts& row, const StatementTable& table, bool balance_before) {
  date_ = row.carried_date;
  // A run needs a balance before it and one amount on each of its rows.
  if (!balance_before || row.amounts.size() != 1) {
    broken_ = true;
    return;
  }
  run_.push_back(DailyRow{row.description, date_, row.amounts[0], table.money_columns[row.columns[0]], row.page,
                          !row.below_zero.empty() && row.below_zero[0], marked(row.description)});
}

bool DayCheck::marked(std::string_view description) {
  const size_t space = description.find(' ');
  if (space != 1) return false;
  const std::string_view mark = description.substr(0, 1);
  return is_word_for(mark, Term::CreditMarker) || is_word_for(mark, Term::DebitMarker);
}

void DayCheck::take_aside(const AsideBalance& aside) {
  asides_.push_back(Aside{aside, run_.size()});
}

void DayCheck::take_balance_row(const BalanceRow& row, const StatementTable& table, const WalkedRow& walked) {
  date_ = row.date;
  if (broken_) return;
  if (run_.empty()) {
    // No row moved the balance since the one before: that is what was
    // available too.
    for (const Aside& a : asides_)
      if (!unreached_ && walked.previous != a.printed.figure) {
        const int64_t previous = walked.previous.value_or(0);
        unreached_ = aside_not_reached(a.printed, previous, previous);
      }
    asides_.clear();
  }
  if (!run_.empty()) {
    // The row closes the run before it, whatever the walk made of it.
    if (!walked.previous) {
      broken_ = true;
      return;
    }
    DailyRun run;
    run.before = *walked.previous;
    run.after = row.balance;
    run.rows = std::move(run_);
    run.proven_before = walked.proven_before;
    run.asides = std::move(asides_);
    asides_.clear();
    run_.clear();
    for (const auto& [column, amount] : row.amounts)
      run.rows.push_back(
          DailyRow{join_words(row.description_words), date_, amount, table.money_columns[column], row.page});
    if (walked.check == RowCheck::Proven) closers_.push_back(walked.proven_before);
    runs_.push_back(std::move(run));
    last_was_run_ = true;
    return;
  }
  // With no run before it, the row must pass the walk on its own.
  if (walked.check == RowCheck::Problem) {
    broken_ = true;
    return;
  }
  if (walked.check == RowCheck::Proven) {
    if (row.date != date_) dates_.emplace_back(walked.proven_before, date_);
    last_was_run_ = false;
    return;
  }
  // A balance line repeated at the top of the next table carries the rest of
  // the description of the day's last row, which is the run's when a run
  // came last.
  if (walked.check == RowCheck::Repeated && walked.previous_in_other_table && last_was_run_) {
    runs_.back().rows.back().description += continued_words(row);
    if (walked.proven_before > 0) claimed_.push_back(walked.proven_before - 1);
  }
}

std::optional<DayCheck::Columns> DayCheck::columns(const std::vector<SectionRow>& proven,
                                                   const std::vector<std::pair<size_t, size_t>>& proof_pairs,
                                                   const std::vector<StatementTable>& tables) const {
  if (broken_ || runs_.empty()) return std::nullopt;
  Columns c;
  for (size_t r = 0; r < proven.size(); ++r) {
    if (proven[r].amount == 0 || !on_its_own(r)) continue;
    const auto& [table, column] = proof_pairs[r];
    const float x = tables[table].money_columns[column];
    auto it = std::find_if(c.known.begin(), c.known.end(), [&](const KnownColumn& k) { return within_column(k.x, x); });
    if (it == c.known.end())
      c.known.push_back({x, proven[r].incoming});
    else if (it->incoming != proven[r].incoming)
      return std::nullopt;
  }
  auto is_known = [&](float x) {
    return std::any_of(c.known.begin(), c.known.end(), [&](const KnownColumn& k) { return within_column(k.x, x); });
  };
  for (const auto& run : runs_)
    for (const auto& row : run.rows)
      if (!is_known(row.column) &&
          std::none_of(c.tried.begin(), c.tried.end(), [&](float x) { return within_column(x, row.column); }))
        c.tried.push_back(row.column);
  std::vector<float> bare, below;
  for (const auto& run : runs_)
    for (const auto& row : run.rows) (row.below_zero ? below : bare).push_back(row.column);
  for (float x : below)
    if (std::any_of(bare.begin(), bare.end(), [&](float b) { return within_column(b, x); }) &&
        std::none_of(c.signed_columns.begin(), c.signed_columns.end(), [&](float s) { return within_column(s, x); }))
      c.signed_columns.push_back(x);
  // Statements print at most a money-out and a money-in column beside the
  // balance; more than three untried columns is not such a table.
  if (c.tried.size() > 3) return std::nullopt;
  return c;
}

bool DayCheck::on_its_own(size_t r) const {
  return std::find(closers_.begin(), closers_.end(), r) == closers_.end();
}

bool DayCheck::Columns::incoming(const DailyRow& row, unsigned ways) const {
  // In a column of bare amounts and amounts below zero, those below zero
  // went the other way from the bare ones; a column printed all below zero
  // says its way by its minus as another says it by its heading.
  const bool against = row.below_zero && std::any_of(signed_columns.begin(), signed_columns.end(),
                                                     [&](float x) { return within_column(x, row.column); });
  for (const auto& k : known)
    if (within_column(k.x, row.column)) return k.incoming != against;
  for (size_t i = 0; i < tried.size(); ++i)
    if (within_column(tried[i], row.column)) return (((ways >> i) & 1u) != 0) != against;
  return false;
}

std::optional<int64_t> DayCheck::Columns::reached(const DailyRun& run, unsigned ways) const {
  int64_t running = run.before;
  for (const auto& row : run.rows) {
    bool ok = incoming(row, ways) ? add_cents(running, row.amount, running) : sub_cents(running, row.amount, running);
    if (!ok) return std::nullopt;
  }
  return running;
}

DayCheck::ColumnReadings DayCheck::read_columns(const Columns& c, bool open_days) const {
  ColumnReadings out;
  size_t closing = 0;
  // A reading that leaves a day open closes not every run; one that leaves
  // three open is not one day's failing.
  const size_t most_open = open_days ? 3 : 1;
  for (unsigned ways = 0; ways < (1u << c.tried.size()); ++ways) {
    // The days this reading leaves open, with the balance their rows reach.
    std::array<std::pair<size_t, int64_t>, 3> open;
    size_t opened = 0;
    bool fits = true;
    for (size_t i = 0; i < runs_.size() && fits && opened < most_open; ++i) {
      const std::optional<int64_t> at = c.reached(runs_[i], ways);
      if (!at)
        fits = false;
      else if (*at != runs_[i].after)
        open[opened++] = {i, *at};
    }
    if (!fits) continue;
    if (opened == 0) {
      out.closing = ways;
      // Two readings close every run: which way each went is not told.
      if (++closing == 2 && !open_days) break;
      continue;
    }
    if (!open_days || opened > 2) continue;
    // Two days in a row open where the first day's printed balance alone is
    // wrong: from the balance before the first, both days' rows reach the
    // second's printed balance.
    if (opened == 2) {
      const size_t k = open[0].first;
      if (open[1].first != k + 1) continue;
      DailyRun both = runs_[k + 1];
      both.before = open[0].second;
      if (c.reached(both, ways) != runs_[k + 1].after) continue;
    }
    ++out.one_day_open;
    out.open_day = open[0];
  }
  if (closing != 1) out.closing.reset();
  return out;
}

std::optional<Mismatch> DayCheck::unreached_aside(const Columns& c, unsigned ways) const {
  if (unreached_) return unreached_;
  for (const auto& run : runs_) {
    // The balance before the day's rows and after each of them, leaving out
    // what the marked rows moved: what is available.
    std::vector<int64_t> available{run.before};
    for (const auto& row : run.rows) {
      int64_t next = available.back();
      const bool in = c.incoming(row, ways);
      if (!row.marked && !(in ? add_cents(next, row.amount, next) : sub_cents(next, row.amount, next))) break;
      available.push_back(next);
    }
    for (const Aside& a : run.asides) {
      if (a.at < available.size() && available[a.at] == a.printed.figure) continue;
      return aside_not_reached(a.printed, run.before, a.at < available.size() ? available[a.at] : run.after);
    }
  }
  return std::nullopt;
}

std::optional<Mismatch> DayCheck::failed_day(const std::vector<SectionRow>& proven,
                                             const std::vector<std::pair<size_t, size_t>>& proof_pairs,
                                             const std::vector<StatementTable>& tables) const {
  const auto c = columns(proven, proof_pairs, tables);
  if (!c) return std::nullopt;
  // One day open only where every row was closed by a printed balance, and
  // there are days enough that one reading closing all of them but one is
  // no chance.
  const ColumnReadings readings = read_columns(*c, run_.empty() && runs_.size() >= 3);
  if (readings.closing) return unreached_aside(*c, *readings.closing);
  if (readings.one_day_open != 1 || !readings.open_day) return std::nullopt;
  const auto& [day, reached] = *readings.open_day;
  const DailyRun& run = runs_[day];
  Mismatch m;
  m.page = run.rows.back().page;
  m.description = run.rows.back().description;
  m.date = run.rows.back().date;
  m.previous = run.before;
  m.printed = run.after;
  m.day = reached;
  return m;
}

std::optional<std::vector<SectionRow>> DayCheck::rows(const std::vector<SectionRow>& proven,
                                                      const std::vector<std::pair<size_t, size_t>>& proof_pairs,
                                                      const std::vector<Continuation>& continuations,
                                                      const std::vector<StatementTable>& tables) const {
  const auto c = columns(proven, proof_pairs, tables);
  if (!c) return std::nullopt;
  const std::optional<unsigned> chosen = read_columns(*c, false).closing;
  if (!chosen || unreached_aside(*c, *chosen)) return std::nullopt;
  auto incoming = [&](const DailyRow& row, unsigned ways) { return c->incoming(row, ways); };
  auto on_its_own = [&](size_t r) { return this->on_its_own(r); };

  // The rows in statement order: the rows proven on their own, each run in
  // its place among them.
  std::vector<SectionRow> rows;
  Totals totals;
  size_t next = 0, next_date = 0;
  auto take_proven_before = [&](size_t end) {
    for (; next < end; ++next) {
      if (!on_its_own(next)) continue;
      SectionRow row = proven[next];
      while (next_date < dates_.size() && dates_[next_date].first < next) ++next_date;
      if (next_date < dates_.size() && dates_[next_date].first == next) row.date = dates_[next_date].second;
      if (std::find(claimed_.begin(), claimed_.end(), next) == claimed_.end())
        for (const auto& [at, words] : continuations)
          if (at == next) row.description += words;
      if (!totals.add(row.amount, row.incoming)) return false;
      rows.push_back(std::move(row));
    }
    return true;
  };
  for (const auto& run : runs_) {
    if (!take_proven_before(run.proven_before)) return std::nullopt;
    int64_t running = run.before;
    for (const auto& r : run.rows) {
      const bool in = incoming(r, *chosen);
      if (!(in ? add_cents(running, r.amount, running) : sub_cents(running, r.amount, running))) return std::nullopt;
      if (!totals.add(r.amount, in)) return std::nullopt;
      rows.push_back(SectionRow{r.description, r.date, r.amount, running, r.page, in});
    }
  }
  if (!take_proven_before(proven.size())) return std::nullopt;
  // Rows after the last printed balance pass only as the month's totals.
  for (const auto& row : run_)
    if (!totals.is_total(row.amount)) return std::nullopt;
  return rows;
}

}  // namespace quill
