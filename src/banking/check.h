// Reading a statement: the one entry of the statement reader. From the
// positioned text items of one PDF it reads what is printed (table.h) and
// hands that to decide_verdict (verdict.h), the one place that decides: proven
// row by row against the printed running balance; adding up to exactly one
// pair of printed balances; adding up day by day where the balance is printed
// once per day; figures that disagree, with where; a layout not understood,
// with the sentences saying why; or no table of transactions. A statement
// that is not kept and prints no figure with cents is read once more with its
// figures in whole units (figures_without_cents.h). The same items always
// give the same verdict.
//
// Thread safety: pure functions, no state.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "banking/statement.h"
#include "banking/text_item.h"

namespace quill {

struct Proven {
  StatementReading reading;
  bool operator==(const Proven&) const = default;
};
struct AddsUpToPair {
  StatementReading reading;
  bool operator==(const AddsUpToPair&) const = default;
};
// The statement prints its balance once per day rather than beside every
// transaction, and each day's rows lead from the balance before them to the
// day's printed balance: kept, in statement order, for a person to confirm.
struct AddsUpDayByDay {
  StatementReading reading;
  bool operator==(const AddsUpDayByDay&) const = default;
};
// A layout the reader could not read: a table it could not turn into rows, a
// figure whose meaning it could not tell, more than one account or
// statement, an amount it could not read. Nothing is said of the bank's
// figures. It is the verdict of every path that located no disagreement.
struct NotUnderstood {
  std::vector<std::string> reasons;  // sentences for a person
  bool operator==(const NotUnderstood&) const = default;
};
// Where a printed figure and the figures before it part: the figure printed
// on `page`, what it is (`what`, words for a person), and the figure (or the
// two figures, when which way the amount went is not known) that the ones
// before it lead to.
struct Disagreement {
  uint32_t page = 0;
  std::string what;
  int64_t printed = 0;
  std::vector<int64_t> reached;
  bool operator==(const Disagreement&) const = default;
};
// The reader read the statement's printed figures and the arithmetic fails
// at the places named. Only this verdict says that the figures did not add up.
struct FiguresDisagree {
  std::vector<Disagreement> where;  // at least one
  std::vector<std::string> reasons;
  bool operator==(const FiguresDisagree&) const = default;
};
struct NoTable {
  bool operator==(const NoTable&) const = default;
};
// NotUnderstood comes first, so a verdict nobody chose is the truthful one.
using StatementVerdict = std::variant<NotUnderstood, Proven, AddsUpToPair, AddsUpDayByDay, FiguresDisagree, NoTable>;

// Stored as the reason of a statement whose rows were checked day by day.
inline constexpr const char* kBalanceOncePerDay =
    "This statement prints its balance once per day, not beside each transaction, so its rows were checked day by "
    "day.";

StatementVerdict read_statement(const std::vector<TextItem>& items);

// The reading a kept verdict carries (proven, a pair, day by day); nothing for
// a statement held back or no table.
const StatementReading* kept_reading(const StatementVerdict& verdict);

// The figures of a statement from its rows: totals by direction and the
// opening balance computed back from the closing one. Nothing when a sum
// leaves the range of 64-bit cents.
std::optional<StatementReading> statement_totals(std::vector<StatementRow> rows,
                                                 const std::optional<CalendarDate>& date, int64_t closing_balance,
                                                 std::optional<std::string> closing_text);

}  // namespace quill
