// Reading dates: every printed form, years of two and four digits and of the
// Buddhist era, CJK and Korean forms, digits of other scripts, month names and
// the excluded names, and whole lines searched for dates with a year.
#include "banking/dates.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "banking/month_names.h"

namespace quill {
namespace {

// Checks date reading at three levels: one token through parse_date_token, years and month names
// through their own readers, and a whole line through find_full_dates. Token cases are table rows
// built by yes and no and run by a single parameterized body, so another printed form needs just
// another row. The month table is tested as data too, because a binary search over it depends on
// its order. Line cases compare whole vectors, so a date that is missed, doubled or out of order
// fails.
constexpr int kNoYear = 0;

struct DateCase {
  const char* text;
  bool is_date;
  // Zero can stand for an absent year because no row expects a real year 0.
  int year;  // kNoYear when none
  // With order_known true these are day then month, however the text ran: "2024/1/15" gives 15 and
  // 1. With it false they keep the printed order: "1/15" gives 1 and 15.
  uint32_t first, second;
  // Stays false even where the numbers leave one reading, as in "01/13/2024", whose 13 can only be
  // a day.
  bool order_known;
};

class ParseDateToken : public ::testing::TestWithParam<DateCase> {};

TEST_P(ParseDateToken, ReadsAsTheTableSays) {
  const DateCase& c = GetParam();
  auto d = parse_date_token(c.text);
  // Must be an ASSERT: it ends the test on a mismatch, so the dereferences below run only when a
  // date was both expected and found.
  ASSERT_EQ(d.has_value(), c.is_date) << c.text;
  // Reached without a value only for a row expecting none, whose remaining fields are mere zeros
  // and are not compared.
  if (!d) return;
  EXPECT_EQ(d->year.value_or(kNoYear), c.year) << c.text;
  EXPECT_EQ(d->first, c.first) << c.text;
  EXPECT_EQ(d->second, c.second) << c.text;
  EXPECT_EQ(d->order_known, c.order_known) << c.text;
}

DateCase yes(const char* t, int y, uint32_t f, uint32_t s, bool k) {
  return {t, true, y, f, s, k};
}
DateCase no(const char* t) {
  return {t, false, 0, 0, 0, false};
}

// Several rows fix limits that are easy to break. "24/1/15" takes its year from the end, 2015,
// while "2024/1/15" takes it from the front. "31 Feb 2024" is a date, as the day is not held
// against the month's length. "15.01." needs its closing point; "15.01" is none. "15 de" is 15
// December, because "de" alone is a month name, yet "15 de enero de" is refused. "24年3月15日" fails
// for its two-digit year. One more space in the gap after "janvier" turns a date into none.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseDateToken,
    ::testing::Values(
        yes("15/01/2024", 2024, 15, 1, false), yes("01/13/2024", 2024, 1, 13, false), yes("1/2/24", 2024, 1, 2, false),
        yes("24/1/15", 2015, 24, 1, false), yes("2024/1/15", 2024, 15, 1, true), yes("15/1", kNoYear, 15, 1, false),
        yes("1/15", kNoYear, 1, 15, false), yes("15/01/99", 2099, 15, 1, false), yes("15/01/2567", 2024, 15, 1, false),
        no("15/01/1899"), no("13/13/2024"), no("32/01/2024"), no("00/01/2024"), no("15/01/2024/"),
        yes("2024-01-15", 2024, 15, 1, true), yes("15.01.2024", 2024, 15, 1, false),
        yes("15.01.", kNoYear, 15, 1, false), no("15.01"), yes("01.02.24", 2024, 1, 2, false), no("12/2024"),
        yes("15-Jan-24", 2024, 15, 1, true), yes("Jan 15, 2024", 2024, 15, 1, true),
        yes("15Jan2024", 2024, 15, 1, true), yes("15 janv. 2024", 2024, 15, 1, true),
        yes("15 Sept. 2024", 2024, 15, 9, true), yes("15 MAY.. 2024", 2024, 15, 5, true),
        yes("15 Jan", kNoYear, 15, 1, true), yes("31 Feb 2024", 2024, 31, 2, true), no("2024 Jan 15"), no("Jan 2024"),
        no("mon 15 jan"), no("15 listopad 2024"), no("15 list 2024"), no("15 out 2024"),
        yes("15 de enero de 2024", 2024, 15, 1, true), yes("1 de janeiro", kNoYear, 1, 1, true),
        yes("30 de septiembre de 2024", 2024, 30, 9, true), no("15 de enero de"), no("de enero 2024"),
        yes("15 de", kNoYear, 15, 12, true), no("15\u00a0Jan"), no("15:01:2024"),
        yes("2024年3月15日", 2024, 15, 3, true), yes("3月15日", kNoYear, 15, 3, true),
        yes("2024년 3월 15일", 2024, 15, 3, true), no("24年3月15日"), yes("١٢/٠١/٢٠٢٤", 2024, 12, 1, false),
        yes("15 janvier      2024", 2024, 15, 1, true), no("15 janvier       2024"),
        yes("２０２４年３月１５日", 2024, 15, 3, true), no("2024年3月"), yes("15.01.2024.", 2024, 15, 1, false),
        yes("15 lipca 2024", 2024, 15, 7, true), yes("15 января 2024", 2024, 15, 1, true),
        yes("15 ιανουαρίου 2024", 2024, 15, 1, true), yes("15 มกราคม 2567", 2024, 15, 1, true),
        yes("15 märz 24", 2024, 15, 3, true), no(""), no("   "), no("Balance")));

// A day written as an English ordinal is that day; a suffix the number does
// not take is a misprint and no date, and an ordinal without a month is none.
INSTANTIATE_TEST_SUITE_P(
    Ordinals, ParseDateToken,
    ::testing::Values(yes("12th Feb", kNoYear, 12, 2, true), yes("1st March 2024", 2024, 1, 3, true),
                      yes("2nd Jan", kNoYear, 2, 1, true), yes("3rd Jan 24", 2024, 3, 1, true),
                      yes("4th Jan", kNoYear, 4, 1, true), yes("11th Jan", kNoYear, 11, 1, true),
                      yes("12th Jan", kNoYear, 12, 1, true), yes("13th Jan", kNoYear, 13, 1, true),
                      yes("21st Jan", kNoYear, 21, 1, true), yes("22nd Jan", kNoYear, 22, 1, true),
                      yes("23rd Jan", kNoYear, 23, 1, true), yes("31st December 2024", 2024, 31, 12, true),
                      yes("12TH FEB 2024", 2024, 12, 2, true), yes("Mar 1st, 2024", 2024, 1, 3, true),
                      yes("Feb 22nd", kNoYear, 22, 2, true), yes("1st-Mar-24", 2024, 1, 3, true),
                      yes("21st September 2024", 2024, 21, 9, true), no("1st floor"), no("1st"), no("2nd"), no("21st"),
                      no("1th Jan"), no("2st Jan"), no("3th Jan"), no("11st Jan"), no("12nd Jan"), no("13rd Jan"),
                      no("22th Jan"), no("111th Jan"), no("32nd Jan"), no("0th Jan"), no("1 st Jan"), no("1st 2nd Jan"),
                      no("Jan 1st 2nd 2024")));

TEST(FindFullDates, OrdinalDaysOnALine) {
  EXPECT_EQ(find_full_dates("Statement date 1st March 2024"), (std::vector<DateToken>{{2024, 1, 3, true}}));
  EXPECT_EQ(find_full_dates("From 12th February 2024 to 11th March 2024"),
            (std::vector<DateToken>{{2024, 12, 2, true}, {2024, 11, 3, true}}));
  // An ordinal and a year on the same line make no date without a month between them.
  EXPECT_TRUE(find_full_dates("Branch on the 1st floor since 2024").empty());
}

TEST(ReadYear, TwoAndFourDigitsAndBuddhistEra) {
  EXPECT_EQ(read_year("00"), 2000);
  EXPECT_EQ(read_year("24"), 2024);
  // Two digits are added to 2000 with no pivot into the last century, so 99 is 2099 and not 1999.
  EXPECT_EQ(read_year("99"), 2099);
  EXPECT_EQ(read_year("2024"), 2024);
  // Buddhist era years run 543 ahead: 2567 - 543 = 2024.
  EXPECT_EQ(read_year("2567"), 2024);
  EXPECT_FALSE(read_year("024"));
  EXPECT_FALSE(read_year("2a"));
  // Full years are accepted from 1900 to 2200, and again from 2443 to 2743, which is the same span
  // moved by 543. Both ends of each range are tested with their outer neighbours, so the gap from
  // 2201 to 2442 stays closed.
  EXPECT_EQ(read_full_year("1900"), 1900);
  EXPECT_EQ(read_full_year("2200"), 2200);
  EXPECT_FALSE(read_full_year("2201"));
  EXPECT_FALSE(read_full_year("2442"));
  EXPECT_EQ(read_full_year("2443"), 1900);
  EXPECT_EQ(read_full_year("2743"), 2200);
  EXPECT_FALSE(read_full_year("2744"));
  EXPECT_FALSE(read_full_year("1899"));
}

TEST(MonthFromName, NamesPrefixesAndExcludedNames) {
  EXPECT_EQ(month_from_name("Jan"), 1u);
  EXPECT_EQ(month_from_name("JANUARY"), 1u);
  EXPECT_EQ(month_from_name("janv."), 1u);
  EXPECT_EQ(month_from_name("janu"), 1u);
  EXPECT_EQ(month_from_name("septe"), 9u);
  EXPECT_EQ(month_from_name("novemb"), 11u);
  EXPECT_EQ(month_from_name("mar"), 3u);
  // Two letters are enough for some names, and this one is why "15 de" above reads as December.
  EXPECT_EQ(month_from_name("de"), 12u);
  EXPECT_EQ(month_from_name("se"), 9u);
  EXPECT_EQ(month_from_name("ab"), 4u);
  // Case folding has to reach beyond ASCII, accented Greek capitals included.
  EXPECT_EQ(month_from_name("ΙΑΝΟΥΑΡΊΟΥ"), 1u);
  EXPECT_FALSE(month_from_name("lis"));
  EXPECT_FALSE(month_from_name("list"));
  // Polish uses this word for November and Croatian for October, so no single number fits it; its
  // shortened forms are refused as well.
  EXPECT_FALSE(month_from_name("listopad"));
  EXPECT_FALSE(month_from_name("out"));
  // Both March and May begin this way, whereas "mar" above already settles on 3.
  EXPECT_FALSE(month_from_name("ma"));
  EXPECT_FALSE(month_from_name("j"));
  EXPECT_FALSE(month_from_name(""));
  EXPECT_FALSE(month_from_name("balance"));
}

TEST(MonthNames, TableIsSortedUniqueAndHoldsTheBindingRows) {
  auto names = MONTH_NAMES;
  ASSERT_GT(names.size(), 2000u);
  // Strictly less proves order and uniqueness in one pass. The comparison is by bytes, so names in
  // other scripts sort by their UTF-8 encoding, not by any alphabet.
  for (size_t i = 1; i < names.size(); ++i) ASSERT_LT(names[i - 1].name, names[i].name);
  std::span<const std::string_view> excluded = EXCLUDED_MONTH_NAMES;
  // An exact count: adding or removing an excluded name means changing this number too.
  EXPECT_EQ(excluded.size(), 53u);
  EXPECT_TRUE(std::is_sorted(excluded.begin(), excluded.end()));
  for (const auto& row : names) {
    EXPECT_FALSE(std::binary_search(excluded.begin(), excluded.end(), row.name)) << row.name;
    EXPECT_GE(row.month, 1);
    EXPECT_LE(row.month, 12);
    EXPECT_FALSE(row.name.empty());
    // Names are stored without a closing point, so "janv." can match only once its point is gone.
    EXPECT_NE(row.name.back(), '.');
  }
  const std::pair<const char*, int> binding[] = {{"jan", 1},    {"january", 1},    {"janv", 1},    {"ene", 1},
                                                 {"января", 1}, {"ιανουαρίου", 1}, {"มกราคม", 1},  {"ab", 4},
                                                 {"märz", 3},   {"lipca", 7},      {"sept", 9},    {"se", 9},
                                                 {"okt", 10},   {"de", 12},        {"十二月", 12}, {"dez", 12}};
  for (const auto& [name, month] : binding) {
    auto it = std::lower_bound(names.begin(), names.end(), std::string_view(name),
                               [](const MonthName& m, std::string_view v) { return m.name < v; });
    // lower_bound returns the first name not less than the one sought, which may be a neighbour or
    // the end; both are ruled out before the month is read.
    ASSERT_TRUE(it != names.end() && it->name == name) << name;
    EXPECT_EQ(it->month, month) << name;
  }
}

struct LineCase {
  const char* line;
  // Empty when the line holds no date with a year, as for "15/01", which does read as a date when
  // parsed as a token.
  std::vector<DateToken> dates;
};

DateToken dt(int y, uint32_t f, uint32_t s, bool k) {
  return DateToken{y, f, s, k};
}

TEST(FindFullDates, WholeLines) {
  const LineCase cases[] = {
      {"Statement period 01/01/2024 to 31/01/2024", {dt(2024, 1, 1, false), dt(2024, 31, 1, false)}},
      {"From 1 January 2024 to 31 January 2024", {dt(2024, 1, 1, true), dt(2024, 31, 1, true)}},
      {"Jan 1, 2024 - Jan 31, 2024", {dt(2024, 1, 1, true), dt(2024, 31, 1, true)}},
      // Each end once: the dash between them strips away.
      {"01/01/2024 - 31/01/2024", {dt(2024, 1, 1, false), dt(2024, 31, 1, false)}},
      {"Period 01/02/2024 - 30/04/2024 - page 1", {dt(2024, 1, 2, false), dt(2024, 30, 4, false)}},
      {"Period (01/01/2024 \u2013 31/01/2024)", {dt(2024, 1, 1, false), dt(2024, 31, 1, false)}},
      {"01.01.2024-31.01.2024", {dt(2024, 1, 1, false), dt(2024, 31, 1, false)}},
      {"2024-01-01-2024-01-31", {dt(2024, 1, 1, true), dt(2024, 31, 1, true)}},
      {"12-Jan-2024", {dt(2024, 12, 1, true)}},
      {"Date 15/01/24 Ref 2024-01-16", {dt(2024, 15, 1, false), dt(2024, 16, 1, true)}},
      {"Saldo al 31 de marzo de 2026", {dt(2026, 31, 3, true)}},
      {"15/01", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_full_dates(c.line), c.dates) << c.line;
}

}  // namespace
}  // namespace quill
