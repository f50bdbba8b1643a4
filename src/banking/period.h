// Date order and statement period: looks at a whole statement at once to
// decide whether its numeric dates are day-first or month-first, finds the
// statement period printed outside the tables (or a printed date to anchor the
// rows to), gives every row a full date where it can, and finishes the rows
// with their running balances. A date that cannot be settled is left absent,
// never guessed; nothing here fails.
//
// The order is settled only by what the statement prints: a date that reads
// one way alone (a day above 12) in its tables' date columns or on its lines
// outside them, or, where every date reads both ways, the period and the
// statement date it prints of itself, under one order and not the other.
// How long the rows would run under each order decides nothing: a yearly
// statement with a payment on the first of each month reads as well within
// one January as across the year. Where nothing settles it and a date reads
// as two different days, dates_read_either_way says so and the verdict
// keeps nothing.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <memory>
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

// `column_dates` are the texts of every date printed in the date columns of
// the statement's tables, rows and balance lines alike: they settle the
// order with the rows' own. `closing_date` is the date printed on the
// tables' line of the closing balance (AccountSection::closing_date): the
// period's end, which dates the statement as a line outside the tables that
// prints that end alone would (a date with its year, no row after it).
DatedRows resolve_row_dates(const std::vector<RowToDate>& rows, const std::vector<std::string>& other_lines,
                            int64_t opening, const std::vector<std::string>& column_dates = {},
                            const std::optional<std::string>& closing_date = std::nullopt);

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

// Whether a line outside the tables that dates the statement names its one
// date the statement's own ("Statement date", "Datum", "Date d'arrêté"):
// that date is the statement's, before the end of any period it prints.
bool names_the_statement_date(std::string_view line);

// What the statement prints of its own dates: the full dates of each line
// that dates it (a period is such a line with two), and the dates of those
// that name the statement's own date, a run of a line that prints that date
// with its label alone (LineDates::run_date) among them.
struct OwnDates {
  std::vector<std::vector<DateToken>> dating_lines;
  std::vector<DateToken> statement_dates;
  // The orders its lines spell out as the form of its dates: "(dd/mm/yyyy)"
  // under a date column's heading, "MM/DD/YY", "TT.MM.JJJJ", "jj/mm/aaaa".
  std::vector<DateOrder> forms;
};

// The order a word spells out as a date's form, where it is one: the day
// written with d, t or j, the month with m, the year (last, or left out)
// with y, j or a ("dd/mm/yyyy", "MM/DD", "TT.MM.JJJJ", "jj/mm/aaaa",
// "d/m/yy"; two single letters, as "t/m", are none).
std::optional<DateOrder> date_form_order(std::string_view word);

// The order by votes: a token that reads only one way (rows first, then the
// lines' full dates), and a form the statement spells out (own_dates), vote
// for that way; votes both ways are Undecided.
// Without votes, where some token reads as two different days, the order
// one of them contradicts and the other does not (own_dates: a period whose
// ends do not read as a period, a row date outside it, a row printed with
// its year after the statement's date) is the other; else Undecided. With
// nothing that reads two ways, DayFirst.
DateOrder decide_date_order(const std::vector<DateToken>& row_tokens,
                            const std::vector<std::vector<DateToken>>& line_dates, const OwnDates& own_dates = {});

// What one line outside the tables prints of dates: its full dates
// (find_period_dates), whether it dates the statement and names its one
// date the statement's own, and the date forms it spells out.
struct LineDates {
  std::vector<DateToken> dates;
  // The numeric dates without a year of a line that names a balance
  // ("Closing balance 31/12"): they show the order the days are written in.
  std::vector<DateToken> balance_dates;
  bool dates_statement = false;
  bool names_its_date = false;
  // The statement's own date, printed in a run of a line that does not date
  // it as a whole: a label of that date and the date alone, set apart from
  // the line's other words by a wide gap (a tab in the line's text).
  std::optional<DateToken> run_date;
  // The moment the statement was made, printed in a run as a date and its
  // time of day alone ("02/05/2025 às 09:13:18h"): its date where no label
  // names one.
  std::optional<DateToken> printed_moment;
  // The statement's period, printed in a run after a word that names it,
  // where the words before that word keep the line from dating it.
  std::vector<DateToken> run_period;
  std::vector<DateOrder> forms;
};
LineDates line_dates_of(std::string_view line);

// Remembers line_dates_of for one statement (see text_memo.h).
using LineDatesMemo = TextMemo<LineDates, struct LineDatesTag>;

// What all of a statement's lines outside the tables print of dates, as the
// date order and the rows' dates are weighed against them.
struct PrintedLineDates;

// Remembers, for the length of one scope on one thread, the dates of the
// last lines outside the tables asked of. Every reading of a statement, and
// every section of each, asks of the same lines (each reading's copy of
// the layout's): gathering each line's dates anew for every one of them
// costs more than the look-up of each line does. While a scope lives, lines
// equal to the last ones are answered from what was gathered of them; with
// none alive, every question is gathered anew, as an inner scope's first
// question is.
class PrintedLineDatesMemo {
 public:
  PrintedLineDatesMemo();
  ~PrintedLineDatesMemo();
  PrintedLineDatesMemo(const PrintedLineDatesMemo&) = delete;
  PrintedLineDatesMemo& operator=(const PrintedLineDatesMemo&) = delete;

  // The dates `other_lines` print, or what the innermost live scope gathered
  // of lines equal to them.
  static std::shared_ptr<const PrintedLineDates> answer(const std::vector<std::string>& other_lines);

 private:
  static PrintedLineDatesMemo*& current();

  std::vector<std::string> lines_;
  std::shared_ptr<const PrintedLineDates> dates_;
  PrintedLineDatesMemo* outer_;
};

// Whether the statement's dates, as its date columns (`column_dates`) and
// its lines outside the tables print them, settle on no order while some
// date of its columns reads as two different days, and a year is printed
// to place them in (a line that dates the statement, a date with its
// year): any date kept of it would be a guess.
bool dates_read_either_way(const std::vector<std::string>& column_dates, const std::vector<std::string>& other_lines);

// Days spanned by the row dates walked under `order` (DayFirst or MonthFirst),
// or nothing when the order does not fit them. A measure, never a decision.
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

// The starts of the periods the statement's lines print (the lines that
// date it, with two dates) that hold every day from `first` to `last`, each
// read in every order under which it is a period holding them: the day the
// statement's rows begin from, however its numbers are written.
std::vector<CalendarDate> period_starts_holding(const std::vector<std::string>& other_lines, const CalendarDate& first,
                                                const CalendarDate& last);

// Whether `date`, the text of a date a balance brought forward prints, is
// the start of a period the statement's lines print that holds every day
// from `first` to `last`, or the day before that start: the balance at the
// period's start. A page's balance brought from the page before is the one
// its last row left, dated (where dated at all) on that row's day, inside
// the period. Period and date are read in the order the statement's dates
// settle on, as resolve_row_dates dates its rows (`column_dates`, the date
// among them, and its lines outside the tables); where they settle on none,
// only a date both orders read so is.
bool dates_a_period_start(const std::vector<std::string>& other_lines, const std::vector<std::string>& column_dates,
                          std::string_view date, const CalendarDate& first, const CalendarDate& last);

// Calendar helpers, exposed for the tests.
int64_t day_number(const CalendarDate& d);
bool date_exists(int32_t year, uint32_t month, uint32_t day);

}  // namespace quill
