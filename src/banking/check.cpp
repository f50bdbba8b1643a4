// Reading a statement; see check.h. The rules are taken in a fixed order and
// the first that applies gives the verdict: no laid-out table; running-balance
// tables (problems, unless every one of them comes from a balance printed
// once per day and the days add up; no rows, several accounts, proven); then
// statements without a running balance (a third money column, or the pair
// test).
#include "banking/check.h"

#include <algorithm>
#include <cstdio>

#include "banking/meaning.h"
#include "banking/period.h"
#include "banking/shapes.h"
#include "banking/table.h"

namespace quill {
namespace {

std::string with_page(const char* pattern, std::optional<uint32_t> page) {
  std::string p = std::to_string(page.value_or(0));
  std::string out(pattern);
  size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, p);
  return out;
}

// The dated reading of one account section's rows, in statement order,
// counted from its opening balance to its closing one.
std::optional<StatementReading> section_reading(const AccountSection& section, const std::vector<SectionRow>& rows,
                                                const std::vector<std::string>& other_lines) {
  std::vector<RowToDate> to_date;
  to_date.reserve(rows.size());
  for (const auto& r : rows)
    to_date.push_back(RowToDate{r.description, r.date, r.amount, r.incoming ? Direction::In : Direction::Out});
  DatedRows dated = resolve_row_dates(to_date, other_lines, section.opening.value_or(0));
  if (dated.overflow) return std::nullopt;
  // The closing balance's text is kept only where it reads as the figure
  // itself: a marker printed as a word of its own ("85.20 D") is not in it.
  std::optional<std::string> closing_text = section.closing_text;
  if (closing_text) {
    const TokenShape shape = classify_token(*closing_text);
    if (!is_money(shape) || money_cents(shape) != section.closing.value_or(0)) closing_text.reset();
  }
  return statement_totals(std::move(dated.rows), dated.statement_date, section.closing.value_or(0),
                          std::move(closing_text));
}

// Whether the walk's problems all come from a balance printed once per day:
// one account, every table read (a table whose columns could not be laid out
// holds rows nobody checked), no balance outside the tables, and days that
// add up.
const std::vector<SectionRow>* daily_rows(const StatementTables& tables) {
  if (tables.overflow || tables.sections.size() != 1 || !tables.sections.front().daily) return nullptr;
  // A table laid out without a balance beside its amounts (a page whose day
  // was cut by its break, say, or one whose only money column was taken for
  // its balance) holds rows the days were not checked with: the statement
  // would be kept without them.
  for (const auto& t : tables.tables)
    if (t.rejected || !t.balance_with_amounts) return nullptr;
  for (const auto& p : tables.problems)
    if (p.kind == ProblemKind::BalanceOutsideTable || p.kind == ProblemKind::NoTable) return nullptr;
  return &*tables.sections.front().daily;
}

}  // namespace

std::string problem_message(const StatementProblem& problem) {
  switch (problem.kind) {
    case ProblemKind::NoTable:
      return "no table of transactions was found";
    case ProblemKind::BeforeAnyBalance:
      return with_page("page {}: a transaction comes before any balance it could be checked against", problem.page);
    case ProblemKind::BalanceMismatch:
      return with_page("page {}: the previous balance plus or minus the amount is not the balance printed",
                       problem.page);
    case ProblemKind::AmbiguousAmount:
      return with_page("page {}: a line has more than one amount, and not exactly one of them fits the balance",
                       problem.page);
    case ProblemKind::BalanceChangeWithoutAmount:
      return with_page("page {}: the balance changes on a line with no amount", problem.page);
    case ProblemKind::AmountWithoutBalance:
      return with_page("page {}: a line has an amount but no balance, and it is not the month's total", problem.page);
    case ProblemKind::MixedDirectionColumn:
      return "one money column holds both money in and money out";
    case ProblemKind::BalanceOutsideTable:
      return with_page("page {}: a balance sits outside the table, so a row may be missing", problem.page);
  }
  return {};
}

std::vector<std::string> problem_messages(const std::vector<StatementProblem>& problems) {
  std::vector<std::string> out;
  out.reserve(problems.size());
  for (const auto& p : problems) out.push_back(problem_message(p));
  return out;
}

std::optional<StatementReading> statement_totals(std::vector<StatementRow> rows,
                                                 const std::optional<CalendarDate>& date, int64_t closing_balance,
                                                 std::optional<std::string> closing_text) {
  StatementReading r;
  for (const auto& row : rows) {
    int64_t& total = row.direction == Direction::Out ? r.total_debits : r.total_credits;
    if (!add_cents(total, row.amount, total)) return std::nullopt;
  }
  int64_t opening = 0;
  if (!add_cents(closing_balance, r.total_debits, opening) || !sub_cents(opening, r.total_credits, opening))
    return std::nullopt;
  r.opening_balance = opening;
  r.closing_balance = closing_balance;
  if (date) r.doc_date = date_text(*date);
  r.rows = std::move(rows);
  r.closing_text = std::move(closing_text);
  return r;
}

StatementVerdict read_statement(const std::vector<TextItem>& items) {
  StatementTables tables = read_statement_tables(items);
  bool any_laid_out = false, any_running = false, any_two_column = false;
  for (const auto& t : tables.tables) {
    if (t.rejected) continue;
    any_laid_out = true;
    any_running = any_running || t.balance_with_amounts;
    any_two_column = any_two_column || (t.money_columns >= 2 && !t.balance_with_amounts);
  }
  if (!any_laid_out) return NoTable{};

  if (any_running) {
    if (!tables.problems.empty()) {
      if (const auto* daily = daily_rows(tables)) {
        if (auto reading = section_reading(tables.sections.front(), *daily, tables.other_lines))
          return AddsUpDayByDay{std::move(*reading)};
      }
      Unchecked u;
      for (auto& m : problem_messages(tables.problems))
        if (u.reasons.empty() || u.reasons.back() != m) u.reasons.push_back(std::move(m));
      return u;
    }
    bool any_rows = false;
    for (const auto& s : tables.sections) any_rows = any_rows || !s.rows.empty();
    if (!any_rows) return Unchecked{};
    if (tables.sections.size() > 1) {
      return Unchecked{{"this statement holds " + std::to_string(tables.sections.size()) +
                        " accounts, and the app keeps one account per statement"}};
    }
    // A total that left the range of 64-bit cents cannot be a proof; such a
    // statement is held like one without rows rather than stored with wrapped
    // figures.
    if (tables.overflow) return Unchecked{};
    const AccountSection& section = tables.sections.front();
    auto reading = section_reading(section, section.rows, tables.other_lines);
    if (!reading) return Unchecked{};
    return Proven{std::move(*reading)};
  }

  for (const auto& r : tables.plain_rows)
    if (r.money_column >= 2) return Unchecked{{kNoRunningBalance, kTooManyMoneyColumns}, true};
  // A table whose columns could not be laid out gives no rows, and the pair
  // test would be run on the others' alone: the statement would be kept
  // without its rows.
  for (const auto& t : tables.tables)
    if (t.rejected) return Unchecked{{kNoRunningBalance, kTableNotRead}, true};
  // A single amount column that marks some amounts CR or DR and leaves the
  // rest bare (a card statement's credits among its charges): the marked
  // rows went the other way from the bare ones, and which way the bare ones
  // went is tried both ways, as two columns would be.
  const bool by_marker = !any_two_column && std::any_of(tables.plain_rows.begin(), tables.plain_rows.end(),
                                                        [](const PlainRow& r) { return r.marked; });
  const bool two = any_two_column || by_marker;
  auto hypotheses = direction_hypotheses(tables.plain_rows, any_two_column, by_marker);
  const PairDecision decision = decide_pair(hypotheses, two, tables.printed_values, tables.printed_labels);
  if (decision.kept) {
    auto reading =
        assemble_paired(tables.plain_rows, hypotheses[decision.kept->index], decision.kept->pair, tables.other_lines);
    if (reading) return AddsUpToPair{std::move(*reading)};
  }
  switch (decision.failure) {
    case PairFailure::OnlyTotals:
      return Unchecked{{kNoRunningBalance, kPairOnlyOfTotals}, true};
    case PairFailure::EitherWay:
      return Unchecked{{kNoRunningBalance, kPairEitherWay}, true};
    case PairFailure::NoSigns:
      return Unchecked{{kNoRunningBalance, kPairOfUnsignedAmounts}, true};
    case PairFailure::NoPair:
      break;
  }
  return Unchecked{{kNoRunningBalance, kNoBalancePair}};
}

}  // namespace quill
