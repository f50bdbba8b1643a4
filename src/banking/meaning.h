// Statements without a running balance: which way did each amount go? Under
// each reading of the money columns (one signed column, or either of two
// columns taken as money out) the rows must lead from one balance printed on
// the statement to another printed one, and exactly one reading may do so.
// When that holds the rows are kept, in date order, for a person to confirm.
//
// What it decides: the readings of the rows' directions, the pair a reading
// reaches where the labels allow it, and why no reading counts.
// What it never decides: the verdict. decide_verdict (verdict.h) takes its
// decision and weighs it with the rest (readings against the columns'
// headings, closings that contradict the pair, a balance that is owed).
//
// Sums are checked: a reading whose totals leave the range of 64-bit cents
// finds no pair.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "banking/statement.h"
#include "banking/table.h"

namespace quill {

// One signed amount per plain row; positive is money in.
using Hypothesis = std::vector<int64_t>;

struct BalancePair {
  int64_t opening = 0;
  int64_t closing = 0;
  bool operator==(const BalancePair&) const = default;
};

struct CountedHypothesis {
  size_t index = 0;  // into the hypotheses
  BalancePair pair;
};

// Two hypotheses (column 0, then column 1 taken as money out) when
// `two_columns`, else one with the printed signs. With `by_marker` the two
// hypotheses set the marked rows against the unmarked ones instead of one
// column against the other: the unmarked rows as money out, then the marked.
std::vector<Hypothesis> direction_hypotheses(const std::vector<PlainRow>& rows, bool two_columns,
                                             bool by_marker = false);
// With `totals_apart` a printed figure equal to the money in or the money out
// is no candidate balance, unless `labels` (beside `printed_values`) name it
// the statement's opening or closing.
std::vector<BalancePair> find_balance_pairs(const Hypothesis& h, const std::vector<int64_t>& printed_values,
                                            bool totals_apart = true, const std::vector<FigureLabel>& labels = {});
std::vector<int64_t> pair_candidates(const std::vector<int64_t>& printed_values, int64_t total_in, int64_t total_out,
                                     const std::vector<FigureLabel>& labels = {});
std::vector<BalancePair> pairs_with_difference(const std::vector<int64_t>& sorted_candidates, int64_t net);
// Why no hypothesis was kept.
enum class PairFailure {
  NoPair,         // no reading leads from one printed balance to another
  OnlyTotals,     // a reading does, but only between figures that are also its totals
  EitherWay,      // the rows add up read one way and read the other, and nothing tells which
  NoSigns,        // one column of bare figures adds up to figures the statement does not call its balances
  NetsToNothing,  // the rows' money in and out are one sum, read either way: they lead from a figure to itself
};
struct PairDecision {
  std::optional<CountedHypothesis> kept;
  PairFailure failure = PairFailure::NoPair;
};
// The pair test over all hypotheses: the one counted hypothesis, or why none.
// A hypothesis counts with exactly one pair, and that pair is one the printed
// figures allow. Where some printed figure is labelled a balance, both
// figures of the pair must be; a pair whose opening is labelled only as a
// closing balance, or whose closing only as an opening one, is read the wrong
// way round. With two hypotheses the labels must tell which is the opening:
// the order the figures are printed in never does. One column of bare figures
// (no amount below zero) counts only where both figures are labelled
// balances. Rows whose money in and out come to one sum lead from a figure
// to itself: their pair is the one figure the statement labels its opening
// and a balance again, where their signs tell which way each went and every
// figure labelled a balance is that one. `labels` stand beside
// `printed_values`; empty means none are known.
PairDecision decide_pair(const std::vector<Hypothesis>& hypotheses, bool two,
                         const std::vector<int64_t>& printed_values, const std::vector<FigureLabel>& labels);

// The reading of a paired statement: rows dated and sorted by date, balances
// counted again from the pair's opening. Nothing on overflow. `column_dates`
// as resolve_row_dates takes them (period.h).
std::optional<StatementReading> assemble_paired(const std::vector<PlainRow>& rows, const Hypothesis& h,
                                                const BalancePair& pair, const std::vector<std::string>& other_lines,
                                                const std::vector<std::string>& column_dates = {});

}  // namespace quill
