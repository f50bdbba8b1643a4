// Printed account number: labels, masks, separators and the second pass that
// needs the number printed twice.
#include "banking/account.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

namespace quill {
namespace {

// The limits are checked from both sides: seven digits are refused and eight taken, twenty taken
// and twenty-one refused outright instead of cut short. Mask characters count toward the length,
// since XXXX-1234 passes with four digits while 1234567 does not. A single space or dash may join
// groups, but two spaces end a run, so "1234  12345678" gives only the second part, and a trailing
// dash is dropped. A letter in front or a decimal part behind rejects the number.
TEST(ParseAccountDigits, RunsAndLimits) {
  struct Case {
    const char* text;
    const char* want;  // nullptr for nothing
  } cases[] = {
      {": 1234 5678 9012", "1234 5678 9012"},
      {"****-****-1234", "****-****-1234"},
      {"XXXX-1234", "XXXX-1234"},
      {"**-123", nullptr},
      {"1234567", nullptr},
      {"12345678", "12345678"},
      {"12345678901234567890", "12345678901234567890"},
      {"123456789012345678901", nullptr},
      {"12345678.90", nullptr},
      {"A12345678", nullptr},
      {"1234  12345678", "12345678"},
      {"no \u2022\u2022\u2022\u20221234", "\u2022\u2022\u2022\u20221234"},
      {"12345678-", "12345678"},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto got = parse_account_digits(c.text);
    // A null want must be tested before a std::string is built from it. In the other branch *got
    // is read only when the expectation fails, which is when got holds a value.
    if (c.want)
      EXPECT_EQ(got, std::optional<std::string>(c.want)) << c.text;
    else
      EXPECT_FALSE(got) << c.text << " gave " << *got;
  }
}

TEST(ReadAccountNumber, LabelledNumberAndItsLine) {
  auto f = read_account_number("Bank of Somewhere\r\nAccount Number: 1234 5678 9012\nPeriod", std::nullopt);
  EXPECT_EQ(f.account_number.value, "1234 5678 9012");
  // Lines count from zero and \r\n ends one line, so the second printed line is 1.
  EXPECT_EQ(f.account_number.line, 1u);
  // With no date handed in, both date fields stay empty.
  EXPECT_FALSE(f.doc_date.value);
  EXPECT_FALSE(f.doc_date.line);
}

TEST(ReadAccountNumber, LabelInsideLongerPhraseAndMaskCase) {
  EXPECT_EQ(read_account_number("Savings account number 12345678", std::nullopt).account_number.value, "12345678");
  // The label matches in capitals, yet the value keeps its mask and dashes as printed.
  EXPECT_EQ(read_account_number("A/C NO XXXX-XXXX-1234", std::nullopt).account_number.value, "XXXX-XXXX-1234");
}

TEST(ReadAccountNumber, NextLabelTriedWhenFirstGivesNothing) {
  auto f = read_account_number("account number n/a  acct no 87654321", std::nullopt);
  EXPECT_EQ(f.account_number.value, "87654321");
}

// A bare "account" counts only when a space follows it directly and its number appears twice. The
// first three texts print the number twice and fail on the colon or the plural; the fourth has the
// space but a single printing.
TEST(ReadAccountNumber, SecondPassNeedsSpaceAndTwoPrintings) {
  EXPECT_FALSE(read_account_number("account: 12345678\nother 12345678", std::nullopt).account_number.value);
  EXPECT_FALSE(read_account_number("account:12345678\n12345678", std::nullopt).account_number.value);
  EXPECT_FALSE(read_account_number("accounts 12345678\n12345678", std::nullopt).account_number.value);
  EXPECT_FALSE(read_account_number("account 12345678\nnothing", std::nullopt).account_number.value);
  auto f = read_account_number("header\naccount 12345678\nref 12345678", std::nullopt);
  EXPECT_EQ(f.account_number.value, "12345678");
  EXPECT_EQ(f.account_number.line, 1u);
  EXPECT_EQ(read_account_number("Akaun 11112222\n11112222", std::nullopt).account_number.value, "11112222");
}

struct NumberCase {
  const char* text;
  const char* want;  // nullptr for nothing
};

// Shared by the table tests below; each failure prints its text, which tells the cases apart.
void expect_account_numbers(std::span<const NumberCase> cases) {
  for (const auto& c : cases) {
    auto got = read_account_number(c.text, std::nullopt).account_number.value;
    if (c.want)
      EXPECT_EQ(got, std::optional<std::string>(c.want)) << c.text;
    else
      EXPECT_FALSE(got) << c.text << " gave " << *got;
  }
}

TEST(ReadAccountNumber, LetterSpacedLabelsMatchWithTheSpacesInsideWordsPassedOver) {
  // One space inside a word is skipped, as in "Num ber", while wider gaps still separate words, as
  // in "Account   Number".
  const NumberCase cases[] = {
      {"S o rtcode 40-12-34  Acco unt Num ber  41234567", "41234567"},
      {"ACCO UNT NUM BER 41234567", "41234567"},
      {"A cc o unt No 41234567", "41234567"},
      {"Account   Number 41234567", "41234567"},
      {"a /c no 41234567", "41234567"},
      {"Acco unt  41234567\nref 41234567", "41234567"},  // the second pass
      {"Acco unt  41234567\nnothing", nullptr},          // printed once
      {"Ac  count Number 41234567", nullptr},            // two spaces part words
      {"Accountnumber 41234567", nullptr},               // a label's own space stays
  };
  expect_account_numbers(cases);
}

TEST(ReadAccountNumber, NumbersFollowTheirLabelsInEachLanguage) {
  // Full labels such as "Kontonummer" need one printing; bare words such as "Rekening" or "Conta"
  // need two.
  const NumberCase cases[] = {
      {"Nombor Akaun: 1234 5678 9012", "1234 5678 9012"},
      {"a/c no 12345678", "12345678"},
      {"ACCT NO. 87654321", "87654321"},
      {"Akaun 12345678\nPenyata 12345678", "12345678"},
      {"Akaun 12345678\nPenyata", nullptr},
      // The same labels in the other languages statements are printed in.
      {"Kontonummer: 1234 5678 90", "1234 5678 90"},
      {"NUMÉRO DE COMPTE : 12345678", "12345678"},
      {"Número de cuenta 0049 1500 0512", "0049 1500 0512"},
      {"Rekening 12345678\nRekeningafschrift 12345678", "12345678"},
      {"Conta 12345678\nExtrato", nullptr},
  };
  expect_account_numbers(cases);
}

TEST(ReadAccountNumber, DatePassesThroughAndNothingFound) {
  auto f = read_account_number("no numbers here\n", std::string("2024-03-05"));
  EXPECT_EQ(f.doc_date.value, "2024-03-05");
  // The date came from the caller, not from a line of the text, so it has no line.
  EXPECT_FALSE(f.doc_date.line);
  EXPECT_FALSE(f.account_number.value);
  EXPECT_FALSE(f.account_number.line);
}

TEST(ReadAccountNumber, LowerCasingThatChangesLengthDoesNotFail) {
  // U+0130 lower-cases to two characters; the line is then read lower-cased.
  auto f = read_account_number("\u0130\u0130 account number 12345678", std::nullopt);
  // Two such letters become four characters, so a position found in the lower-cased text would be
  // two too far in the original. Digits are the same in both, so the value must still come out
  // whole.
  EXPECT_EQ(f.account_number.value, "12345678");
  // Ill-formed bytes never make the reading fail.
  (void)read_account_number("account number \xff\xfe 12345678 \xc3", std::nullopt);
}

}  // namespace
}  // namespace quill
