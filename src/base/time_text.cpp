// Civil-date arithmetic on whole UTC seconds (days-from-civil, inverted), with
// no time zones and no leap seconds, so stored times sort as text.
#include "base/time_text.h"

#include <cstdio>
#include <limits>

#include "base/clock.h"

namespace quill {
namespace {

constexpr uint64_t kSecondsPerDay = 86'400;

std::string date_text(const CivilDate& d) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(d.year), d.month, d.day);
  return buf;
}

}  // namespace

CivilDate civil_from_days(uint64_t days) {
  // Shift to an era calendar starting on 0000-03-01; a 400-year era has 146,097 days.
  const uint64_t z = days + 719'468;
  const uint64_t era = z / 146'097;
  const uint64_t doe = z % 146'097;
  const uint64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const uint64_t mp = (5 * doy + 2) / 153;
  const unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t year = static_cast<int64_t>(era * 400 + yoe) + (month <= 2 ? 1 : 0);
  return CivilDate{year, month, day};
}

std::string timestamp_text(uint64_t secs) {
  const CivilDate d = civil_from_days(secs / kSecondsPerDay);
  const uint64_t rest = secs % kSecondsPerDay;
  char buf[64];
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
  const int64_t k = today.year * 12 + static_cast<int64_t>(today.month - 1) - static_cast<int64_t>(n);
  int64_t year = k / 12;
  int64_t rem = k % 12;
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

}  // namespace quill
