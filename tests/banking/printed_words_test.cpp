// The words the reader reads by rules of their own (an account number's
// label, a sign after the cents, a day's ordinal suffix, the half of the day
// after a time) are the vocabulary's: these cases hold what they read, and
// that no label reads them as its meaning. The account number's labels are
// held in account_test.cpp, the signs in shapes_test.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "banking/dates.h"
#include "banking/grid.h"
#include "banking/table.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

struct DateCase {
  const char* text;
  std::optional<DateToken> want;
};

TEST(PrintedWords, ADaysOrdinalSuffixIsOnlyTheOneItsNumberTakes) {
  const DateCase cases[] = {
      {"1st March 2024", DateToken{2024, 1, 3, true}},
      {"2nd March 2024", DateToken{2024, 2, 3, true}},
      {"3rd March 2024", DateToken{2024, 3, 3, true}},
      {"4th March 2024", DateToken{2024, 4, 3, true}},
      {"11th March 2024", DateToken{2024, 11, 3, true}},
      {"12th March 2024", DateToken{2024, 12, 3, true}},
      {"13th March 2024", DateToken{2024, 13, 3, true}},
      {"21st March 2024", DateToken{2024, 21, 3, true}},
      {"22ND MARCH 2024", DateToken{2024, 22, 3, true}},
      {"23Rd March 2024", DateToken{2024, 23, 3, true}},
      {"March 31st, 2024", DateToken{2024, 31, 3, true}},
      {"1er mars 2024", DateToken{2024, 1, 3, true}},
      {"1ER MARS 2024", DateToken{2024, 1, 3, true}},
      {"1th March 2024", std::nullopt},
      {"11st March 2024", std::nullopt},
      {"12nd March 2024", std::nullopt},
      {"13rd March 2024", std::nullopt},
      {"3st March 2024", std::nullopt},
      {"2er mars 2024", std::nullopt},
      {"21er mars 2024", std::nullopt},
      {"101st March 2024", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_date_token(c.text), c.want) << c.text;
}

TEST(PrintedWords, TheHalfOfTheDayAfterATimeIsPassedOverInLowerCaseOrCapitals) {
  const DateToken sixteenth_march{2026, 16, 3, false};
  const DateCase cases[] = {
      {"16/03/2026 09:38 PM", sixteenth_march},
      {"16/03/2026 09:38 am", sixteenth_march},
      {"16/03/2026 09:38:15 AM", sixteenth_march},
      {"16/03/2026 09:38", sixteenth_march},
      {"16/03/2026 09:38 Pm", std::nullopt},
      {"16/03/2026 09:38PM", std::nullopt},
      {"16/03/2026 PM", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_printed_date(c.text), c.want) << c.text;
}

TEST(PrintedWords, TheWordsJoiningADatesPartsAreReadInAnyCase) {
  for (const char* word : {"de", "DE", "De", "dE", "del", "DEL", "Del", "deL"})
    EXPECT_TRUE(is_date_connector(word)) << word;
  for (const char* word : {"", "d", "e", "el", "do", "da", "des", "dela", "au", "d e"})
    EXPECT_FALSE(is_date_connector(word)) << word;
}

TEST(PrintedWords, NoLabelReadsTheWordsOfTheseRules) {
  // "a/c" and "nombor" name an account's number only for its own reader: a
  // line of them and a figure is no label.
  EXPECT_FALSE(label_terms("A/C No 12345678"));
  EXPECT_FALSE(label_terms("Nombor akaun 12345678"));
  // "account" names a dating line's account and the account's number; the
  // latter is no meaning of a balance's label.
  TermSet account_balance;
  account_balance.set(static_cast<size_t>(Term::DatesStatement));
  account_balance.set(static_cast<size_t>(Term::Balance));
  EXPECT_EQ(label_terms("Account balance"), account_balance);
  EXPECT_EQ(terms_in("1,234.56 CR"), TermSet().set(static_cast<size_t>(Term::CreditMarker)));
  EXPECT_EQ(terms_in("9:30 pm"), TermSet());
}

// A word printed letter-spaced for show is read as the word; single letters
// among other words stay letters (a mark before a payee).
// A word printed letter-spaced ("S A L D O") is read as the word where the
// line shows it so: its letters stand plainly closer to each other than to
// the date and the figure beside them, and the line's runs are read with
// them joined (pieced_words.h). Words are read as printed: single letters
// alone, with nothing to compare their gaps with, are no word.
TEST(PrintedWords, ALetterSpacedWordIsReadAsTheWordWhereItsLineShowsItsGaps) {
  const TermSet balance = TermSet().set(static_cast<size_t>(Term::Balance));
  // The date, the word's letters a space apart (each 3.0 wide, 1.5 between),
  // and a figure, as a day-end balance line prints them.
  auto line_of = [](std::string_view word) {
    TextItem spaced{std::string(), 60, 100, 0, 1};
    float at = 60;
    for (size_t i = 0; i < word.size(); ++i) {
      if (i > 0) spaced.text.push_back(' ');
      const auto begin = static_cast<uint32_t>(spaced.text.size());
      spaced.text.push_back(word[i]);
      spaced.words.push_back({begin, begin + 1, at, at + 3.0f});
      at += 4.5f;
    }
    spaced.width = at - 1.5f - 60;
    return std::vector<TextItem>{{"02/04", 10, 100, 22, 1}, spaced, {"1.234,56", 300, 100, 30, 1}};
  };
  for (const char* word : {"SALDO", "SOLDE", "balance"}) {
    const std::vector<TextLine> lines = group_text_lines(line_of(word));
    ASSERT_EQ(lines.size(), 1u) << word;
    ASSERT_EQ(lines[0].tokens.size(), 3u) << word;
    EXPECT_EQ(lines[0].tokens[1].text, word);
    EXPECT_TRUE((terms_in(lines[0].tokens[1].text) & balance).any()) << word;
  }
  for (const char* text : {"S A L D O", "S O L D E", "S A", "S A L D O MOV", "C MOV TIT COBRANCA", "A B C"})
    EXPECT_FALSE((terms_in(text) & balance).any()) << text;
}

// A dated line that names a balance and says it is not the account's (what
// is available, a limit) is no transaction; one that names a balance alone
// states it; one with a payee's words is a transaction.
TEST(PrintedWords, ADatedLineOfABalanceNotTheAccountsIsNoRow) {
  struct Case {
    std::vector<std::string_view> words;
    LabelLine want;
  };
  const Case cases[] = {
      {{"SALDO", "FINAL", "DISP", "CREDOR"}, LabelLine::NoRow},
      {{"Saldo", "disponible"}, LabelLine::NoRow},
      {{"Solde", "disponible"}, LabelLine::NoRow},
      {{"Available", "balance"}, LabelLine::NoRow},
      {{"SALDO"}, LabelLine::Balance},
      {{"SALDO", "FINAL"}, LabelLine::Balance},
      {{"DISP", "TRANSFER", "ACME"}, LabelLine::None},
      {{"TOTAL"}, LabelLine::None},
  };
  for (const auto& c : cases) EXPECT_EQ(label_line(c.words, true), c.want) << c.words.front();
}

}  // namespace
}  // namespace quill
