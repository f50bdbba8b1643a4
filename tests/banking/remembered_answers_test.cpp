// The reader asks the same questions of the same texts for every reading it
// proposes, and remembers the answers while it reads one statement
// (text_memo.h). A remembered answer must be the answer: for the text asked,
// never for another one stored beside it (one sharing its first letters, one
// longer than a short string's inline room, one differing only in case or
// beyond ASCII), and the same the second time as the first.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "banking/dates.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

// Texts as statements print them, close to one another on purpose.
const std::vector<std::string> kTexts = {
    "Page",
    "'Page'",
    "PAGE:",
    "page\u2019",
    "page 2",
    "Seite",
    "Seite 2 von 4",
    "of",
    "b/f",
    "Balance b/f",
    "Balance brought forward",
    "Balance brought forward from previous statement",
    "Balance carried forward to next page",
    "Pending transactions",
    "Pending transactions not yet included",
    "Vorgemerkte Ums\u00e4tze",
    "VORGEMERKTE UMS\u00c4TZE",
    "\u00dcbertrag",
    "Saldovortrag",
    "Opening balance at 31/05",
    "Closing balance in EUR",
    "Closing balance in EURO",
    "16/03/2026",
    "16/03/2026 09:38",
    "16 / 03 / 2026",
    "20260316",
    "31.12.",
    "12 Jan",
    "",
};

struct Answers {
  TermSet terms;
  std::optional<TermSet> label;
  bool page_word = false;
  bool page_of_word = false;
  std::optional<DateToken> date;
  bool operator==(const Answers&) const = default;
};

Answers answers_of(const std::string& text) {
  return {terms_in(text), label_terms(text), is_word_for(text, Term::Page), is_word_for(text, Term::PageOf),
          parse_printed_date(text)};
}

TEST(RememberedAnswers, AreTheAnswersOfTheTextAskedEveryTime) {
  std::vector<Answers> computed;
  for (const auto& text : kTexts) computed.push_back(answers_of(text));
  const TermsMemo terms_once;
  const LabelTermsMemo labels_once;
  const WordTermsMemo words_once;
  const PrintedDateMemo dates_once;
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < kTexts.size(); ++i) EXPECT_EQ(answers_of(kTexts[i]), computed[i]) << kTexts[i];
  // Asked from a view into a longer text, the answer is the piece's.
  const std::string longer = "Balance brought forward and more words after it";
  EXPECT_EQ(terms_in(std::string_view(longer).substr(0, 7)), terms_in("Balance"));
}

// The words are cut as they always were: quote marks at a word's ends and
// the marks around it are no part of it, a "/" is, and case is folded
// beyond ASCII too.
TEST(RememberedAnswers, WordsAreCutAtTheirMarks) {
  for (const char* word : {"Page", "'Page'", "PAGE:", "page\u2019", "(page"})
    EXPECT_TRUE(is_word_for(word, Term::Page)) << word;
  for (const char* text : {"page 2", "pages", ""}) EXPECT_FALSE(is_word_for(text, Term::Page)) << text;
  EXPECT_TRUE(is_word_for("von", Term::PageOf));
  EXPECT_TRUE(names("Balance b/f", Term::CarriedForward));
  EXPECT_FALSE(names("Balance b", Term::CarriedForward));
  for (const char* text : {"Vorgemerkte Ums\u00e4tze", "VORGEMERKTE UMS\u00c4TZE"}) {
    const std::optional<TermSet> terms = label_terms(text);
    ASSERT_TRUE(terms) << text;
    EXPECT_TRUE(terms->test(static_cast<size_t>(Term::Pending))) << text;
  }
  // A phrase found inside a longer word, in the lower-cased text.
  EXPECT_TRUE(names("SALDO\u00dcBERTRAG", Term::CarriedForward));
}

}  // namespace
}  // namespace quill
