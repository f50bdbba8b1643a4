// The records the statement reader hands to the rest of the application: the
// rows of a statement with their dates, amounts, directions and balances, the
// figures of a proven or paired statement, and the reasons a statement could
// not be proven. Money is exact signed 64-bit cents throughout.
//
// Thread safety: plain value types.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill {

enum class Direction { In, Out };

// "in" or "out", the stored texts.
const char* direction_text(Direction d);

// A proleptic Gregorian date.
struct CalendarDate {
  int32_t year = 0;
  uint32_t month = 1;  // 1..12
  uint32_t day = 1;    // 1..31
  auto operator<=>(const CalendarDate&) const = default;
};

// "{:04}-{:02}-{:02}"; a negative year keeps its sign before the digits.
std::string date_text(const CalendarDate& d);

struct StatementRow {
  std::optional<std::string> occurred_on;  // YYYY-MM-DD, or absent
  std::optional<std::string> description;  // trimmed, absent when blank
  int64_t amount = 0;                      // never below zero
  int64_t balance_after = 0;
  Direction direction = Direction::In;
  bool operator==(const StatementRow&) const = default;
};

struct StatementReading {
  std::vector<StatementRow> rows;
  std::optional<std::string> doc_date;
  std::optional<std::string> closing_text;
  int64_t closing_balance = 0;
  int64_t total_debits = 0;
  int64_t total_credits = 0;
  int64_t opening_balance = 0;
  bool operator==(const StatementReading&) const = default;
};

enum class ProblemKind {
  NoTable = 0,
  BeforeAnyBalance = 1,
  BalanceMismatch = 2,
  AmbiguousAmount = 3,
  BalanceChangeWithoutAmount = 4,
  AmountWithoutBalance = 5,
  MixedDirectionColumn = 6,
  BalanceOutsideTable = 7,
  // A row's one amount leaves its balance where the row before left it.
  AmountBalanceUnmoved = 8,
};

// One reason a statement is not proven. `page` is absent for NoTable and
// MixedDirectionColumn.
struct StatementProblem {
  StatementProblem(ProblemKind k, std::optional<uint32_t> on, std::string named = {})
      : kind(k), page(on), row(std::move(named)) {}
  ProblemKind kind;
  std::optional<uint32_t> page;
  // The row it concerns, in its words and date as printed ("“ELECTRONIC
  // BANKING TRANSFER TO” (20240222)"), where the problem is one row's and
  // the sentence names it; empty otherwise.
  std::string row;
  bool operator==(const StatementProblem&) const = default;
};

// Exact additions of cents; false on overflow (the caller then treats the
// statement as not proven rather than computing a wrapped figure).
[[nodiscard]] inline bool add_cents(int64_t a, int64_t b, int64_t& out) {
  return !__builtin_add_overflow(a, b, &out);
}
[[nodiscard]] inline bool sub_cents(int64_t a, int64_t b, int64_t& out) {
  return !__builtin_sub_overflow(a, b, &out);
}

// Money in and money out of some rows, each summed in exact cents.
struct Totals {
  int64_t in = 0;
  int64_t out = 0;
  // Adds an amount (never below zero) to its side; false when the sum
  // would leave the range of 64-bit cents.
  [[nodiscard]] bool add(int64_t amount, bool incoming) {
    int64_t& total = incoming ? in : out;
    return add_cents(total, amount, total);
  }
  // Whether `amount` is the money in or the money out so far: a line that
  // prints the month's total rather than a transaction.
  bool is_total(int64_t amount) const { return amount == in || amount == out; }
};

}  // namespace quill
