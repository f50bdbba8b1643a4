// The whole figure with its currency a run of words may end with ("Credit
// limit $7,000"): only digits grouped in threes, or not grouped, with a
// sign before them or a sign or code after them; never a figure with cents,
// a bare number or a date.
#include <gtest/gtest.h>

#include "banking/shapes.h"

namespace quill {
namespace {

TEST(WordsBeforeWholeFigure, SignOrCodeAroundDigitsGroupedInThrees) {
  struct Case {
    const char* text;
    size_t words;
  };
  const Case cases[] = {
      {"Credit limit $7,000", 12},  {"Available credit $0", 16},   {"Kreditrahmen 7.000 \u20AC", 12},
      {"Limite 15000 EUR", 6},      {"Credit limit $7,000.00", 0},                 // cents: a money token's, not this
      {"Credit limit 7,000", 0},                                                   // no currency
      {"Credit limit $7,00", 0},                                                   // not grouped in threes
      {"Credit limit $12,3456", 0}, {"Due 31/01/2024 EUR", 0},     {"$7,000", 0},  // no words before it
      {"Credit limit EUR", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(words_before_whole_figure(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace quill
