// Words and dates printed in pieces, as group_text_lines reads one line of
// runs: letters spaced out are joined only where the line shows wider gaps
// between its words, and a date's parts laid out as runs of their own are
// one date only where they stand a word's gap apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking/dates.h"
#include "banking/grid.h"
#include "banking/shapes.h"

namespace quill {
namespace {

// One run laid out from `x`: each piece its text and the gap before it (the
// first piece's gap is ignored); each character 3.0 wide.
struct Piece {
  std::string text;
  float gap_before = 0;
};

TextItem run_at(float x, const std::vector<Piece>& pieces) {
  TextItem item{std::string(), x, 100, 0, 1};
  float at = x;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) {
      item.text.push_back(' ');
      at += pieces[k].gap_before;
    }
    const auto begin = static_cast<uint32_t>(item.text.size());
    item.text += pieces[k].text;
    const float width = 3.0f * static_cast<float>(pieces[k].text.size());
    item.words.push_back({begin, static_cast<uint32_t>(item.text.size()), at, at + width});
    at += width;
  }
  item.width = at - x;
  if (item.words.size() < 2) item.words.clear();
  return item;
}

// Letters of `word`, each a piece `gap` from the one before (the first
// `first_gap` from what comes before it).
std::vector<Piece> spaced(const std::string& word, float gap, float first_gap = 0) {
  std::vector<Piece> out;
  for (size_t i = 0; i < word.size(); ++i) out.push_back({word.substr(i, 1), i == 0 ? first_gap : gap});
  return out;
}

std::vector<Piece> operator+(std::vector<Piece> a, const std::vector<Piece>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> token_texts(const std::vector<TextItem>& items) {
  const std::vector<TextLine> lines = group_text_lines(items);
  std::vector<std::string> out;
  for (const TextLine& line : lines)
    for (const Token& t : line.tokens) out.emplace_back(t.text);
  return out;
}

TEST(PiecedWords, LettersAreJoinedOnlyWhereTheLineShowsWiderGapsBetweenWords) {
  struct Case {
    const char* what;
    std::vector<TextItem> items;
    std::vector<std::string> tokens;
  };
  const std::vector<Case> cases = {
      {"spaced words in one run, wider gaps between them",
       {run_at(10, spaced("PERIOD", 1.0f) + spaced("COVERED", 1.0f, 3.0f))},
       {"PERIOD COVERED"}},
      {"a spaced word in a run of its own between ordinary words",
       {run_at(10, {{"Bills"}}), run_at(30.8f, spaced("Payment", 1.2f)), run_at(63, {{"to"}})},
       {"Bills", "Payment", "to"}},
      {"spaced words across runs of their own, in Cyrillic",
       {run_at(10, {{"\xd0\x9f"}, {"\xd0\xbb", 1.1f}, {"\xd0\xb0", 1.1f}, {"\xd1\x82", 1.1f}}),
        run_at(40, {{"\xd0\xb7\xd0\xb0"}})},
       {"\xd0\x9f\xd0\xbb\xd0\xb0\xd1\x82", "\xd0\xb7\xd0\xb0"}},
      {"evenly spaced letters with nothing to compare", {run_at(10, spaced("ABC", 1.0f))}, {"A B C"}},
      {"initials a word's gap apart, as the word after them",
       {run_at(10, spaced("JRR", 3.0f) + std::vector<Piece>{{"Tolkien", 3.0f}})},
       {"J R R Tolkien"}},
      {"digits spaced out stay apart",
       {run_at(10, {{"in"}, {"2", 3.0f}, {"0", 1.0f}, {"days", 3.0f}})},
       {"in 2 0 days"}},
  };
  for (const Case& c : cases) EXPECT_EQ(token_texts(c.items), c.tokens) << c.what;
}

TEST(PiecedWords, ADatesPartsPrintedAsRunsOfTheirOwnAreOneDateAWordsGapApart) {
  struct Case {
    const char* what;
    std::vector<TextItem> items;
    std::string date;  // the first token's text, a date
    DateToken read;
  };
  const std::vector<Case> cases = {
      {"month and day",
       {run_at(10, {{"Jul"}}), run_at(22, {{"25"}}), run_at(60, {{"Fund"}})},
       "Jul 25",
       {{}, 25, 7, true}},
      {"day and month, in German",
       {run_at(10, {{"05"}}), run_at(19, {{"M\xc3\xa4r"}})},
       "05 M\xc3\xa4r",
       {{}, 5, 3, true}},
      {"month, day and year in three runs",
       {run_at(10, {{"JUL"}}), run_at(22, {{"21,"}}), run_at(34, {{"2025"}})},
       "JUL 21, 2025",
       {2025, 21, 7, true}},
      {"day, month and year in Russian",
       {run_at(10, {{"25"}}), run_at(19, {{"\xd0\xb8\xd1\x8e\xd0\xbb\xd1\x8f"}}), run_at(46, {{"2025"}})},
       "25 \xd0\xb8\xd1\x8e\xd0\xbb\xd1\x8f 2025",
       {2025, 25, 7, true}},
      {"year, month and day in Japanese",
       {run_at(10, {{"2025\xe5\xb9\xb4"}}), run_at(34, {{"7\xe6\x9c\x88"}}), run_at(49, {{"25\xe6\x97\xa5"}})},
       "2025\xe5\xb9\xb4 7\xe6\x9c\x88 25\xe6\x97\xa5",
       {2025, 25, 7, true}},
      {"a month spelt out in spaced letters inside a run",
       {run_at(10, spaced("JUL", 1.0f) + std::vector<Piece>{{"21,", 3.0f}, {"2025", 3.0f}})},
       "JUL 21, 2025",
       {2025, 21, 7, true}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> tokens = token_texts(c.items);
    ASSERT_FALSE(tokens.empty()) << c.what;
    EXPECT_EQ(tokens.front(), c.date) << c.what;
    EXPECT_EQ(parse_printed_date(tokens.front()), c.read) << c.what;
  }
  // A column's gap apart, a month's name and a number are two things.
  EXPECT_EQ(token_texts({run_at(10, {{"Jul"}}), run_at(60, {{"25"}})}), (std::vector<std::string>{"Jul", "25"}));
  // Two numbers a word's gap apart print no date.
  EXPECT_EQ(token_texts({run_at(10, {{"12"}}), run_at(19, {{"25"}})}), (std::vector<std::string>{"12", "25"}));
}

}  // namespace
}  // namespace quill
