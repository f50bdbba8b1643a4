// The verdict of a statement without a running balance; see pair_verdict.h.
#include "banking/pair_verdict.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "banking/dates.h"
#include "banking/meaning.h"
#include "banking/period.h"
#include "banking/shapes.h"
#include "banking/subtotals.h"
#include "banking/unread_figures.h"
#include "banking/verdict.h"
#include "banking/verdict_parts.h"

namespace quill {
namespace {

// A statement's own name for an end of the pair that is not the figure the
// rows reached there: the figures disagree.
std::optional<FiguresDisagree> contradicted_end(const StatementTables& read, const BalancePair& pair) {
  FiguresDisagree out;
  // Where the statement names its opening, any other figure it calls a
  // balance is a closing too.
  const std::vector<int64_t> openings = labelled(read, FigureLabel::Opening, true);
  std::vector<int64_t> balances;
  // But the balance a summary prints between the payment it lists and the
  // purchases ("Saldo financiado") is what the opening less that payment
  // leaves: no end of the rows.
  auto after_payment = [&](int64_t v) {
    int64_t less = 0, more = 0;
    return read.summary_payments > 0 && ((sub_cents(pair.opening, read.summary_payments, less) && v == less) ||
                                         (add_cents(pair.opening, read.summary_payments, more) && v == more));
  };
  if (!openings.empty())
    for (int64_t v : labelled(read, FigureLabel::Balance, false))
      if (!std::binary_search(openings.begin(), openings.end(), v) && !after_payment(v)) balances.push_back(v);
  auto check = [&](FigureLabel label, int64_t reached, const char* name) {
    std::vector<int64_t> named = labelled(read, label, false);
    if (label == FigureLabel::Closing && !named.empty()) {
      named.insert(named.end(), balances.begin(), balances.end());
      std::sort(named.begin(), named.end());
      named.erase(std::unique(named.begin(), named.end()), named.end());
      // Every figure named the closing must be the one the rows reach.
      if (named.size() == 1 && named[0] == reached) return;
      const auto other = std::find_if(named.begin(), named.end(), [&](int64_t v) { return v != reached; });
      Disagreement d;
      d.what = name;
      d.printed = *other;
      d.reached = {reached};
      out.reasons.push_back(std::string("It prints ") + figure_text(*other) +
                            " as its balance, but its rows lead from " + figure_text(pair.opening) + " to " +
                            figure_text(pair.closing) + ".");
      out.where.push_back(std::move(d));
      return;
    }
    if (named.empty() || std::binary_search(named.begin(), named.end(), reached)) return;
    Disagreement d;
    d.what = name;
    d.printed = named.front();
    d.reached = {reached};
    out.reasons.push_back(std::string("The ") + name + " printed is " + figure_text(d.printed) +
                          ", but its rows lead from " + figure_text(pair.opening) + " to " + figure_text(pair.closing) +
                          ", which it also prints as a balance.");
    out.where.push_back(std::move(d));
  };
  check(FigureLabel::Opening, pair.opening, "opening balance");
  check(FigureLabel::Closing, pair.closing, "closing balance");
  if (out.where.empty()) return std::nullopt;
  return out;
}

// A statement whose tables hold no transaction, only its balance under
// the words that name it, adds up where it names both its opening and its
// closing and every balance it names is the one figure: it stood still.
std::optional<StatementVerdict> standing_still(const StatementTables& read) {
  const std::vector<int64_t> openings = labelled(read, FigureLabel::Opening, true);
  const std::vector<int64_t> closings = labelled(read, FigureLabel::Closing, true);
  const std::vector<int64_t> balances = labelled(read, FigureLabel::Balance, true);
  if (openings.size() != 1 || closings != openings) return std::nullopt;
  if (!balances.empty() && balances != openings) return std::nullopt;
  DatedRows dated = resolve_row_dates({}, read.other_lines, openings.front(), read.column_dates);
  auto reading = statement_totals({}, dated.statement_date, openings.front(), std::nullopt);
  if (!reading) return std::nullopt;
  return Proven{std::move(*reading)};
}

}  // namespace

StatementVerdict verdict_without_running(const StatementTables& read, bool any_two_column) {
  for (const auto& r : read.plain_rows)
    if (r.money_column >= 2) return NotUnderstood{{kTooManyMoneyColumns}};
  // A table whose columns could not be laid out gives no rows, and the pair
  // test would be run on the others' alone: the statement would be kept
  // without its rows.
  for (const auto& t : read.tables)
    if (t.rejected) {
      if (!read.first_unread_table || read.first_unread_table->second.empty()) return NotUnderstood{{kTableNotRead}};
      return NotUnderstood{
          {"This statement has no running balance beside its transactions, and Quillomere could not "
           "read the lines from " +
           read.first_unread_table->second + " on page " + std::to_string(read.first_unread_table->first) +
           " into rows, so its rows cannot be checked against its balances."}};
    }
  if (read.subtotal_missed) return NotUnderstood{{subtotal_missed_text(*read.subtotal_missed)}};
  // A row whose amount could not be read is missing from every pair the
  // others reach.
  if (read.unread_figure) return NotUnderstood{{unread_figure_text(*read.unread_figure)}};
  if (read.plain_rows.empty() && read.unread_plain_rows == 0)
    if (auto still = standing_still(read)) return std::move(*still);
  // A single amount column that marks some amounts CR or DR and leaves the
  // rest bare (a card statement's credits among its charges): the marked
  // rows went the other way from the bare ones, and which way the bare ones
  // went is tried both ways, as two columns would be.
  const bool by_marker = !any_two_column && std::any_of(read.plain_rows.begin(), read.plain_rows.end(),
                                                        [](const PlainRow& r) { return r.marked; });
  const bool two = any_two_column || by_marker;
  auto hypotheses = direction_hypotheses(read.plain_rows, any_two_column, by_marker);
  // Where every row carries its marker ("998.00 Dr.", "26,425.24 Cr."),
  // read as what is owed each keeps the way its marker says: a debit raises
  // what is owed, a credit lowers it. That is the signed reading negated,
  // and it is a reading of what is owed alone.
  std::optional<size_t> owed_only;
  if (!two && !read.plain_rows.empty() &&
      std::all_of(read.plain_rows.begin(), read.plain_rows.end(),
                  [](const PlainRow& r) { return r.mark != Mark::None; })) {
    Hypothesis negated = hypotheses.front();
    for (int64_t& a : negated) a = -a;
    owed_only = hypotheses.size();
    hypotheses.push_back(std::move(negated));
  }
  // A reading that takes the amounts under a "Money out" heading as money in,
  // or those under "Money in" as money out, is no reading of this statement;
  // read as what is owed, every way is the other, and an amount marked as a
  // credit (CR) or a debit (DR) keeps the way its marker says.
  auto against_heads = [&](const Hypothesis& h, bool owed) {
    for (size_t r = 0; r < read.plain_rows.size(); ++r) {
      const ColumnHead head = read.plain_rows[r].head;
      const int64_t a = owed ? -h[r] : h[r];
      if ((head == ColumnHead::Out && a > 0) || (head == ColumnHead::In && a < 0)) return true;
      const Mark mark = read.plain_rows[r].mark;
      if (owed && ((mark == Mark::Credit && a < 0) || (mark == Mark::Debit && a > 0))) return true;
    }
    return false;
  };
  auto allowed_of = [&](bool owed, std::vector<size_t>& index) {
    std::vector<Hypothesis> out;
    for (size_t i = 0; i < hypotheses.size(); ++i)
      if ((owed || i != owed_only) && !against_heads(hypotheses[i], owed)) {
        index.push_back(i);
        out.push_back(hypotheses[i]);
      }
    return out;
  };
  std::vector<size_t> kept_index;
  const std::vector<Hypothesis> allowed = allowed_of(false, kept_index);
  // The balances printed bare may be what is owed where the page gives
  // ground to read them so (a figure its summary labels in a card's own
  // words, a heading that says which way a column went); the arithmetic is
  // the same either way, so only that evidence tells the two apart. A
  // card's phrase elsewhere (a card number, an advertisement) is none.
  const bool any_head = std::any_of(read.plain_rows.begin(), read.plain_rows.end(),
                                    [](const PlainRow& r) { return r.head != ColumnHead::Unknown; });
  // A statement that prints a balance below zero signs its balances.
  bool printed_below_zero = false;
  for (size_t i = 0; i < read.printed_values.size() && i < read.printed_labels.size(); ++i) {
    const FigureLabel l = read.printed_labels[i];
    printed_below_zero =
        printed_below_zero || ((l == FigureLabel::Opening || l == FigureLabel::Closing || l == FigureLabel::Balance) &&
                               read.printed_values[i] < 0);
  }
  const bool owed_proposed = !printed_below_zero && (any_head || read.card_figures > 0);
  std::vector<size_t> owed_index;
  const std::vector<Hypothesis> owed_allowed = owed_proposed ? allowed_of(true, owed_index) : std::vector<Hypothesis>{};
  if (allowed.empty() && owed_allowed.empty()) return NotUnderstood{{kAgainstItsHeadings}};
  const PairDecision decision = decide_pair(allowed, two, read.printed_values, read.printed_labels);
  // The reading a counted hypothesis gives, read as owed or not.
  // Where the reading as owed was refused by a card's total its rows miss,
  // that total, not the pair's failure, is what could not be placed.
  std::optional<std::string> owed_total_missed;
  auto reading_of = [&](const CountedHypothesis& counted, const std::vector<size_t>& index,
                        bool owed) -> StatementVerdict {
    const BalancePair& pair = counted.pair;
    if (auto contradicted = contradicted_end(read, pair)) return std::move(*contradicted);
    const size_t i = index[counted.index];
    auto reading = assemble_paired(read.plain_rows, hypotheses[i], pair, read.other_lines, read.column_dates);
    if (!reading) return NotUnderstood{{kSumsTooLarge}};
    // The second reading of marks takes the bare rows as money in: with
    // credits marked, the balance they raise is what is owed.
    owed = owed ||
           (by_marker && i == 1 && std::all_of(read.plain_rows.begin(), read.plain_rows.end(), [](const PlainRow& r) {
              return !r.marked || r.credit_mark;
            }));
    // A card's totals ("Total purchases", "Payment received") are of what
    // is owed as much as an account's are of its money: a reading either
    // way must come to every one printed.
    if (owed) read_as_owed(*reading);
    if (auto total = total_not_reached(read, *reading, owed)) {
      if (owed) owed_total_missed = *total;
      return NotUnderstood{{std::move(*total)}};
    }
    return AddsUpToPair{std::move(*reading)};
  };
  std::optional<StatementVerdict> in_credit, owed;
  if (decision.kept) in_credit = reading_of(*decision.kept, kept_index, false);
  if (!owed_allowed.empty()) {
    const PairDecision owed_decision = decide_pair(owed_allowed, two, read.printed_values, read.printed_labels);
    if (owed_decision.kept) owed = reading_of(*owed_decision.kept, owed_index, true);
  }
  const StatementReading* credit_reading = in_credit ? kept_reading(*in_credit) : nullptr;
  const StatementReading* owed_reading = owed ? kept_reading(*owed) : nullptr;
  if (credit_reading && owed_reading && !(*credit_reading == *owed_reading)) {
    // A summary in a card's own words says the balance is what is owed.
    if (read.card_figures >= 2) return std::move(*owed);
    return NotUnderstood{{kReadTwoWays}};
  }
  if (credit_reading || (in_credit && !owed_reading)) return std::move(*in_credit);
  if (owed_reading) return std::move(*owed);
  if (owed_total_missed) return NotUnderstood{{std::move(*owed_total_missed)}};
  if (allowed.empty()) return NotUnderstood{{kAgainstItsHeadings}};
  switch (decision.failure) {
    case PairFailure::OnlyTotals:
      return NotUnderstood{{kPairOnlyOfTotals}};
    case PairFailure::EitherWay:
      return NotUnderstood{{kPairEitherWay}};
    case PairFailure::NoSigns:
      return NotUnderstood{{kPairOfUnsignedAmounts}};
    case PairFailure::NetsToNothing:
      return NotUnderstood{{kPairNetsToNothing}};
    case PairFailure::NoPair:
      break;
  }
  // Money standing under a money column outside the tables may be a row the
  // reader did not lay out: rows that then miss the closing locate nothing.
  std::vector<StatementProblem> outside;
  std::copy_if(read.problems.begin(), read.problems.end(), std::back_inserter(outside),
               [](const StatementProblem& p) { return p.kind == ProblemKind::BalanceOutsideTable; });
  if (!outside.empty()) {
    NotUnderstood u{{kNoBalancePair}};
    for (auto& r : problem_reasons(outside)) u.reasons.push_back(std::move(r));
    return u;
  }
  // The statement names one opening and one closing, every row was read,
  // which way each row went is told (by two columns, by marks, or by signs
  // some of which are below zero: a column of bare figures tells nothing),
  // and no reading of the rows leads from the one to the other: located.
  const std::vector<int64_t> openings = labelled(read, FigureLabel::Opening, true);
  const std::vector<int64_t> closings = labelled(read, FigureLabel::Closing, true);
  const bool ways_told = two || std::any_of(read.plain_rows.begin(), read.plain_rows.end(),
                                            [](const PlainRow& r) { return r.amount < 0; });
  if (openings.size() == 1 && closings.size() == 1 && read.unread_plain_rows == 0 && ways_told && !allowed.empty()) {
    Disagreement d;
    d.what = "closing balance";
    d.printed = closings.front();
    for (const auto& h : allowed) {
      int64_t reached = openings.front();
      bool fits = true;
      for (int64_t a : h) fits = fits && add_cents(reached, a, reached);
      if (fits) d.reached.push_back(reached);
    }
    // Where a reading does join them, the pair test refused it for another
    // reason (a second pair, say): that is no disagreement.
    const bool joined = std::find(d.reached.begin(), d.reached.end(), d.printed) != d.reached.end();
    if (!d.reached.empty() && !joined) {
      FiguresDisagree out;
      out.reasons.push_back("This statement prints its opening balance as " + figure_text(openings.front()) +
                            " and its closing balance as " + figure_text(closings.front()) +
                            ", but its rows lead from the one to " + reached_text(d.reached) + ".");
      out.where.push_back(std::move(d));
      return out;
    }
  }
  return NotUnderstood{{kNoBalancePair}};
}

}  // namespace quill
