/*
 * Checks the texts made from seconds since 1970 in UTC, the dates counted back and forward from
 * today, and the hex, path and uuid texts. Functions that read the present time are run under a
 * scoped clock, which at() feeds with the seconds of a chosen date. Randomness is replaced the
 * same way, but only after the good uuids have been drawn, so the last test sees both the working
 * source and the failing one.
 */
#include "base/time_text.h"

#include <gtest/gtest.h>

#include "base/clock.h"

namespace quill {
namespace {

// Seconds of a UTC date at midnight, from the civil algorithm's inverse.
uint64_t at(int y, unsigned m, unsigned d) {
  // Counts days up from 1970-01-01 until the date matches. Nothing else ends the loop, so the date
  // must exist and not lie before 1970.
  for (uint64_t days = 0;; ++days) {
    CivilDate c = civil_from_days(days);
    if (c.year == y && c.month == m && c.day == d) return days * 86'400;
  }
}

// 2000 is a leap year and 2100 is not, so 28 February 2100 ends that month. In the last case
// 29,109 seconds into the day are 8 h, 5 min and 9 s.
TEST(TimeText, TimestampTexts) {
  struct Case {
    uint64_t secs;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951'782'400, "2000-02-29T00:00:00Z"},
      {4'107'542'399, "2100-02-28T23:59:59Z"},
      {1'782'806'709, "2026-06-30T08:05:09Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(timestamp_text(c.secs), c.text) << c.secs;
}

// The day is cut to the length of the month reached: 31 March less one month is 28 or 29 February.
// Thirty months before May 2026 cross two year ends and reach November 2023.
TEST(TimeText, MonthsBeforeTodayClampsTheDay) {
  struct Case {
    int y;
    unsigned m, d;
    uint32_t n;
    const char* want;
  } cases[] = {
      {2026, 3, 31, 1, "2026-02-28"}, {2024, 3, 31, 1, "2024-02-29"},  {2026, 1, 15, 1, "2025-12-15"},
      {2026, 1, 15, 0, "2026-01-15"}, {2024, 2, 29, 12, "2023-02-28"}, {2026, 5, 10, 30, "2023-11-10"},
  };
  for (const Case& c : cases) {
    // An hour past midnight, so the present is not an exact multiple of a day.
    TEST_ScopedClock clock([&] { return at(c.y, c.m, c.d) + 3'600; });
    EXPECT_EQ(months_before_today(c.n), c.want) << c.y << "-" << c.m << "-" << c.d << " minus " << c.n;
  }
}

// Counting back gives a bare date and stops at 1970-01-01 instead of wrapping round; counting
// forward keeps the time of day.
TEST(TimeText, DaysBeforeAndAfterToday) {
  TEST_ScopedClock clock([] { return at(2026, 6, 30) + 29'109; });
  EXPECT_EQ(now_text(), "2026-06-30T08:05:09Z");
  EXPECT_EQ(days_before_today(0), "2026-06-30");
  EXPECT_EQ(days_before_today(30), "2026-05-31");
  EXPECT_EQ(days_before_today(UINT64_MAX), "1970-01-01");
  EXPECT_EQ(days_after_today(7), "2026-07-07T08:05:09Z");
}

// The digits are appended, so the "x" stays, and each byte takes two of them: 0x00 gives "00".
TEST(TimeText, HexAndSlashes) {
  std::string out = "x";
  const unsigned char bytes[] = {0x00, 0xab, 0x10};
  hex_text(bytes, out);
  EXPECT_EQ(out, "x00ab10");
  EXPECT_EQ(to_forward_slashes("a/b/c.pdf"), "a/b/c.pdf");
  // A backslash is part of a file's name here, not a separator.
  EXPECT_EQ(to_forward_slashes("a\\\\b.pdf"), "a\\\\b.pdf");
}

// Position 14 holds the version digit; position 19 holds the variant, whose top two bits are 10,
// hence 8, 9, a or b.
TEST(Random, UuidsAreVersion4AndFailureIsAFatalFault) {
  const std::string id = uuid_v4();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_NE(uuid_v4(), id);
  TEST_ScopedRandom broken([](std::span<unsigned char>) { return false; });
  unsigned char b[4];
  Status s = random_bytes(b);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().rfind("could not get randomness from the system: ", 0), 0u);
  EXPECT_THROW(uuid_v4(), FatalFault);
}

}  // namespace
}  // namespace quill
