// Small helpers of the statement records; see statement.h.
#include "banking/statement.h"

#include <cstdint>

namespace quill {

const char* direction_text(Direction d) {
  return d == Direction::In ? "in" : "out";
}

namespace {

// Writes `v` in decimal to the left of `p`, at least `places` digits, and
// returns where it begins.
template <int places>
char* put_digits_before(char* p, uint32_t v) {
  for (int i = 0; i < places; ++i) {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  for (; v != 0; v /= 10) *--p = static_cast<char>('0' + v % 10);
  return p;
}

}  // namespace

std::string date_text(const CalendarDate& d) {
  // The dates of every row are written out as each reading is decided:
  // digit by digit, from the right, which formatting through printf costs
  // many times over.
  char text[40];  // "-2147483648-4294967295-4294967295" at the most
  char* const end = text + sizeof text;
  char* p = put_digits_before<2>(end, d.day);
  *--p = '-';
  p = put_digits_before<2>(p, d.month);
  *--p = '-';
  // Four places, the sign of a year before zero one of them.
  if (d.year >= 0) {
    p = put_digits_before<4>(p, static_cast<uint32_t>(d.year));
  } else {
    p = put_digits_before<3>(p, 0u - static_cast<uint32_t>(d.year));
    *--p = '-';
  }
  return std::string(p, static_cast<size_t>(end - p));
}

}  // namespace quill
