// Date order and statement period: looks at a whole statement at once to
// decide whether its numeric dates are day-first or month-first, finds the
// statement period printed outside the tables (or a printed date to anchor the
// rows to), gives every row a full date where it can, and finishes the rows
// with their running balances. A date that cannot be settled is left absent,
// never guessed; nothing here fails.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "banking/dates.h"
#include "banking/statement.h"
#include "banking/text_memo.h"

namespace quill {

enum class DateOrder { DayFirst = 0, MonthFirst = 1, Undecided = 2 };

// One row handed to resolve_row_dates.
struct RowToDate {
  std::string description;
  std::optional<std::string> date;  // the text of its date token, or a carried date
  int64_t amount = 0;               // never below zero
  Direction direction = Direction::In;
};

struct DatedRows {
  std::vector<StatementRow> rows;
  std::optional<CalendarDate> statement_date;
  // The running balance left the range of 64-bit cents: the rows' balances are
  // not meaningful and the statement must not be taken as proven.
  bool overflow = false;
};

DatedRows resolve_row_dates(const std::vector<RowToDate>& rows, const std::vector<std::string>& other_lines,
                            int64_t opening);

// The full dates of one line outside the tables (find_full_dates), and one
// more where the line prints a period whose start leaves its year to the end:
// "11 June to 10 July 2019" or "11 Jun - 10 Jul 2019" gives 11 June 2019 and
// 10 July 2019, the start in the year before when it would not come first
// ("9 December to 8 January 2020"). Only a line whose one full date is that
// end gains its start, so the line stays a candidate period of two dates.
std::vector<DateToken> find_period_dates(std::string_view line);

// Remembers find_period_dates for one statement (see text_memo.h).
using PeriodDatesMemo = TextMemo<std::vector<DateToken>, struct PeriodDatesTag>;

// Whether a line outside the tables dates the statement: its words, apart
// from its dates and numbers, are all labels of a statement's own date or
// period ("Statement date", "Period", "Printed", "As at"; "from" and "to" only
// on a line with both ends of a period, `dates_on_line` of two or more). A
// sentence with a date in it does not.
bool dates_the_statement(std::string_view line, size_t dates_on_line);

DateOrder decide_date_order(const std::vector<DateToken>& row_tokens,
                            const std::vector<std::vector<DateToken>>& line_dates);

// Days spanned by the row dates walked under `order` (DayFirst or MonthFirst),
// or nothing when the order does not fit them.
std::optional<int64_t> dates_fit_order(const std::vector<DateToken>& row_tokens, DateOrder order);

struct AppliedOrder {
  std::optional<CalendarDate> statement_date;
  std::vector<std::optional<CalendarDate>> row_dates;
};
AppliedOrder apply_date_order(const std::vector<std::optional<DateToken>>& row_tokens,
                              const std::vector<std::vector<DateToken>>& line_dates, DateOrder order);

std::optional<CalendarDate> place_in_period(const std::optional<DateToken>& token, DateOrder order,
                                            const CalendarDate& from, const CalendarDate& to);

// A row's date for anchoring: its own (year printed), relative (year counted
// from the rows before it, starting at 0; the day need not exist), or none.
struct OwnDate {
  CalendarDate date;
};
struct RelativeDate {
  CalendarDate date;
};
using RowYear = std::variant<std::monostate, OwnDate, RelativeDate>;
std::vector<RowYear> relative_years(const std::vector<std::optional<DateToken>>& row_tokens, DateOrder order);

// Calendar helpers, exposed for the tests.
int64_t day_number(const CalendarDate& d);
bool date_exists(int32_t year, uint32_t month, uint32_t day);

}  // namespace quill
