// Small helpers of the statement records; see statement.h.
#include "banking/statement.h"

#include <cstdio>

namespace quill {

const char* direction_text(Direction d) {
  return d == Direction::In ? "in" : "out";
}

std::string date_text(const CalendarDate& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year), d.month, d.day);
  return buf;
}

}  // namespace quill
