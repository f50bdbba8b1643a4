// The one UTF-8 decoder: strict forward and backward decoding, validity and the
// lossy form. Cases follow the Unicode Standard's table of well-formed byte
// sequences (chapter 3, table 3-7).
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  size_t length;  // of the first sequence; 0 when it is not UTF-8
  char32_t cp;
};

class DecodeUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8, ForwardAndBackwardAgree) {
  const Utf8Case& c = GetParam();
  char32_t cp = 0xFFFF'FFFF;
  EXPECT_EQ(decode_utf8(c.bytes, 0, cp), c.length);
  if (c.length != 0) {
    EXPECT_EQ(cp, c.cp);
  }
  EXPECT_EQ(is_valid_utf8(c.bytes), c.length == c.bytes.size());

  // Read from its end, a whole sequence gives the same code point; bad bytes
  // are never taken for one sequence (at most a valid last character is).
  char32_t back = 0;
  const size_t from_end = decode_utf8_before(c.bytes, 0, c.bytes.size(), back);
  if (c.length == c.bytes.size()) {
    EXPECT_EQ(from_end, c.length);
    EXPECT_EQ(back, c.cp);
  } else {
    EXPECT_LT(from_end, c.bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeUtf8,
    ::testing::Values(Utf8Case{"ascii", "A", 1, U'A'}, Utf8Case{"two_bytes", "\xC3\xA9", 2, U'\u00E9'},
                      Utf8Case{"three_bytes", "\xE2\x82\xAC", 3, U'\u20AC'},
                      Utf8Case{"four_bytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
                      Utf8Case{"largest", "\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
                      Utf8Case{"past_largest", "\xF4\x90\x80\x80", 0, 0}, Utf8Case{"overlong_two", "\xC0\xAF", 0, 0},
                      Utf8Case{"overlong_three", "\xE0\x80\xAF", 0, 0}, Utf8Case{"surrogate", "\xED\xA0\x80", 0, 0},
                      Utf8Case{"lone_continuation", "\x80", 0, 0}, Utf8Case{"truncated", "\xE2\x82", 0, 0},
                      Utf8Case{"bad_continuation", "\xC3\x41", 0, 0},
                      Utf8Case{"five_byte_lead", "\xF8\x88\x80\x80\x80", 0, 0}),
    [](const ::testing::TestParamInfo<Utf8Case>& test) { return std::string(test.param.name); });

TEST(DecodeUtf8Before, StopsAtTheGivenStartAndAtFourBytes) {
  char32_t cp = 0;
  // "x€": the euro sign ends the text and starts after the "x".
  const std::string text = "x\xE2\x82\xAC";
  EXPECT_EQ(decode_utf8_before(text, 0, text.size(), cp), 3u);
  EXPECT_EQ(cp, U'\u20AC');
  // Starting inside the sequence, its lead byte is out of reach.
  EXPECT_EQ(decode_utf8_before(text, 2, text.size(), cp), 0u);
  EXPECT_EQ(decode_utf8_before(text, 0, 1, cp), 1u);
  EXPECT_EQ(cp, U'x');
  // Five continuation bytes in a row: no sequence is that long.
  EXPECT_EQ(decode_utf8_before("\xF0\x80\x80\x80\x80", 0, 5, cp), 0u);
}

TEST(CountCodePoints, CountsEachCodePointAndEachIllFormedByteOnce) {
  const struct {
    std::string_view text;
    size_t count;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\u00e9t\u00e9", 3},  // two bytes each
      {"\u20ac5", 2},        // three bytes
      {"\U0001F600!", 2},    // four bytes
      {"\xff", 1},           // never a lead byte
      {"a\x80"
       "b",
       3},                  // a stray continuation byte
      {"\xc3", 1},          // a sequence cut short at the end
      {"\xc3(", 2},         // cut short before ASCII
      {"\xc0\xaf", 2},      // an overlong slash: two bad bytes
      {"\xed\xa0\x80", 3},  // a surrogate: three bad bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_code_points(c.text), c.count) << testing::PrintToString(std::string(c.text));
    EXPECT_EQ(count_code_points(c.text), count_code_points(lossy_utf8(c.text)))
        << "the lossy form shows as many characters: " << testing::PrintToString(std::string(c.text));
  }
}

TEST(LossyUtf8, ReplacesEachBadByteAndKeepsTheRest) {
  EXPECT_EQ(lossy_utf8("a\xC3\xA9"), "a\xC3\xA9");
  EXPECT_EQ(lossy_utf8("a\xFF"
                       "b\xE2\x82"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quill
