// Time texts: the one stored form of a time (UTC, 20 characters, for example
// 2026-06-30T08:05:09Z), whose text order is time order, and date texts (its
// first 10 characters). Also the two small text helpers every area shares:
// lower-case hexadecimal of bytes and library paths with forward slashes.
// Pure functions apart from reading the clock; none of them fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quill {

struct CivilDate {
  int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// True iff `year` is a leap year of the proleptic Gregorian calendar.
constexpr bool is_leap_year(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
// The number of days of `month` (1..12) in `year`.
// REQUIRES: 1 <= month <= 12
constexpr unsigned days_in_month(int64_t year, unsigned month) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// The proleptic Gregorian date of a count of days since 1970-01-01.
CivilDate civil_from_days(uint64_t days);

// The timestamp text of `secs` seconds since 1970.
std::string timestamp_text(uint64_t secs);
// The current time as timestamp text.
std::string now_text();
// Now plus n days, as timestamp text (saturates rather than wrapping).
std::string days_after_today(uint64_t n);
// The date text of now minus n days, never before 1970-01-01.
std::string days_before_today(uint64_t n);
// The English name of `month` (1..12): "January" … "December".
// REQUIRES: 1 <= month <= 12
std::string_view month_name(unsigned month);

// "30 June 2026" for a text that begins "2026-06-30" ("2026-06-30T08:05:09Z");
// any other text unchanged. The year is shown as written.
std::string day_month_year_text(std::string_view made_at);

// The date text n calendar months before today, the day clamped to the
// target month's length.
std::string months_before_today(uint32_t n);

// Appends each byte as two lower-case hexadecimal digits.
void hex_text(std::span<const unsigned char> bytes, std::string& out);
// A path text in the stored form, with "/" between parts. The platform's only
// separator is "/" already, and a backslash is an ordinary file-name character
// here, so the text comes back unchanged: rewriting it would name another file.
std::string to_forward_slashes(std::string_view text);

}  // namespace quill
