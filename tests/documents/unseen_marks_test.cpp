// Marks a text layer holds but the page does not show: a word filled in
// white glued to a dark one is left out of the printed runs, so a digit put
// unseen before a figure ("7" before "1,000.00") never makes it another
// figure, while white words that stand alone (a heading printed white on a
// dark band) are kept. Statements in two languages whose every credit
// carries such a digit are proven with the printed figures, and their
// tampered copies refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking/check.h"
#include "documents/pdf_extract.h"
#include "made_statements.h"
#include "pdf_builder.h"
#include "statement_verdicts_pdf.h"

namespace quill {
namespace {

using testing::PdfBuilder;

WordBox word(std::string text, float x, float width, bool white, bool space_after = false) {
  WordBox w{std::move(text), x, 700, width, 9, space_after};
  w.white = white;
  return w;
}

TEST(UnseenMarks, WhiteWordsGluedToDarkOnesLeaveTheRun) {
  struct Case {
    const char* name;
    std::vector<WordBox> words;
    std::vector<std::string> runs;
  };
  const std::vector<Case> cases = {
      {"a white digit glued before a figure",
       {word("Salary", 50, 30, false, true), word("7", 300, 3.3f, true), word("1,000.00", 303.3f, 36, false)},
       {"Salary", "1,000.00"}},
      {"a white mark glued after a figure",
       {word("1,000.00", 300, 36, false), word("0", 336, 3.3f, true)},
       {"1,000.00"}},
      {"a white word standing apart from the figure",
       {word("Saldo", 250, 25, true), word("1,000.00", 300, 36, false)},
       {"Saldo", "1,000.00"}},
      {"white words glued to one another, as a heading on a dark band",
       {word("Date", 50, 20, true), word("d", 70, 5, true)},
       {"Dated"}},
      {"a white word after a space",
       {word("1,000.00", 300, 36, false, true), word("7", 336, 3.3f, true)},
       {"1,000.00 7"}},
  };
  for (const auto& c : cases) {
    std::string md;
    std::vector<std::string> runs;
    for (const auto& item : merge_words(c.words, 1, md)) runs.push_back(item.text);
    EXPECT_EQ(runs, c.runs) << c.name;
  }
}

// One page of a statement whose credits each carry an unseen digit glued
// before them, in the words and forms of one language.
struct Language {
  const char* name;
  const char* period;
  std::vector<const char*> heading;  // date, description, out, in, balance
  const char* opening;
  char date_separator;
  char decimal;
  char thousands;
};

std::string figure(int64_t cents, const Language& l) {
  return testing::grouped_money(cents, l.thousands, l.decimal);
}

struct MadeStatement {
  PdfBuilder pdf;
  int64_t closing = 0;
  std::vector<int64_t> amounts;
};

// `tamper_row`, when set, prints that row's balance one unit higher.
MadeStatement made_statement(const Language& l, std::optional<size_t> tamper_row = std::nullopt) {
  MadeStatement m;
  PdfBuilder& b = m.pdf;
  const float date_x = 50, desc_x = 110, out_r = 380, in_r = 450, balance_r = 530;
  b.page().text(date_x, 800, l.period);
  const float heading_x[] = {date_x, desc_x, 340, 415, 490};
  for (size_t i = 0; i < 5; ++i) b.text(heading_x[i], 760, l.heading[i]);
  int64_t balance = 250000;
  const std::string sep(1, l.date_separator);
  b.text(date_x, 744, "01" + sep + "03" + sep + "2024").text(desc_x, 744, l.opening);
  b.right_text(balance_r, 744, figure(balance, l));
  const int64_t amounts[] = {120000, -4550, -98000, 31275, -1299, 150000, -60000};
  float y = 730;
  for (size_t i = 0; i < std::size(amounts); ++i, y -= 14) {
    const int64_t a = amounts[i];
    balance += a;
    m.amounts.push_back(a);
    const std::string day = std::to_string(10 + i);
    b.text(date_x, y, day + sep + "03" + sep + "2024").text(desc_x, y, a > 0 ? "Transfer 4471" : "Card 9013");
    const std::string printed = figure(a > 0 ? a : -a, l);
    const float right = a > 0 ? in_r : out_r;
    const float left = right - PdfBuilder::text_width(printed, 9);
    // The unseen digit, smaller than the figure, ends where the figure
    // begins: one word in the text layer.
    if (a > 0) b.white_text(left - PdfBuilder::text_width("7", 6), y, std::to_string(3 + i % 7), 6);
    b.text(left, y, printed);
    b.right_text(balance_r, y, figure(tamper_row == i ? balance + 100 : balance, l));
  }
  m.closing = balance;
  return m;
}

class UnseenMarksStatement : public testing::MadeStatements, public ::testing::WithParamInterface<Language> {};

TEST_P(UnseenMarksStatement, CreditsReadAsPrintedAndTamperedCopiesRefused) {
  const Language& l = GetParam();
  const MadeStatement made = made_statement(l);
  StatementVerdict v = verdict(made.pdf);
  ASSERT_TRUE(std::holds_alternative<Proven>(v)) << l.name << " " << v.index();
  const StatementReading& reading = std::get<Proven>(v).reading;
  EXPECT_EQ(reading.opening_balance, 250000) << l.name;
  EXPECT_EQ(reading.closing_balance, made.closing) << l.name;
  ASSERT_EQ(reading.rows.size(), made.amounts.size()) << l.name;
  for (size_t i = 0; i < made.amounts.size(); ++i) {
    const int64_t a = made.amounts[i];
    EXPECT_EQ(reading.rows[i].amount, a > 0 ? a : -a) << l.name << " row " << i;
    EXPECT_EQ(reading.rows[i].direction, a > 0 ? Direction::In : Direction::Out) << l.name << " row " << i;
  }
  for (size_t row : {size_t{0}, size_t{5}}) {
    StatementVerdict tampered = verdict(made_statement(l, row).pdf);
    EXPECT_FALSE(std::holds_alternative<Proven>(tampered)) << l.name << " row " << row << " was kept";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, UnseenMarksStatement,
                         ::testing::Values(Language{"English",
                                                    "Statement period 01/03/2024 to 31/03/2024",
                                                    {"Date", "Description", "Debit", "Credit", "Balance"},
                                                    "Opening balance",
                                                    '/',
                                                    '.',
                                                    ','},
                                           Language{"German",
                                                    "Kontoauszug vom 01.03.2024 bis 31.03.2024",
                                                    {"Datum", "Buchungstext", "Soll", "Haben", "Saldo"},
                                                    "Alter Kontostand",
                                                    '.',
                                                    ',',
                                                    '.'}),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quill
