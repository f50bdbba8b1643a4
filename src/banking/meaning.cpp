// Statements without a running balance; see meaning.h.
#include "banking/meaning.h"

#include <algorithm>

#include "banking/check.h"
#include "banking/period.h"

namespace quill {

std::vector<Hypothesis> direction_hypotheses(const std::vector<PlainRow>& rows, bool two_columns, bool by_marker) {
  std::vector<Hypothesis> out;
  if (!two_columns && !by_marker) {
    Hypothesis h;
    for (const auto& r : rows) h.push_back(r.amount);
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

std::vector<int64_t> pair_candidates(const std::vector<int64_t>& printed_values, int64_t total_in, int64_t total_out) {
  std::vector<int64_t> out;
  int64_t out_abs = -total_out;  // total_out is never below the range: it sums printed amounts
  for (int64_t v : printed_values) {
    int64_t a = v < 0 ? -v : v;
    if (a != total_in && a != out_abs) out.push_back(v);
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
                                            bool totals_apart) {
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
  return pairs_with_difference(pair_candidates(printed_values, total_in, total_out), net);
}

std::vector<CountedHypothesis> counted_hypotheses(const std::vector<Hypothesis>& hypotheses, bool two,
                                                  const std::vector<int64_t>& printed_values, bool totals_apart) {
  std::vector<CountedHypothesis> out;
  for (size_t i = 0; i < hypotheses.size(); ++i) {
    auto pairs = find_balance_pairs(hypotheses[i], printed_values, totals_apart);
    if (pairs.size() != 1) continue;
    if (two) {
      auto first_place = [&](int64_t v) {
        return std::find(printed_values.begin(), printed_values.end(), v) - printed_values.begin();
      };
      if (!(first_place(pairs[0].opening) < first_place(pairs[0].closing))) continue;
    }
    out.push_back({i, pairs[0]});
  }
  return out;
}

std::optional<StatementReading> assemble_paired(const std::vector<PlainRow>& rows, const Hypothesis& h,
                                                const BalancePair& pair, const std::vector<std::string>& other_lines) {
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
  DatedRows dated = resolve_row_dates(to_date, other_lines, pair.opening);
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
