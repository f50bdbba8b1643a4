// Statements without a running balance; see meaning.h.
#include "banking/meaning.h"

#include <algorithm>

#include "banking/check.h"
#include "banking/period.h"

namespace quill {

std::vector<Hypothesis> direction_hypotheses(const std::vector<PlainRow>& rows, bool two_columns, bool by_marker) {
  std::vector<Hypothesis> out;
  if (!two_columns && !by_marker) {
    // A bare figure under a heading that says its money went out went out.
    Hypothesis h;
    for (const auto& r : rows) h.push_back(r.head == ColumnHead::Out && r.amount > 0 ? -r.amount : r.amount);
    out.push_back(std::move(h));
    return out;
  }
  for (size_t c = 0; c < 2; ++c) {
    Hypothesis h;
    for (const auto& r : rows) {
      int64_t a = r.amount < 0 ? -r.amount : r.amount;
      const size_t side = by_marker ? (r.marked ? 1 : 0) : r.money_column;
      h.push_back(side == c ? -a : a);
    }
    out.push_back(std::move(h));
  }
  return out;
}

std::vector<int64_t> pair_candidates(const std::vector<int64_t>& printed_values, int64_t total_in, int64_t total_out,
                                     const std::vector<FigureLabel>& labels) {
  std::vector<int64_t> out;
  int64_t out_abs = -total_out;  // total_out is never below the range: it sums printed amounts
  // A figure the statement names its opening or its closing is a balance
  // even where it equals the rows' money in or out (a card paid in full
  // prints its previous balance equal to its payments): the rows then still
  // lead from one printed balance to the other, which a changed row breaks.
  auto named_end = [&](int64_t v) {
    for (size_t i = 0; i < printed_values.size() && i < labels.size(); ++i)
      if (printed_values[i] == v && (labels[i] == FigureLabel::Opening || labels[i] == FigureLabel::Closing))
        return true;
    return false;
  };
  for (int64_t v : printed_values) {
    int64_t a = v < 0 ? -v : v;
    if ((a != total_in && a != out_abs) || named_end(v)) out.push_back(v);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<BalancePair> pairs_with_difference(const std::vector<int64_t>& sorted_candidates, int64_t net) {
  std::vector<BalancePair> out;
  for (int64_t b : sorted_candidates) {
    int64_t closing = 0;
    if (!add_cents(b, net, closing)) continue;
    if (std::binary_search(sorted_candidates.begin(), sorted_candidates.end(), closing)) out.push_back({b, closing});
  }
  return out;
}

std::vector<BalancePair> find_balance_pairs(const Hypothesis& h, const std::vector<int64_t>& printed_values,
                                            bool totals_apart, const std::vector<FigureLabel>& labels) {
  int64_t net = 0, total_in = 0, total_out = 0;
  for (int64_t a : h) {
    if (!add_cents(net, a, net)) return {};
    if (a > 0 && !add_cents(total_in, a, total_in)) return {};
    if (a < 0 && !add_cents(total_out, a, total_out)) return {};
  }
  if (net == 0 || total_out == INT64_MIN) return {};
  if (!totals_apart) {
    std::vector<int64_t> every(printed_values);
    std::sort(every.begin(), every.end());
    every.erase(std::unique(every.begin(), every.end()), every.end());
    return pairs_with_difference(every, net);
  }
  return pairs_with_difference(pair_candidates(printed_values, total_in, total_out, labels), net);
}

namespace {

// What the labels printed beside the figures say of one figure.
struct FigureSays {
  bool balance = false;  // some occurrence is labelled a balance of any kind
  bool opening = false;
  bool closing = false;
};

class PrintedFigures {
 public:
  PrintedFigures(const std::vector<int64_t>& values, const std::vector<FigureLabel>& labels)
      : values_(values), labels_(labels) {
    for (FigureLabel l : labels)
      any_balance_ =
          any_balance_ || l == FigureLabel::Balance || l == FigureLabel::Opening || l == FigureLabel::Closing;
  }

  FigureSays says(int64_t v) const {
    FigureSays out;
    for (size_t i = 0; i < values_.size() && i < labels_.size(); ++i) {
      if (values_[i] != v) continue;
      out.opening = out.opening || labels_[i] == FigureLabel::Opening;
      out.closing = out.closing || labels_[i] == FigureLabel::Closing;
      out.balance = out.balance || out.opening || out.closing || labels_[i] == FigureLabel::Balance;
    }
    return out;
  }

  // Whether the labels let the pair stand: its figures are balances where the
  // statement labels any, and neither is labelled only as the other end.
  bool allows(const BalancePair& p) const {
    const FigureSays a = says(p.opening), b = says(p.closing);
    if (any_balance_ && !(a.balance && b.balance)) return false;
    return !(a.closing && !a.opening) && !(b.opening && !b.closing);
  }
  const std::vector<FigureLabel>& labels() const { return labels_; }
  // Whether the statement labels any figure a balance.
  bool names_balances() const { return any_balance_; }
  // Whether the statement labels both figures of the pair as balances.
  bool labelled_balances(const BalancePair& p) const { return says(p.opening).balance && says(p.closing).balance; }
  // The one figure the statement names both its opening and, at another
  // place, a balance again (its closing, or a balance as it stands now),
  // where every figure it calls a balance is that figure; nothing
  // otherwise.
  std::optional<int64_t> one_named_balance() const {
    std::optional<int64_t> figure;
    size_t openings = 0, others = 0;
    for (size_t i = 0; i < values_.size() && i < labels_.size(); ++i) {
      const FigureLabel l = labels_[i];
      if (l != FigureLabel::Balance && l != FigureLabel::Opening && l != FigureLabel::Closing) continue;
      if (figure && *figure != values_[i]) return std::nullopt;
      figure = values_[i];
      (l == FigureLabel::Opening ? openings : others) += 1;
    }
    if (openings == 0 || others == 0) return std::nullopt;
    return figure;
  }
  // Whether the labels name the pair's opening as an opening or its closing
  // as a closing.
  bool tells(const BalancePair& p) const {
    const FigureSays a = says(p.opening), b = says(p.closing);
    return (a.opening && !a.closing) || (b.closing && !b.opening);
  }

 private:
  const std::vector<int64_t>& values_;
  const std::vector<FigureLabel>& labels_;
  bool any_balance_ = false;
};

enum class Count { Counts, NoSinglePair, NotAllowed, OrderUntold, SignsUntold };

// Whether the printed signs say which way each amount went: one column read
// with its signs, some of them below zero. A column of bare figures says
// nothing (deposits and withdrawals listed in sections of their own read all
// as money in), and neither do two readings of two columns or of marks.
bool signs_tell(const Hypothesis& h, bool two) {
  return !two && std::any_of(h.begin(), h.end(), [](int64_t a) { return a < 0; });
}

bool nets_to_nothing(const Hypothesis& h) {
  int64_t net = 0;
  for (int64_t a : h)
    if (!add_cents(net, a, net)) return false;
  return net == 0 && !h.empty();
}

Count count_one(const Hypothesis& h, bool two, const PrintedFigures& figures, const std::vector<int64_t>& values,
                BalancePair& pair) {
  // Rows whose money in and out come to one sum (an account swept to
  // nothing each day) lead from any figure to itself, so no figure's place
  // tells their ends. Only where their signs say which way each went and
  // the statement's own words name one figure as its opening and its
  // balance again is that figure both; a changed or missing row then moves
  // the closing off it.
  if (nets_to_nothing(h)) {
    const std::optional<int64_t> unmoved = signs_tell(h, two) ? figures.one_named_balance() : std::nullopt;
    if (!unmoved) return Count::NoSinglePair;
    pair = {*unmoved, *unmoved};
    return Count::Counts;
  }
  auto pairs = find_balance_pairs(h, values, true, figures.labels());
  // Where the statement names its balances, a pair of figures neither of
  // which it ever names a balance (a loan's offer: its tax and the sum with
  // it) is none of its readings, only a likeness of one. A pair with one
  // end so named is a reading still, and two of them are no pair.
  if (pairs.size() > 1 && figures.names_balances())
    std::erase_if(pairs, [&](const BalancePair& p) {
      return !figures.says(p.opening).balance && !figures.says(p.closing).balance;
    });
  if (pairs.size() != 1) return Count::NoSinglePair;
  pair = pairs[0];
  if (!figures.allows(pair)) return Count::NotAllowed;
  if (signs_tell(h, two)) return Count::Counts;
  // Bare figures in one column: the rows are all money in, which only the
  // statement's own word for both figures as balances may bear out; a pair
  // of other figures (its sub-totals, say) would be kept as its balances.
  if (!two) return figures.labelled_balances(pair) ? Count::Counts : Count::SignsUntold;
  // Two readings, one the other negated, find the same two figures as a
  // pair, one each way: only the words printed before them tell the opening
  // from the closing. The order of printing never does (a card prints its
  // new balance at the top, before the summary's previous one), so where
  // the words do not tell, the statement is not kept.
  return figures.tells(pair) ? Count::Counts : Count::OrderUntold;
}

}  // namespace

PairDecision decide_pair(const std::vector<Hypothesis>& hypotheses, bool two,
                         const std::vector<int64_t>& printed_values, const std::vector<FigureLabel>& labels) {
  const PrintedFigures figures(printed_values, labels);
  PairDecision out;
  size_t counted = 0;
  bool untold = false, only_totals = false, unsigned_rows = false;
  for (size_t i = 0; i < hypotheses.size(); ++i) {
    BalancePair pair;
    switch (count_one(hypotheses[i], two, figures, printed_values, pair)) {
      case Count::Counts:
        ++counted;
        out.kept = CountedHypothesis{i, pair};
        break;
      case Count::OrderUntold:
        untold = true;
        break;
      case Count::SignsUntold:
        unsigned_rows = true;
        break;
      case Count::NoSinglePair:
        // A printed total is never a balance; where the rows reach only
        // figures that are also their totals (a card paid in full prints
        // its previous balance equal to its credits and its new balance
        // equal to its charges), that is said rather than "no pair".
        only_totals = only_totals || (find_balance_pairs(hypotheses[i], printed_values, true, labels).empty() &&
                                      !find_balance_pairs(hypotheses[i], printed_values, false).empty());
        break;
      case Count::NotAllowed:
        break;
    }
  }
  if (counted == 1 && !untold) return out;
  out.kept.reset();
  // Rows whose money in and out come to one sum lead from any figure to
  // itself: no pair is found, yet none fails to be reached.
  const bool every_nets_to_nothing =
      !hypotheses.empty() && std::all_of(hypotheses.begin(), hypotheses.end(), nets_to_nothing);
  if (counted == 0 && !untold && every_nets_to_nothing) {
    out.failure = PairFailure::NetsToNothing;
    return out;
  }
  out.failure = counted > 1 || untold ? PairFailure::EitherWay
                : unsigned_rows       ? PairFailure::NoSigns
                : only_totals         ? PairFailure::OnlyTotals
                                      : PairFailure::NoPair;
  return out;
}

std::optional<StatementReading> assemble_paired(const std::vector<PlainRow>& rows, const Hypothesis& h,
                                                const BalancePair& pair, const std::vector<std::string>& other_lines,
                                                const std::vector<std::string>& column_dates) {
  std::vector<RowToDate> to_date;
  to_date.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    RowToDate r;
    r.description = rows[i].description;
    r.date = rows[i].date;
    r.amount = h[i] < 0 ? -h[i] : h[i];
    r.direction = h[i] >= 0 ? Direction::In : Direction::Out;
    to_date.push_back(std::move(r));
  }
  DatedRows dated = resolve_row_dates(to_date, other_lines, pair.opening, column_dates);
  std::stable_sort(dated.rows.begin(), dated.rows.end(), [](const StatementRow& a, const StatementRow& b) {
    if (a.occurred_on && b.occurred_on) return *a.occurred_on < *b.occurred_on;
    return a.occurred_on.has_value() && !b.occurred_on.has_value();
  });
  int64_t running = pair.opening;
  for (auto& row : dated.rows) {
    bool ok = row.direction == Direction::In ? add_cents(running, row.amount, running)
                                             : sub_cents(running, row.amount, running);
    if (!ok) return std::nullopt;
    row.balance_after = running;
  }
  return statement_totals(std::move(dated.rows), dated.statement_date, pair.closing, std::nullopt);
}

}  // namespace quill
