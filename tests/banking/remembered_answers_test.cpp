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
#include "banking/period.h"
#include "banking/shapes.h"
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
    ".50",
    "-.50",
    "-30.00*",
    "1,234.56",
    "1.234,56",
    "",
};

struct Answers {
  TermSet terms;
  std::optional<TermSet> label;
  bool page_word = false;
  bool page_of_word = false;
  std::optional<DateToken> date;
  TokenShape shape;
  bool operator==(const Answers&) const = default;
};

Answers answers_of(const std::string& text) {
  return {terms_in(text),
          label_terms(text),
          is_word_for(text, Term::Page),
          is_word_for(text, Term::PageOf),
          parse_printed_date(text),
          classify_printed_token(text)};
}

TEST(RememberedAnswers, AreTheAnswersOfTheTextAskedEveryTime) {
  std::vector<Answers> computed;
  for (const auto& text : kTexts) computed.push_back(answers_of(text));
  const TermsMemo terms_once;
  const LabelTermsMemo labels_once;
  const WordTermsMemo words_once;
  const PrintedDateMemo dates_once;
  const PrintedShapeMemo shapes_once;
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

// What a statement's lines outside the tables print of dates is gathered
// once for all its readings: lines that differ from the last asked of, by
// one line, by a line's last digit, or by being none, are read for
// themselves, and asked again after others they answer as the first time.
TEST(RememberedAnswers, TheDatesOfLinesOutsideTheTablesAreThoseOfTheLinesAsked) {
  const std::vector<std::vector<std::string>> line_sets = {
      {"Statement period 01/03/2026 to 31/03/2026"},
      {"Statement period 01/03/2026 to 31/03/2025"},
      {"Statement period 01/03/2026 to 31/03/2026", "Printed 02/04/2026"},
      {},
      {"Statement date 12/03/2026"},
  };
  // A row date that reads either way: only the lines settle its order.
  auto rows = [] {
    RowToDate r;
    r.description = "row";
    r.date = "05/03";
    r.amount = 100;
    r.direction = Direction::Out;
    return std::vector<RowToDate>{r};
  };
  auto reading_of = [&](const std::vector<std::string>& lines) {
    const DatedRows dated = resolve_row_dates(rows(), lines, 0, {"05/03", "12/03"});
    std::string out = dated.statement_date ? date_text(*dated.statement_date) : "none";
    for (const auto& row : dated.rows) out += " " + row.occurred_on.value_or("undated");
    return out + (dates_read_either_way({"05/03", "12/03"}, lines) ? " either way" : "");
  };
  std::vector<std::string> computed;
  for (const auto& lines : line_sets) computed.push_back(reading_of(lines));
  EXPECT_NE(computed[0], computed[1]);
  const PeriodDatesMemo periods_once;
  const LineDatesMemo lines_once;
  const PrintedDateMemo dates_once;
  const PrintedLineDatesMemo gathered_once;
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < line_sets.size(); ++i) {
      EXPECT_EQ(reading_of(line_sets[i]), computed[i]) << i;
      EXPECT_EQ(reading_of(line_sets[i]), computed[i]) << i << " asked again";
    }
}

}  // namespace
}  // namespace quill
