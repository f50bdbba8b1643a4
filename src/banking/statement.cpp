// Small helpers of the statement records; see statement.h.
#include "banking/statement.h"

#include <cstdint>
#include <cstdio>

namespace quill {

const char* direction_text(Direction d) {
  return d == Direction::In ? "in" : "out";
}

std::string date_text(const CalendarDate& d) {
  // The dates of every row are written out as each reading is decided, and
  // nearly all fall in years of four digits: those are written digit by
  // digit, which formatting through printf costs many times over.
  if (d.year >= 0 && d.year <= 9999 && d.month <= 99 && d.day <= 99) {
    const auto year = static_cast<uint32_t>(d.year);
    auto digit = [](uint32_t v) { return static_cast<char>('0' + v % 10); };
    return {digit(year / 1000),
            digit(year / 100),
            digit(year / 10),
            digit(year),
            '-',
            digit(d.month / 10),
            digit(d.month),
            '-',
            digit(d.day / 10),
            digit(d.day)};
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year), d.month, d.day);
  return buf;
}

}  // namespace quill
