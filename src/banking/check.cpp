// Reading a statement; see check.h.
#include "banking/check.h"

#include <utility>

#include "banking/figures_without_cents.h"
#include "banking/printed_months.h"
#include "banking/shapes.h"
#include "banking/table.h"
#include "banking/verdict.h"
#include "banking/vocabulary.h"

namespace quill {

// Works the opening balance back from the closing one: a closing balance of 50000 cents with 20000
// out and 30000 in gives 50000 + 20000 - 30000 = 40000. With no rows, opening equals closing.
std::optional<StatementReading> statement_totals(std::vector<StatementRow> rows,
                                                 const std::optional<CalendarDate>& date, int64_t closing_balance,
                                                 std::optional<std::string> closing_text) {
  StatementReading r;
  Totals totals;
  for (const auto& row : rows)
    if (!totals.add(row.amount, row.direction == Direction::In)) return std::nullopt;
  r.total_debits = totals.out;
  r.total_credits = totals.in;
  int64_t opening = 0;
  // The debits go on before the credits come off, so a sum that overflows on the way gives nothing
  // even where the final opening balance would fit.
  if (!add_cents(closing_balance, r.total_debits, opening) || !sub_cents(opening, r.total_credits, opening))
    return std::nullopt;
  r.opening_balance = opening;
  r.closing_balance = closing_balance;
  if (date) r.doc_date = date_text(*date);
  r.rows = std::move(rows);
  r.closing_text = std::move(closing_text);
  return r;
}

// The pointer leads into `verdict` itself, so it must not outlive it or be used after it is moved
// from.
const StatementReading* kept_reading(const StatementVerdict& verdict) {
  if (const auto* p = std::get_if<Proven>(&verdict)) return &p->reading;
  if (const auto* a = std::get_if<AddsUpToPair>(&verdict)) return &a->reading;
  if (const auto* d = std::get_if<AddsUpDayByDay>(&verdict)) return &d->reading;
  return nullptr;
}

namespace {

StatementVerdict read_tables_once(const std::vector<TextItem>& items) {
  const TermsMemo terms_once;
  const LabelTermsMemo labels_once;
  const WordTermsMemo words_once;
  const PrintedShapeMemo shapes_once;
  const StatementLayout layout = lay_out_statement(items);
  std::vector<StatementTables> readings;
  // Each proposed set of rules reads the same layout, and the verdict is decided over all the
  // readings together.
  for (const ReadingRules& rules : proposed_readings(layout)) readings.push_back(read_statement_tables(layout, rules));
  return decide_verdict(readings);
}

}  // namespace

StatementVerdict read_statement(const std::vector<TextItem>& items) {
  // No later line names this object; it stays alive through both passes below.
  const PrintedMonths months_written_out(items);
  StatementVerdict verdict = read_tables_once(items);
  if (kept_reading(verdict)) return verdict;
  // Read again with its figures taken in whole units only where none of
  // them prints cents: a statement that does is read as it always was.
  const FiguresWithoutCents whole = figures_without_cents(items);
  if (!whole.printed) return verdict;
  // Must be declared before the second pass, which gets the same items as the first.
  const WholeFigures in_whole_units;
  return decide_in_whole_units(std::move(verdict), read_tables_once(items), whole.marks_settled);
}

}  // namespace quill
