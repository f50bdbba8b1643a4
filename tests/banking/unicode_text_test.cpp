// Trimming white space: ASCII and other scripts' white space at either end,
// control characters and marks that are none, and texts of white alone.
#include "banking/unicode_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quill {
namespace {

struct TrimCase {
  std::string_view text;
  std::string_view trimmed;
};

TEST(TrimWhite, TakesWhiteSpaceFromBothEndsOnly) {
  using namespace std::string_view_literals;
  const TrimCase cases[] = {
      {"", ""},
      {"a", "a"},
      {"  a b  ", "a b"},
      {"\t\n\v\f\ra\r\n", "a"},
      {"   ", ""},
      {"\u00a0Saldo\u00a0", "Saldo"},                // no-break space
      {"\u3000\u5408\u8a08\u2003", "\u5408\u8a08"},  // ideographic and em spaces
      {"\u00e9t\u00e9", "\u00e9t\u00e9"},            // letters beyond ASCII at both ends
      {"\x01z\x1f", "\x01z\x1f"},                    // control characters are no white space
      {"a\x7f", "a\x7f"},
      {"\x00 a"sv, "\x00 a"sv},
      {" \xff", "\xff"},  // a bad byte is kept as it is
      {"~1.00~", "~1.00~"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white(c.text), c.trimmed) << "[" << c.text << "]";
}

}  // namespace
}  // namespace quill
