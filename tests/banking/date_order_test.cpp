// The order of a statement's numeric dates, settled only by what it prints:
// a date that reads one way alone, a date form it spells out, its period in
// numbers or in words, its own date; never by how long the rows would run.
// Where nothing settles it, no date is kept and the verdict is told so.
#include <gtest/gtest.h>

#include "banking/period.h"

namespace quill {
namespace {

std::vector<RowToDate> rows_on(const std::vector<std::string>& dates) {
  std::vector<RowToDate> rows;
  for (const auto& d : dates) rows.push_back(RowToDate{"row", d, 100, Direction::Out});
  return rows;
}

struct OrderCase {
  const char* what;
  std::vector<std::string> rows;
  std::vector<std::string> lines;
  std::vector<std::string> other_column_dates;  // balance lines' dates in the date column
  const char* statement_date;                   // nullptr for none
  std::vector<const char*> row_dates;           // nullptr for none
  bool either_way;                              // dates_read_either_way
};

const std::vector<std::string> kFifths = {"05/01/2026", "05/01/2026", "05/02/2026",
                                          "05/02/2026", "05/03/2026", "05/03/2026"};
const std::vector<const char*> kFifthsRead = {"2026-01-05", "2026-01-05", "2026-02-05",
                                              "2026-02-05", "2026-03-05", "2026-03-05"};
const std::vector<const char*> kNoDates(6, nullptr);

std::vector<std::string> dotted(std::vector<std::string> dates) {
  for (auto& d : dates)
    for (auto& c : d)
      if (c == '/') c = '.';
  return dates;
}

std::vector<std::string> yearly_loan() {
  std::vector<std::string> rows;
  for (int m = 1; m <= 12; ++m) rows.push_back((m < 10 ? "01/0" : "01/") + std::to_string(m) + "/2025");
  return rows;
}

TEST(DateOrder, SettledOnlyByWhatThePagePrints) {
  std::vector<const char*> loan_read, loan_none(12, nullptr);
  std::vector<std::string> loan_texts;
  for (int m = 1; m <= 12; ++m)
    loan_texts.push_back("2025-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-01");
  for (const auto& t : loan_texts) loan_read.push_back(t.c_str());
  const OrderCase cases[] = {
      {"period in English words",
       kFifths,
       {"Statement period 1 January 2026 to 31 March 2026"},
       {},
       "2026-03-31",
       kFifthsRead,
       false},
      {"period in German words, dotted dates",
       dotted(kFifths),
       {"Zeitraum 01. Januar 2026 bis 31. M\u00e4rz 2026"},
       {},
       "2026-03-31",
       kFifthsRead,
       false},
      {"period in French words",
       kFifths,
       {"P\u00e9riode du 1er janvier au 31 mars 2026"},
       {},
       "2026-03-31",
       kFifthsRead,
       false},
      {"period in Spanish words",
       kFifths,
       {"Periodo del 1 de enero al 31 de marzo de 2026"},
       {},
       "2026-03-31",
       kFifthsRead,
       false},
      {"period in Portuguese words",
       kFifths,
       {"Per\u00edodo de 1 de janeiro a 31 de mar\u00e7o de 2026"},
       {},
       "2026-03-31",
       kFifthsRead,
       false},
      {"period in French words, both years",
       kFifths,
       {"P\u00e9riode du 1er janvier 2026 au 31 mars 2026"},
       {},
       "2026-03-31",
       kFifthsRead,
       false},
      // 1 March to 1 April, or 3 January to 4 January: only the first holds the rows.
      {"period in numbers that read both ways",
       {"05/03", "10/03", "01/04"},
       {"Period 01/03/2026 to 01/04/2026"},
       {},
       "2026-04-01",
       {"2026-03-05", "2026-03-10", "2026-04-01"},
       false},
      // Month first, the statement would be dated 4 January before its rows of May.
      {"a statement date its rows come before",
       kFifths,
       {"Statement date 01/04/2026"},
       {},
       "2026-04-01",
       kFifthsRead,
       false},
      {"a date form under a heading",
       kFifths,
       {"Transaction date (mm/dd/yyyy)", "Statement date 06/03/2026"},
       {},
       "2026-06-03",
       {"2026-05-01", "2026-05-01", "2026-05-02", "2026-05-02", "2026-05-03", "2026-05-03"},
       false},
      {"a balance line dated 31/12 in the column", kFifths, {}, {"31/12/2025"}, nullptr, kFifthsRead, false},
      {"a balance line outside the tables dated 31/12",
       kFifths,
       {"Opening balance 31/12 1,200.00"},
       {},
       nullptr,
       kFifthsRead,
       false},
      // A page number is no balance's date: it settles nothing.
      {"a page number", kFifths, {"Statement 4400 1200", "Page 1/13"}, {}, nullptr, kNoDates, true},
      {"a day above 12 in the column",
       {"05/01/2026", "13/01/2026", "05/02/2026"},
       {},
       {},
       nullptr,
       {"2026-01-05", "2026-01-13", "2026-02-05"},
       false},
      // Nothing settles them: the rows run as well from January to March as
      // over the first days of May, and no date is kept of either.
      {"nothing printed settles them", kFifths, {"Statement of account 4400 1200"}, {}, nullptr, kNoDates, true},
      {"a period both readings hold",
       kFifths,
       {"Statement period 1 January 2026 to 31 May 2026"},
       {},
       nullptr,
       kNoDates,
       true},
      {"a yearly loan paid on the 1st",
       yearly_loan(),
       {"Statement period 1 January 2025 to 31 December 2025"},
       {},
       nullptr,
       loan_none,
       true},
      {"the same yearly loan with a balance dated at the year's end",
       yearly_loan(),
       {"Statement period 1 January 2025 to 31 December 2025", "Balance at 31/12/2025"},
       {},
       "2025-12-31",
       loan_read,
       false},
      // A date read both ways that gives the same day settles nothing and needs nothing.
      {"dates the same both ways", {"05/05/2026", "06/06/2026"}, {}, {}, nullptr, {"2026-05-05", "2026-06-06"}, false},
      // Without a year anywhere, no order would date a row: nothing is guessed.
      {"no year printed", {"05/01", "05/02"}, {}, {}, nullptr, {nullptr, nullptr}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> column = c.rows;
    column.insert(column.end(), c.other_column_dates.begin(), c.other_column_dates.end());
    const DatedRows got = resolve_row_dates(rows_on(c.rows), c.lines, 0, column);
    if (c.statement_date) {
      ASSERT_TRUE(got.statement_date) << c.what;
      EXPECT_EQ(date_text(*got.statement_date), c.statement_date) << c.what;
    } else {
      EXPECT_FALSE(got.statement_date) << c.what << " gave " << date_text(*got.statement_date);
    }
    ASSERT_EQ(got.rows.size(), c.row_dates.size()) << c.what;
    for (size_t i = 0; i < c.row_dates.size(); ++i)
      EXPECT_EQ(got.rows[i].occurred_on,
                c.row_dates[i] ? std::optional<std::string>(c.row_dates[i]) : std::optional<std::string>())
          << c.what << " row " << i;
    EXPECT_EQ(dates_read_either_way(column, c.lines), c.either_way) << c.what;
  }
}

TEST(DateOrder, ItsOwnDateBeforeThePeriodsEnd) {
  const std::vector<std::string> rows = {"07.12.2021", "09.12.2021", "30.12.2021"};
  const struct {
    std::vector<std::string> lines;
    const char* statement_date;
  } cases[] = {
      {{"Datum 30.12.2021", "01.10.2021 bis 31.12.2021"}, "2021-12-30"},
      {{"01.10.2021 bis 31.12.2021"}, "2021-12-31"},
      {{"Statement date: 30/12/2021", "Period 01/12/2021 to 31/12/2021"}, "2021-12-30"},
      {{"Date d'arr\u00eat\u00e9 30/12/2021", "P\u00e9riode du 01/12/2021 au 31/12/2021"}, "2021-12-30"},
      // Two dates named the statement's that differ name none: the period's end.
      {{"Datum 30.12.2021", "Datum 29.12.2021", "01.12.2021 bis 31.12.2021"}, "2021-12-31"},
  };
  for (const auto& c : cases) {
    const DatedRows got = resolve_row_dates(rows_on(rows), c.lines, 0, rows);
    ASSERT_TRUE(got.statement_date) << c.lines.front();
    EXPECT_EQ(date_text(*got.statement_date), c.statement_date) << c.lines.front();
    EXPECT_EQ(got.rows[2].occurred_on, "2021-12-30") << c.lines.front();
  }
}

TEST(DateOrder, DateFormsSpelledOut) {
  const struct {
    const char* word;
    std::optional<DateOrder> order;
  } cases[] = {
      {"dd/mm/yyyy", DateOrder::DayFirst},
      {"(dd/mm/yyyy)", DateOrder::DayFirst},
      {"MM/DD/YY", DateOrder::MonthFirst},
      {"mm/dd", DateOrder::MonthFirst},
      {"TT.MM.JJJJ", DateOrder::DayFirst},
      {"jj/mm/aaaa", DateOrder::DayFirst},
      {"DD-MM-YYYY", DateOrder::DayFirst},
      {"yyyy-mm-dd", std::nullopt},
      {"mm/yy", std::nullopt},
      {"dd/mm/y", std::nullopt},
      {"ddd/mm", std::nullopt},
      {"dd/mm/yyyy/x", std::nullopt},
      {"add/mm", std::nullopt},
      {"d/m/yyyy", DateOrder::DayFirst},
      {"m/d/yy", DateOrder::MonthFirst},
      {"d/m", std::nullopt},
      {"t/m", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(date_form_order(c.word), c.order) << c.word;
}

TEST(DateOrder, WordsThatNameTheStatementsDate) {
  for (const char* line : {"Statement date 30/12/2021", "Datum 30.12.2021", "Date d'arr\u00eat\u00e9 30/12/2021",
                           "Fecha 30/12/2021", "Data 30/12/2021", "Tarikh 30/12/2021"})
    EXPECT_TRUE(names_the_statement_date(line)) << line;
  for (const char* line : {"Printed 30/12/2021", "Period 01/12/2021 to 31/12/2021", "Balance at 31/12/2021"})
    EXPECT_FALSE(names_the_statement_date(line)) << line;
}

// A balance brought forward dated the period's start, or the day before it,
// is the period's opening only read in the order the statement's dates
// settle on: read the other way, a period whose ends read both ways and a
// date a month before its start meet as start and day before. Unsettled,
// only a date both orders read so is.
TEST(DateOrder, ABalanceBroughtForwardAtThePeriodsStartInTheOrderThePageSettles) {
  const CalendarDate first{2024, 3, 13}, last{2024, 4, 29};
  const struct {
    const char* what;
    std::vector<std::string> column_dates;
    const char* period;
    const char* brought_forward;
    bool at_its_start;
  } cases[] = {
      {"day first, the period's start",
       {"13/03/2024", "29/04/2024"},
       "Period 01/02/2024 to 05/05/2024",
       "01/02/2024",
       true},
      {"day first, the day before",
       {"13/03/2024", "29/04/2024"},
       "Period 01/02/2024 to 05/05/2024",
       "31/01/2024",
       true},
      {"day first, a month before, the day before read month first",
       {"13/03/2024", "29/04/2024"},
       "Period 01/02/2024 to 05/05/2024",
       "01/01/2024",
       false},
      {"day first, dotted, a month before",
       {"13.03.2024", "29.04.2024"},
       "Zeitraum 01.02.2024 bis 05.05.2024",
       "01.01.2024",
       false},
      {"month first, the period's start",
       {"03/13/2024", "04/29/2024"},
       "Period 02/01/2024 to 05/05/2024",
       "02/01/2024",
       true},
      {"month first, the day before",
       {"03/13/2024", "04/29/2024"},
       "Period 02/01/2024 to 05/05/2024",
       "01/31/2024",
       true},
      {"month first, a month before, the day before read day first",
       {"03/13/2024", "04/29/2024"},
       "Period 02/01/2024 to 05/05/2024",
       "01/01/2024",
       false},
      {"unsettled, the start both ways",
       {"13/03/2024", "03/14/2024"},
       "Period 01/02/2024 to 05/05/2024",
       "01/02/2024",
       true},
      {"unsettled, the day before one way only",
       {"13/03/2024", "03/14/2024"},
       "Period 01/02/2024 to 05/05/2024",
       "01/01/2024",
       false},
      {"a date inside the period",
       {"13/03/2024", "29/04/2024"},
       "Period 01/02/2024 to 05/05/2024",
       "12/03/2024",
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dates_a_period_start({c.period}, c.column_dates, c.brought_forward, first, last), c.at_its_start)
        << c.what;
}

}  // namespace
}  // namespace quill
