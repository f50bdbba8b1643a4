// The day-by-day check of one account section: where a statement prints its
// balance once per day, the rows printed without a balance make runs, each
// closed by the next printed balance, and each run must lead from the balance
// before it to that one. The walk (table.h) hands the check every row in
// statement order together with what it decided of it; the check keeps its
// own runs and never looks at the walk's counters or changes its rows.
//
// What it decides: whether every run closes, and which way each money column
// went (a column the rows proven on their own show keeps their direction; a
// column only runs use is tried both ways, and exactly one way of all such
// columns must close every run); whether each balance a day prints that is
// not the account's (what is available) is what the day's rows before it
// lead to, the marked ones (credits still clearing) left out; the rows in
// statement order with the dates carried over every row.
// What it never decides: the verdict (verdict.h takes its rows only where
// every other condition of a day-by-day statement holds), or whether a row
// passed the walk's own check.
//
// Thread safety: a value owned by one walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "banking/grid.h"
#include "banking/table.h"

namespace quill {

// What the walk decided of one row of a running-balance table.
enum class RowCheck {
  Opening,   // a bare balance line before any balance: the section's opening
  Proven,    // one amount leads from the balance before it to its own
  Repeated,  // a bare balance line that repeats the balance before it
  Totals,    // the balance unchanged beside the month's totals
  Untaken,   // the balance unchanged beside one amount: not taken, where the totals say so
  Problem,   // it failed, and the walk recorded why
};

struct WalkedRow {
  RowCheck check = RowCheck::Problem;
  std::optional<int64_t> previous;       // the section's balance before the row
  bool previous_in_other_table = false;  // that balance was printed in another table
  size_t proven_before = 0;              // the section's proven rows before this one
};

// Words of a repeated balance line at the top of a table that carry on the
// description of the row before it: (that proven row, " word word").
using Continuation = std::pair<size_t, std::string>;

class DayCheck {
 public:
  // A row printed without a balance; `balance_before` says whether the
  // section had reached one.
  void take_unbalanced(const UnbalancedAmounts& row, const StatementTable& table, bool balance_before);
  // A balance not the account's printed among the rows (what is available):
  // the day's rows before it, less the marked ones, must lead to it.
  void take_aside(const AsideBalance& aside);
  // A row with a printed balance, after the walk decided it.
  void take_balance_row(const BalanceRow& row, const StatementTable& table, const WalkedRow& walked);

  // The section's rows checked day by day, or nothing when some run does
  // not close or no run was seen. `proven` are the walk's rows with their
  // descriptions as the rows printed them, `proof_pairs` their (table, money
  // column), `continuations` what the walk will add to their descriptions.
  std::optional<std::vector<SectionRow>> rows(const std::vector<SectionRow>& proven,
                                              const std::vector<std::pair<size_t, size_t>>& proof_pairs,
                                              const std::vector<Continuation>& continuations,
                                              const std::vector<StatementTable>& tables) const;

  // Where the days do not add up at exactly one day, under the one reading
  // of the columns that closes every other day: that day, as a Mismatch
  // whose `day` is the balance its rows reach. Where every day adds up under
  // one reading but a balance not the account's is not what its day's rows
  // before it, less the marked ones, lead to: the first such, `aside` set,
  // `day` what they lead to. Nothing otherwise.
  std::optional<Mismatch> failed_day(const std::vector<SectionRow>& proven,
                                     const std::vector<std::pair<size_t, size_t>>& proof_pairs,
                                     const std::vector<StatementTable>& tables) const;

 private:
  // One row of a day's run: a transaction printed without a balance, or the
  // row that closes the run, with the money column its amount stood in.
  struct DailyRow {
    std::string description;
    std::optional<std::string> date;
    int64_t amount = 0;  // absolute cents
    float column = 0;    // the money column's position
    uint32_t page = 0;
    bool below_zero = false;  // printed below zero ("420.558,19 -")
    // Printed after a credit's or a debit's mark of one letter ("C MOV TIT
    // COBRANCA"): booked, but not yet available.
    bool marked = false;
  };
  // A balance not the account's, after the first `at` rows of its run: the
  // balance they reach less what the marked ones among them moved.
  struct Aside {
    AsideBalance printed;
    size_t at = 0;
  };
  // A run from the balance before it to the one that closes it; it comes
  // after the first `proven_before` of the walk's rows.
  struct DailyRun {
    int64_t before = 0;
    int64_t after = 0;
    std::vector<DailyRow> rows;
    size_t proven_before = 0;
    std::vector<Aside> asides;
  };

  // Which way each money column went: known from the rows proven on their
  // own, or tried both ways (bit i of `ways` for tried[i]).
  struct KnownColumn {
    float x;
    bool incoming;
  };
  struct Columns {
    std::vector<KnownColumn> known;
    std::vector<float> tried;
    // Columns printing bare amounts and amounts below zero: a signed
    // column, whose amounts below zero went the other way from its bare ones.
    std::vector<float> signed_columns;
    bool incoming(const DailyRow& row, unsigned ways) const;
    // The balance a run's rows lead to from the balance before it.
    std::optional<int64_t> reached(const DailyRun& run, unsigned ways) const;
  };
  std::optional<Columns> columns(const std::vector<SectionRow>& proven,
                                 const std::vector<std::pair<size_t, size_t>>& proof_pairs,
                                 const std::vector<StatementTable>& tables) const;
  bool on_its_own(size_t proven_row) const;
  // Whether a row's description opens on a credit's or debit's mark.
  static bool marked(std::string_view description);
  // What the readings of the tried columns make of the runs, each reading
  // walked once: `closing`, the one reading that closes every run, where
  // exactly one does; and where `open_days` is asked, how many readings
  // close every run but one day (or two days in a row, where the first
  // day's printed balance alone is wrong), with the open day under the last
  // of them and the balance its rows reach.
  struct ColumnReadings {
    std::optional<unsigned> closing;
    size_t one_day_open = 0;
    std::optional<std::pair<size_t, int64_t>> open_day;
  };
  ColumnReadings read_columns(const Columns& c, bool open_days) const;
  // The first balance not the account's that the rows of its run before it,
  // less the marked ones, do not lead to under that reading.
  std::optional<Mismatch> unreached_aside(const Columns& c, unsigned ways) const;

  std::vector<DailyRun> runs_;
  std::vector<DailyRow> run_;  // since the last printed balance
  std::vector<Aside> asides_;  // printed since the last printed balance
  // A balance not the account's printed where no run was open, and not the
  // balance before it.
  std::optional<Mismatch> unreached_;
  // Proven rows that closed a run, and so are not rows on their own.
  std::vector<size_t> closers_;
  // Proven rows whose day carries another date than the walk's.
  std::vector<std::pair<size_t, std::optional<std::string>>> dates_;
  // Proven rows whose continuation belongs to the run that came after them.
  std::vector<size_t> claimed_;
  // The date of the row last taken as its table gives it: a row printed
  // without one has the date above it only where the statement prints a
  // date once for a day's rows.
  std::optional<std::string> date_;
  bool last_was_run_ = false;
  bool broken_ = false;  // some row has ruled the check out
};

}  // namespace quill
