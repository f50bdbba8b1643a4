// The texts of a statement's records: dates as stored, every year's width
// and sign, months and days of one digit and of two.
#include "banking/statement.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

struct DateTextCase {
  CalendarDate date;
  const char* text;
};

TEST(DateText, WritesYearMonthAndDayPadded) {
  const DateTextCase cases[] = {
      {{2026, 1, 5}, "2026-01-05"},
      {{2024, 12, 31}, "2024-12-31"},
      {{1999, 10, 9}, "1999-10-09"},
      {{0, 1, 1}, "0000-01-01"},
      {{7, 2, 28}, "0007-02-28"},
      {{99, 3, 1}, "0099-03-01"},
      {{999, 11, 30}, "0999-11-30"},
      {{9999, 12, 31}, "9999-12-31"},
      {{10000, 1, 1}, "10000-01-01"},
      {{-1, 6, 15}, "-001-06-15"},
      {{-2026, 1, 1}, "-2026-01-01"},
      {{2147483647, 1, 1}, "2147483647-01-01"},
      {{-2147483647 - 1, 1, 1}, "-2147483648-01-01"},
      {{2026, 100, 7}, "2026-100-07"},
      {{2026, 1, 4294967295u}, "2026-01-4294967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(date_text(c.date), c.text) << c.text;
}

}  // namespace
}  // namespace quill
