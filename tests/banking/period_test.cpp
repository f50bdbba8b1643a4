// Date order and statement period: the order votes and walks, the range and
// anchor searches, and the finished rows with their balances.
#include "banking/period.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

std::vector<RowToDate> rows_dated(std::vector<const char*> dates) {
  std::vector<RowToDate> rows;
  for (const char* d : dates) {
    RowToDate r;
    r.description = "row";
    if (d) r.date = d;
    r.amount = 100;
    r.direction = Direction::Out;
    rows.push_back(r);
  }
  return rows;
}

struct PeriodCase {
  std::vector<const char*> rows;
  std::vector<std::string> lines;
  const char* statement_date;  // nullptr for none
  std::vector<const char*> row_dates;
};

// The statement's date and each row's, as resolve_row_dates gives them, are
// the case's; the case is named by its last line.
void expect_dated_as(const PeriodCase& c) {
  DatedRows got = resolve_row_dates(rows_dated(c.rows), c.lines, 0);
  std::string label = c.lines.empty() ? std::string(c.rows.front()) : c.lines.back();
  if (c.statement_date) {
    ASSERT_TRUE(got.statement_date) << label;
    EXPECT_EQ(date_text(*got.statement_date), c.statement_date) << label;
  } else {
    EXPECT_FALSE(got.statement_date) << label << " gave " << date_text(*got.statement_date);
  }
  ASSERT_EQ(got.rows.size(), c.row_dates.size());
  for (size_t i = 0; i < c.row_dates.size(); ++i)
    EXPECT_EQ(got.rows[i].occurred_on,
              c.row_dates[i] ? std::optional<std::string>(c.row_dates[i]) : std::optional<std::string>())
        << label << " row " << i;
}

TEST(ResolveRowDates, StatementDateAndRowDates) {
  const PeriodCase cases[] = {
      {{"03/01", "15/01", "30/01"},
       {"Period 01/01/2024 to 31/01/2024"},
       "2024-01-31",
       {"2024-01-03", "2024-01-15", "2024-01-30"}},
      {{"03/01", "15/01", "30/01"}, {}, nullptr, {nullptr, nullptr, nullptr}},
      {{"03/01", "15/01", "30/01"}, {"Printed 05/02/2024"}, "2024-02-05", {"2024-01-03", "2024-01-15", "2024-01-30"}},
      {{"03/01", "15/01", "30/01"}, {"Printed 20/01/2024"}, nullptr, {nullptr, nullptr, nullptr}},
      {{"20/12", "28/12", "03/01", "10/01"},
       {"15/12/2023 to 14/01/2024"},
       "2024-01-14",
       {"2023-12-20", "2023-12-28", "2024-01-03", "2024-01-10"}},
      {{"20/12", "28/12", "03/01", "10/01"},
       {"14/01/2024"},
       "2024-01-14",
       {"2023-12-20", "2023-12-28", "2024-01-03", "2024-01-10"}},
      {{"01/01", "02/01", "05/02", "06/02"},
       {"01/01/2024 to 31/01/2024"},
       nullptr,
       {nullptr, nullptr, nullptr, nullptr}},
      {{"05/01", "06/01"},
       {"01/01/2024 to 29/02/2024", "01/01/2024 to 31/01/2024"},
       "2024-01-31",
       {"2024-01-05", "2024-01-06"}},
      {{"05/01", "06/01"},
       {"01/01/2024 to 31/01/2024", "01/01/2023 to 31/01/2023"},
       "2023-01-31",
       {"2023-01-05", "2023-01-06"}},
      {{"05/01", "06/01"}, {"31/01/2024 to 01/01/2024"}, "2024-01-31", {"2024-01-05", "2024-01-06"}},
      {{"05/01/2020", "06/01", "07/01"},
       {"01/01/2024 to 31/01/2024"},
       "2024-01-31",
       {"2020-01-05", "2024-01-06", "2024-01-07"}},
      {{"29/02"}, {"31/03/2024"}, nullptr, {nullptr}},
      {{"29/02", "01/03"}, {"31/03/2024"}, "2024-03-31", {"2024-02-29", "2024-03-01"}},
      {{"29/02"}, {"01/02/2024 to 31/03/2024"}, "2024-03-31", {"2024-02-29"}},
      {{"31/04", "01/05"}, {"31/05/2024"}, "2024-05-31", {nullptr, "2024-05-01"}},
      {{"15/06", "20/06"}, {"01/01/2023 to 31/12/2024"}, "2024-12-31", {"2023-06-15", "2023-06-20"}},
      {{"10/01", "03/01", "28/12", "20/12"},
       {"14/01/2024", "31/12/2023", "20/02/2024"},
       "2024-01-14",
       {"2024-01-10", "2024-01-03", "2023-12-28", "2023-12-20"}},
      {{"01/13", "01/14"}, {"Period 01/01/2024 to 01/31/2024"}, "2024-01-31", {"2024-01-13", "2024-01-14"}},
      {{"13/01", "01/13"}, {"01/01/2024 to 31/01/2024"}, nullptr, {nullptr, nullptr}},
  };
  for (const auto& c : cases) {
    DatedRows got = resolve_row_dates(rows_dated(c.rows), c.lines, 0);
    std::string label = c.rows.front();
    if (c.statement_date) {
      ASSERT_TRUE(got.statement_date) << label;
      EXPECT_EQ(date_text(*got.statement_date), c.statement_date) << label;
    } else {
      EXPECT_FALSE(got.statement_date) << label;
    }
    ASSERT_EQ(got.rows.size(), c.row_dates.size());
    for (size_t i = 0; i < c.row_dates.size(); ++i) {
      if (c.row_dates[i])
        EXPECT_EQ(got.rows[i].occurred_on, std::optional<std::string>(c.row_dates[i])) << label << " row " << i;
      else
        EXPECT_FALSE(got.rows[i].occurred_on) << label << " row " << i;
    }
  }
}

// Only a line that dates the statement places its rows and gives its date:
// its period, its statement date, the day it was printed. A date in a sentence
// about something else does neither, however near the rows it lies.
TEST(ResolveRowDates, ASentencesDateNeverDatesTheStatement) {
  const std::vector<const char*> feb_to_mar = {"10/02", "20/02", "01/03", "09/03"};
  const PeriodCase cases[] = {
      // The period line without its year is not understood, and the only full
      // date is a notice: nothing dates the statement.
      {feb_to_mar,
       {"Statement period 10 Feb - 9 Mar", "From 15 May 2024 our fees change"},
       nullptr,
       {nullptr, nullptr, nullptr, nullptr}},
      {feb_to_mar, {"Payment due date 25/03/2024"}, nullptr, {nullptr, nullptr, nullptr, nullptr}},
      {feb_to_mar, {"Your next statement will be sent on 9 April 2024"}, nullptr, {nullptr, nullptr, nullptr, nullptr}},
      // Two dates in a sentence are no period either, even with every row inside.
      {feb_to_mar,
       {"Between 1 February 2024 and 31 March 2024 we charged you 3.00 in fees"},
       nullptr,
       {nullptr, nullptr, nullptr, nullptr}},
      {feb_to_mar, {"Ab 15.05.2024 gelten neue Preise"}, nullptr, {nullptr, nullptr, nullptr, nullptr}},
      // The statement's own date line beside the notice dates it.
      {feb_to_mar,
       {"From 15 May 2024 our fees change", "Statement date: 9 March 2024"},
       "2024-03-09",
       {"2024-02-10", "2024-02-20", "2024-03-01", "2024-03-09"}},
      {feb_to_mar,
       {"Statement period 10 February to 9 March 2024", "From 15 May 2024 our fees change"},
       "2024-03-09",
       {"2024-02-10", "2024-02-20", "2024-03-01", "2024-03-09"}},
      {feb_to_mar,
       {"Kontoauszug vom 09.03.2024", "Ab 15.05.2024 gelten neue Preise"},
       "2024-03-09",
       {"2024-02-10", "2024-02-20", "2024-03-01", "2024-03-09"}},
      // Rows printed with their year keep it when nothing dates the statement.
      {{"13/02/2024", "09/03/2024"}, {"From 15 May 2024 our fees change"}, nullptr, {"2024-02-13", "2024-03-09"}},
      {{"13/02/2024", "09/03"}, {}, nullptr, {"2024-02-13", nullptr}},
  };
  for (const auto& c : cases) expect_dated_as(c);
}

TEST(DatesTheStatement, LabelsDateItSentencesDoNot) {
  struct Case {
    const char* line;
    bool dates_it;
  } cases[] = {
      {"14/01/2024", true},
      {"Statement date: 9 March 2024", true},
      {"Printed 05/02/2024", true},
      {"Issued 8 July 2019", true},
      {"As at 9 March 2024", true},
      {"Period 01/01/2024 to 31/01/2024", true},
      {"Period (01/01/2024 \u2013 31/01/2024)", true},
      {"01.01.2024-31.01.2024", true},
      {"Your statement 11 Jun - 10 Jul 2019", true},
      {"From 1 January 2024 to 31 January 2024", true},
      {"9 March 2024 Page 1 of 2", true},
      {"Account 12345678 Statement date 09/03/2024", true},
      {"Sort code 40-12-34 Account number 41234567 Statement date 9 March 2024", true},
      {"Branch closes on 15 May 2024", false},
      {"Closing balance on 9 March 2024 1,234.56", true},
      {"Kontoauszug vom 09.03.2024", true},
      {"Relevé du 01/02/2024 au 09/03/2024", true},
      {"Date d'arrêté : 09/03/2024", true},
      {"Fecha de emisión: 09/03/2024", true},
      {"Statement date 1st March 2024", true},
      {"对账单日期 2024年3月15日", true},
      {"2024년 3월 15일 발행일", true},
      {"From 15 May 2024 our fees change", false},
      {"From 15 May 2024", false},
      {"Payment due date 25/03/2024", false},
      {"Next statement date 9 April 2024", false},
      {"Your next statement will be sent on 9 April 2024", false},
      {"Interest rates change on 1 April 2024.", false},
      {"Date of birth 01/01/1980", false},
      {"Between 1 Feb 2024 and 31 Mar 2024 we charged you 3.00 in fees", false},
      {"Ab 15.05.2024 gelten neue Preise", false},
      {"\u00c0 partir du 15/05/2024 vos frais changent", false},
      {"Offer ends 15 May 2024", false},
      // Labels printed in two languages, the second after a slash.
      {"DARI /FROM 01/04/2025 SEHINGGA /UNTIL 30/04/2025", true},
      {"Tanggal Laporan : 03/06/25", true},
      {"Periode Transaksi : 01/05/25 - 31/05/25", true},
      {"结单日期 : 31/05/2025", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dates_the_statement(c.line, find_period_dates(c.line).size()), c.dates_it) << c.line;
}

// A line's text marks with a tab each gap wider than a few characters
// between its runs of words. A run that prints a label of the statement's own
// date and that date alone dates the statement, whatever the line's other
// runs print; a run with any other word in it does not, and the date is
// never a row's.
TEST(ResolveRowDates, ALabelledDateSetApartOnItsLineDatesTheStatement) {
  const std::vector<const char*> april = {"10/04", "20/04", "28/04"};
  const std::vector<const char*> dated_april = {"2025-04-10", "2025-04-20", "2025-04-28"};
  const std::vector<const char*> none = {nullptr, nullptr, nullptr};
  const PeriodCase cases[] = {
      {april, {"5101 - VILLA TESEI\tEmitido el   05/05/2025\tFrecuencia MENSUAL"}, "2025-05-05", dated_april},
      {april, {"Branch 12 High Street\tIssued on 05/05/2025\tMonthly"}, "2025-05-05", dated_april},
      {april, {"Agence de Lyon\tDate d'\u00e9mission 05/05/2025\tMensuel"}, "2025-05-05", dated_april},
      {april, {"Filiale Berlin\tErstellt am 05.05.2025\tMonatlich"}, "2025-05-05", dated_april},
      {april, {"Ag\u00eancia 0001\tEmitido em 05/05/2025\tMensal"}, "2025-05-05", dated_april},
      {april, {"Sucursal Centro\tFecha 05/05/2025\tFrecuencia MENSUAL"}, "2025-05-05", dated_april},
      // The same words in one run are a line with other words in it.
      {april, {"5101 - VILLA TESEI Emitido el 05/05/2025 Frecuencia MENSUAL"}, nullptr, none},
      // A run with a word or a number beside the label and its date.
      {april, {"Branch 12\tCheque issued on 05/05/2025\tMonthly"}, nullptr, none},
      {april, {"Filiale Berlin\tErstellt am 05.05.2025 von Filiale\tMonatlich"}, nullptr, none},
      {april, {"Branch 12\tIssued on 05/05/2025 4417\tMonthly"}, nullptr, none},
      // A label of another date, and a run of a date without its label.
      {april, {"Branch 12\tValue date 05/05/2025\tMonthly"}, nullptr, none},
      {april, {"Frecuencia MENSUAL\t05/05/2025"}, nullptr, none},
      // Two runs that name two different days name none.
      {april, {"Emitido el 05/05/2025\tIssued on 06/05/2025"}, nullptr, none},
      // Labelled dates set close together in one run: each label names the
      // date after it, and the statement's own dates it as its run would.
      {april, {"Payment due 20/05/2025 Issued on 05/05/2025"}, "2025-05-05", dated_april},
      {april, {"FATURA 11/05/2025 EMISS\u00c3O E ENVIO 05/05/2025"}, "2025-05-05", dated_april},
      {april, {"F\u00e4llig am 20.05.2025 Erstellt am 05.05.2025"}, "2025-05-05", dated_april},
      // Words after the last date are its label's; two of the statement's
      // own that differ name none.
      {april, {"Vencimento 20/05/2025 Emitido em 05/05/2025 Ag\u00eancia 0001"}, nullptr, none},
      {april, {"Payment due 20/05/2025 Issued on 05/05/2025 Statement date 06/05/2025"}, nullptr, none},
      // A printed period places the rows; the date the statement names its
      // own is its date, as a whole line naming it would be.
      {{"20/12", "28/12"},
       {"Period 01/12/2024 to 31/12/2024", "Branch 12\tIssued on 05/01/2025\tMonthly"},
       "2025-01-05",
       {"2024-12-20", "2024-12-28"}},
      // A row without its date stays without one.
      {{"10/04", nullptr, "28/04"},
       {"Branch 12\tIssued on 05/05/2025\tMonthly"},
       "2025-05-05",
       {"2025-04-10", nullptr, "2025-04-28"}},
  };
  for (const auto& c : cases) expect_dated_as(c);
}

// A run whose period follows a word naming it is the statement's period,
// whatever words come before that word; after it, only the two ends, the
// words that join them and punctuation may be printed.
TEST(ResolveRowDates, APeriodAfterItsLabelDatesTheStatement) {
  const std::vector<const char*> june = {"10/06", "20/06", "28/06"};
  const std::vector<const char*> dated_june = {"2025-06-10", "2025-06-20", "2025-06-28"};
  const std::vector<const char*> none = {nullptr, nullptr, nullptr};
  const PeriodCase cases[] = {
      {june, {"Transaction Period: From 01/06/2025 To 30/06/2025\tIFSC Code: ABCD0001056"}, "2025-06-30", dated_june},
      {june,
       {"Statement of Example Bank Account No : 925020032025097 for the period ( From : 01/06/2025 To : 30/06/2025 )"},
       "2025-06-30",
       dated_june},
      {june, {"Girokonto Musterbank Zeitraum 01.06.2025 bis 30.06.2025\tIBAN DE00 1234"}, "2025-06-30", dated_june},
      {june, {"Compte courant Banque Exemple p\u00e9riode du 01/06/2025 au 30/06/2025"}, "2025-06-30", dated_june},
      {june, {"Cuenta N\u00f3mina Banco Ejemplo periodo del 01/06/2025 al 30/06/2025"}, "2025-06-30", dated_june},
      // A period that a sentence goes on after.
      {june, {"Our fees for the period from 01/06/2025 to 30/06/2025 change"}, nullptr, none},
      // A label with one date after it, and two dates with no label.
      {june, {"Example Bank for the period ending 30/06/2025"}, nullptr, none},
      {june, {"Example Bank from 01/06/2025 to 30/06/2025\tIFSC Code: ABCD0001056"}, nullptr, none},
      // A number after the label is no part of a period.
      {june, {"Example Bank period 7 from 01/06/2025 to 30/06/2025"}, nullptr, none},
  };
  for (const auto& c : cases) expect_dated_as(c);
}

// A period whose two ends are printed on two lines, each after its label at
// the line's start, places the rows and dates the statement by its end,
// whatever figures the lines print after those dates.
TEST(ResolveRowDates, APeriodPrintedOverTwoLinesDatesTheStatement) {
  const std::vector<const char*> june = {"10/06", "20/06", "28/06"};
  const std::vector<const char*> dated_june = {"2025-06-10", "2025-06-20", "2025-06-28"};
  const std::vector<const char*> none = {nullptr, nullptr, nullptr};
  const PeriodCase cases[] = {
      {june,
       {"From Date: 01/06/2025 Opening Balance: R2 101.35", "To Date: 30/06/2025 Closing Balance: R1 177.79"},
       "2025-06-30",
       dated_june},
      {june,
       {"Date du : 01/06/2025 Solde pr\u00e9c\u00e9dent 2 101,35", "Date au : 30/06/2025 Nouveau solde 1 177,79"},
       "2025-06-30",
       dated_june},
      {june,
       {"Fecha desde: 01/06/2025 Saldo anterior 2.101,35", "Fecha hasta: 30/06/2025 Saldo final 1.177,79"},
       "2025-06-30",
       dated_june},
      {june,
       {"Datum von: 01.06.2025 Alter Saldo 2.101,35", "Datum bis: 30.06.2025 Neuer Saldo 1.177,79"},
       "2025-06-30",
       dated_june},
      // The two ends the wrong way round, or the same end twice.
      {june,
       {"To Date: 30/06/2025 Closing Balance: 1,177.79", "From Date: 01/06/2025 Opening Balance: 2,101.35"},
       nullptr,
       none},
      {june,
       {"From Date: 01/06/2025 Opening Balance: 2,101.35", "From Date: 30/06/2025 Closing Balance: 1,177.79"},
       nullptr,
       none},
      // Labels that name no date, and ends on lines apart.
      {june, {"From 01/06/2025 our fees change", "To 30/06/2025 write to us"}, nullptr, none},
      {june,
       {"From Date: 01/06/2025 Opening Balance: 2,101.35", "Sort code 40-12-34",
        "To Date: 30/06/2025 Closing Balance: 1,177.79"},
       nullptr,
       none},
  };
  for (const auto& c : cases) expect_dated_as(c);
}

// A run that prints a date and its time of day alone, joined by the word
// for "at" or not, is the moment the statement was made: its date, even
// where a printed period placed the rows. Any other word or number in the
// run makes it something else.
TEST(ResolveRowDates, ADatePrintedWithItsTimeOfDayDatesTheStatement) {
  const std::vector<const char*> april = {"10/04", "20/04", "28/04"};
  const std::vector<const char*> dated_april = {"2025-04-10", "2025-04-20", "2025-04-28"};
  const std::vector<const char*> none = {nullptr, nullptr, nullptr};
  const char* period = "Extrato de 01/04/2025 at\u00e9 30/04/2025";
  const PeriodCase cases[] = {
      {april, {"Banco\t02/05/2025 \u00e0s 09:13:18h", period}, "2025-05-02", dated_april},
      {april, {"02/05/2025 a las 09:13", "Periodo del 01/04/2025 al 30/04/2025"}, "2025-05-02", dated_april},
      {april, {"Printed\t02/05/2025 at 9:13", "Period 01/04/2025 to 30/04/2025"}, "2025-05-02", dated_april},
      {april, {"02.05.2025 um 09:13 Uhr", "Zeitraum 01.04.2025 bis 30.04.2025"}, "2025-04-30", dated_april},
      {april, {"02/05/2025 09:13:18", "Period 01/04/2025 to 30/04/2025"}, "2025-05-02", dated_april},
      // Other words or numbers beside the date and its time.
      {april, {"02/05/2025 \u00e0s 09:13 cheque", period}, "2025-04-30", dated_april},
      {april, {"02/05/2025 \u00e0s 09:13 4417", period}, "2025-04-30", dated_april},
      {april, {"Cut-off 02/05/2025 at 09:13", period}, "2025-04-30", dated_april},
      // A label that names the statement's date comes first: a print time in
      // the page's foot may be written in another order.
      {april, {"Statement date 05/05/2025", "06/05/2025 10:21:11", period}, "2025-05-05", dated_april},
      {april, {"Tanggal Laporan : 05/05/25", "05/06/2025 10:21:11", period}, "2025-05-05", dated_april},
      // A time without a date dates nothing, and nor does a date alone.
      {april, {"\u00e0s 09:13:18h"}, nullptr, none},
      {april, {"02/05/2025 \u00e0s 9h"}, nullptr, none},
  };
  for (const auto& c : cases) expect_dated_as(c);
}

std::vector<DateToken> tokens(std::vector<const char*> texts) {
  std::vector<DateToken> out;
  for (const char* t : texts) out.push_back(*parse_date_token(t));
  return out;
}

TEST(FindPeriodDates, AStartWithoutItsYearTakesTheEndsYear) {
  using D = DateToken;
  struct Case {
    const char* line;
    std::vector<DateToken> want;
  } cases[] = {
      {"11 June to 10 July 2019", {D{2019, 11, 6, true}, D{2019, 10, 7, true}}},
      {"Your statement 11 Jun - 10 Jul 2019", {D{2019, 11, 6, true}, D{2019, 10, 7, true}}},
      {"Jun 11 to Jul 10, 2019", {D{2019, 11, 6, true}, D{2019, 10, 7, true}}},
      {"9 December to 8 January 2020", {D{2019, 9, 12, true}, D{2020, 8, 1, true}}},
      // Forms that already carry both years read as find_full_dates reads them.
      {"9 December 2019 to 8 January 2020", {D{2019, 9, 12, true}, D{2020, 8, 1, true}}},
      {"Period 01/01/2024 to 31/01/2024", {D{2024, 1, 1, false}, D{2024, 31, 1, false}}},
      {"Period 01/02/2024 - 30/04/2024", {D{2024, 1, 2, false}, D{2024, 30, 4, false}}},
      // No period: a lone date, a start that is no month-name date, a word
      // between the two ends, and a line with another full date.
      {"Printed 10 July 2019", {D{2019, 10, 7, true}}},
      {"11/06 to 10 July 2019", {D{2019, 10, 7, true}}},
      {"11 June and 10 July 2019", {D{2019, 10, 7, true}}},
      {"11 June to 10 July 2019 printed 12 July 2019", {D{2019, 10, 7, true}, D{2019, 12, 7, true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_period_dates(c.line), c.want) << c.line;
}

TEST(ResolveRowDates, APeriodWithItsYearOnceGivesItsEndAsTheStatementDate) {
  // Rows printed with two-digit years, and a later printed date that would win
  // as an anchor: the period's end is the statement date.
  for (const char* period : {"11 June to 10 July 2019", "11 Jun - 10 Jul 2019"}) {
    auto out = resolve_row_dates(rows_dated({"21 Jun 19", "25 Jun 19", "07 Jul 19"}),
                                 {"Your statement", period, "Issued 8 July 2019"}, 0);
    ASSERT_TRUE(out.statement_date) << period;
    EXPECT_EQ(date_text(*out.statement_date), "2019-07-10") << period;
    EXPECT_EQ(out.rows[2].occurred_on, "2019-07-07");
  }
  auto year_end = resolve_row_dates(rows_dated({"12/12", "03/01"}), {"9 December to 8 January 2020"}, 0);
  ASSERT_TRUE(year_end.statement_date);
  EXPECT_EQ(date_text(*year_end.statement_date), "2020-01-08");
  EXPECT_EQ(year_end.rows[0].occurred_on, "2019-12-12");
  EXPECT_EQ(year_end.rows[1].occurred_on, "2020-01-03");
}

TEST(DecideDateOrder, Votes) {
  EXPECT_EQ(decide_date_order(tokens({"13/01", "02/03"}), {}), DateOrder::DayFirst);
  EXPECT_EQ(decide_date_order(tokens({"01/13", "02/03"}), {}), DateOrder::MonthFirst);
  EXPECT_EQ(decide_date_order(tokens({"13/01", "01/13"}), {}), DateOrder::Undecided);
  EXPECT_EQ(decide_date_order(tokens({"02/03"}), {tokens({"01/13/2024"})}), DateOrder::MonthFirst);
  // How long the rows would run under each order decides nothing.
  EXPECT_EQ(decide_date_order(tokens({"01/02", "05/02", "09/02"}), {}), DateOrder::Undecided);
  EXPECT_EQ(decide_date_order(tokens({"02/01", "02/05", "02/09"}), {}), DateOrder::Undecided);
  EXPECT_EQ(decide_date_order(tokens({"01/02"}), {}), DateOrder::Undecided);
  EXPECT_EQ(decide_date_order(tokens({"05/05", "06/06"}), {}), DateOrder::DayFirst);
  EXPECT_EQ(decide_date_order(tokens({"15 Jan", "03 Feb"}), {}), DateOrder::DayFirst);
  EXPECT_EQ(decide_date_order({}, {}), DateOrder::DayFirst);
  EXPECT_EQ(decide_date_order({}, {tokens({"01/02/2024"})}), DateOrder::Undecided);
  EXPECT_EQ(decide_date_order({}, {tokens({"15/02/2024"})}), DateOrder::DayFirst);
}

TEST(DatesFitOrder, WalksFromTwoThousandOne) {
  EXPECT_EQ(dates_fit_order(tokens({"01/02", "05/02", "09/02"}), DateOrder::DayFirst), 8);
  EXPECT_EQ(dates_fit_order(tokens({"01/02", "05/02", "09/02"}), DateOrder::MonthFirst), 243);
  EXPECT_EQ(dates_fit_order(tokens({"29/02", "01/03"}), DateOrder::DayFirst), 366);
  EXPECT_FALSE(dates_fit_order(tokens({"01/02", "29/02"}), DateOrder::DayFirst));
  EXPECT_EQ(
      dates_fit_order(tokens({"01/12", "01/01", "01/12", "01/01", "01/12", "01/01", "29/02"}), DateOrder::DayFirst),
      820);
  EXPECT_FALSE(dates_fit_order(tokens({"31/04"}), DateOrder::DayFirst));
  EXPECT_FALSE(dates_fit_order(tokens({"13/01"}), DateOrder::MonthFirst));
}

TEST(RelativeYears, CountsAcrossTheYearEnd) {
  auto years_of = [](std::vector<const char*> texts) {
    std::vector<std::optional<DateToken>> t;
    for (const char* x : texts) t.push_back(parse_date_token(x));
    std::vector<int32_t> out;
    for (const auto& y : relative_years(t, DateOrder::DayFirst)) out.push_back(std::get<RelativeDate>(y).date.year);
    return out;
  };
  EXPECT_EQ(years_of({"20/12", "28/12", "03/01", "10/01"}), (std::vector<int32_t>{0, 0, 1, 1}));
  EXPECT_EQ(years_of({"10/01", "03/01", "28/12", "20/12"}), (std::vector<int32_t>{0, 0, -1, -1}));
  EXPECT_EQ(years_of({"01/01", "01/07"}), (std::vector<int32_t>{0, -1}));
}

TEST(ResolveRowDates, BalancesAndDescriptions) {
  std::vector<RowToDate> rows(2);
  rows[0] = {"   ", std::nullopt, 250, Direction::Out};
  rows[1] = {" Shop ", std::nullopt, 100, Direction::In};
  DatedRows got = resolve_row_dates(rows, {}, 1000);
  EXPECT_EQ(got.rows[0].balance_after, 750);
  EXPECT_EQ(got.rows[1].balance_after, 850);
  EXPECT_FALSE(got.rows[0].description);
  EXPECT_EQ(got.rows[1].description, "Shop");
  EXPECT_FALSE(got.overflow);
}

TEST(ResolveRowDates, OverflowIsReportedNotWrapped) {
  std::vector<RowToDate> rows(1);
  rows[0] = {"x", std::nullopt, 100, Direction::In};
  EXPECT_TRUE(resolve_row_dates(rows, {}, INT64_MAX).overflow);
}

TEST(DateText, PadsYearsAndMonths) {
  EXPECT_EQ(date_text({2024, 3, 5}), "2024-03-05");
  EXPECT_EQ(date_text({987, 12, 31}), "0987-12-31");
}

}  // namespace
}  // namespace quill
