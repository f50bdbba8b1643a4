// Civil-date arithmetic on whole UTC seconds (days-from-civil, inverted), with
// no time zones and no leap seconds, so stored times sort as text.
#include "base/time_text.h"

#include <cstdio>
#include <limits>
#include <optional>

#include "base/clock.h"

namespace quill {
namespace {

constexpr uint64_t kSecondsPerDay = 86'400;

std::string date_text(const CivilDate& d) {
  char buf[48];
  // Zero padding to four, two and two digits is what makes text order match date order, through
  // year 9999.
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(d.year), d.month, d.day);
  return buf;
}

}  // namespace

// Works in years that begin on 1 March, so a leap day falls last and month lengths follow one
// formula. Day 0 gives era 4, yoe 369, doy 306 and mp 10, which is 1970-01-01.
CivilDate civil_from_days(uint64_t days) {
  // Shift to an era calendar starting on 0000-03-01; a 400-year era has 146,097 days.
  const uint64_t z = days + 719'468;
  const uint64_t era = z / 146'097;
  const uint64_t doe = z % 146'097;
  // Taking out the leap days first lets a plain division by 365 find the year, 0 to 399. The last
  // term matters only for doe 146,096, the era's final day, which would otherwise land in year
  // 400.
  const uint64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0; each run of five from March holds 153 days.
  const uint64_t mp = (5 * doy + 2) / 153;
  const unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so their civil year is one higher.
  const int64_t year = static_cast<int64_t>(era * 400 + yoe) + (month <= 2 ? 1 : 0);
  return CivilDate{year, month, day};
}

std::string timestamp_text(uint64_t secs) {
  const CivilDate d = civil_from_days(secs / kSecondsPerDay);
  const uint64_t rest = secs % kSecondsPerDay;
  char buf[64];
  // The remainder is below 86,400: 29,109 gives 08:05:09.
  std::snprintf(buf, sizeof buf, "%sT%02u:%02u:%02uZ", date_text(d).c_str(), static_cast<unsigned>(rest / 3'600),
                static_cast<unsigned>(rest % 3'600 / 60), static_cast<unsigned>(rest % 60));
  return buf;
}

std::string now_text() {
  return timestamp_text(now_seconds());
}

std::string days_after_today(uint64_t n) {
  const uint64_t now = now_seconds();
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  // Both the product and the sum are checked before they are computed, since unsigned overflow
  // would wrap to an early date.
  const uint64_t add = n > max / kSecondsPerDay ? max : n * kSecondsPerDay;
  return timestamp_text(add > max - now ? max : now + add);
}

std::string days_before_today(uint64_t n) {
  const uint64_t now = now_seconds();
  const uint64_t sub = n > now / kSecondsPerDay ? now : n * kSecondsPerDay;
  return timestamp_text(now - sub).substr(0, 10);
}

std::string_view month_name(unsigned month) {
  static constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
  return kMonths[month - 1];
}

std::string months_before_today(uint32_t n) {
  const CivilDate today = civil_from_days(now_seconds() / kSecondsPerDay);
  // Months are counted on one line from year 0: 2026-01-31 less 2 gives 24,310, so year 2025,
  // remainder 10, November, and the day is cut to 30.
  const int64_t k = today.year * 12 + static_cast<int64_t>(today.month - 1) - static_cast<int64_t>(n);
  int64_t year = k / 12;
  int64_t rem = k % 12;
  // Division truncates toward zero, so a large n can leave a negative remainder; borrowing a year
  // brings it back to 0..11.
  if (rem < 0) {
    rem += 12;
    year -= 1;
  }
  const unsigned month = static_cast<unsigned>(rem) + 1;
  const unsigned len = days_in_month(year, month);
  return date_text(CivilDate{year, month, today.day < len ? today.day : len});
}

void hex_text(std::span<const unsigned char> bytes, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
}

std::string to_forward_slashes(std::string_view text) {
  return std::string(text);
}

std::string day_month_year_text(std::string_view made_at) {
  if (made_at.size() < 10) return std::string(made_at);
  const std::string_view date = made_at.substr(0, 10);
  // Ten bytes that end inside a multi-byte character are not a date.
  if (made_at.size() > 10 && (static_cast<unsigned char>(made_at[10]) & 0xC0) == 0x80) return std::string(made_at);
  const size_t a = date.find('-');
  const size_t b = a == date.npos ? date.npos : date.find('-', a + 1);
  // Exactly two hyphens must fall within the ten bytes.
  if (a == date.npos || b == date.npos || date.find('-', b + 1) != date.npos) return std::string(made_at);
  auto number = [](std::string_view t) -> std::optional<uint32_t> {
    // Nine digits at most keeps the value within 32 bits.
    if (t.empty() || t.size() > 9) return std::nullopt;
    uint32_t v = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    return v;
  };
  const auto month = number(date.substr(a + 1, b - a - 1));
  const auto day = number(date.substr(b + 1));
  if (!month || *month < 1 || *month > 12 || !day) return std::string(made_at);
  // Going through a number drops the day's leading zero: "2026-06-05" becomes "5 June 2026".
  return std::to_string(*day) + " " + std::string(month_name(*month)) + " " + std::string(date.substr(0, a));
}

}  // namespace quill
