// Reading a statement: the one entry of the statement reader. From the
// positioned text items of one PDF it decides one StatementVerdict: proven row
// by row against the printed running balance; adding up to exactly one pair of
// printed balances; adding up day by day where the balance is printed once per
// day; not provable, with the sentences saying why; or no table of
// transactions. The same items always give the same verdict.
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
struct Unchecked {
  std::vector<std::string> reasons;
  // The rows were read but never found not to add up: which way each went,
  // or which printed figures are its balances, could not be told (or a table
  // of them could not be read), so they were not checked.
  bool undecided = false;
  bool operator==(const Unchecked&) const = default;
};
struct NoTable {
  bool operator==(const NoTable&) const = default;
};
using StatementVerdict = std::variant<Proven, AddsUpToPair, Unchecked, NoTable, AddsUpDayByDay>;

inline constexpr const char* kNoRunningBalance =
    "this statement has no running balance beside its transactions, so they cannot be checked one by one";
inline constexpr const char* kNoBalancePair = "and its rows do not add up to a pair of balances printed on it";
inline constexpr const char* kPairOnlyOfTotals =
    "and its rows add up only between figures that are also its totals of money in and out, which are never taken for "
    "its balances";
inline constexpr const char* kPairEitherWay =
    "and its rows add up to balances printed on it read either way, so which way each went cannot be told";
inline constexpr const char* kPairOfUnsignedAmounts =
    "and its amounts are printed without signs and add up only between figures it does not call its balances, so "
    "which way each went cannot be told";
inline constexpr const char* kTableNotRead =
    "and one of its tables could not be read into rows, so its rows cannot be checked against its balances";
inline constexpr const char* kTooManyMoneyColumns =
    "and it has more than two money columns, so which way each went cannot be told";
inline constexpr const char* kBalanceOncePerDay =
    "this statement prints its balance once per day, not beside each transaction, so its rows were checked day by "
    "day";

StatementVerdict read_statement(const std::vector<TextItem>& items);

std::string problem_message(const StatementProblem& problem);
std::vector<std::string> problem_messages(const std::vector<StatementProblem>& problems);

// The figures of a statement from its rows: totals by direction and the
// opening balance computed back from the closing one. Nothing when a sum
// leaves the range of 64-bit cents.
std::optional<StatementReading> statement_totals(std::vector<StatementRow> rows,
                                                 const std::optional<CalendarDate>& date, int64_t closing_balance,
                                                 std::optional<std::string> closing_text);

}  // namespace quill
