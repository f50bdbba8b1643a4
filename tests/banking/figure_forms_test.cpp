// The forms in which statements print a figure with its currency, and the
// tokens that look close to money but never were: a currency glued to a
// figure makes it no less a figure, and nothing else becomes one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "banking/shapes.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

TEST(FigureForms, ACurrencyBeforeOrAfterTheFigureIsPartOfIt) {
  const struct {
    const char* text;
    int64_t cents;
  } kCases[] = {
      {"R$1.234,56", 123456},         {"1.234,56\u20AC", 123456},
      {"1.234,56 \u20AC", 123456},    {"EUR1,234.56", 123456},
      {"Rp 1.234.567,00", 123456700}, {"\u20B9 1,234.56", 123456},
      {"`1,234.56", 123456},          {"1 234,56\u20AC", 123456},
      {"-1.234,56\u20AC", -123456},   {"1,234.56$", 123456},
      {"1.234,56 R$", 123456},        {"\u00A31,234.56", 123456},
      {"1,234.56\u00A3", 123456},     {"12.50 ZAR", 1250},

  };
  for (const auto& c : kCases) {
    const TokenShape s = classify_token(c.text);
    EXPECT_EQ(s, TokenShape(shape::Money{c.cents})) << c.text;
  }
}

// What was not money before currencies were read after a figure stays what
// it was: a code of no currency, a unit, a percentage, a time, a reference.
TEST(FigureForms, TokensThatAreNoMoneyKeepTheirShape) {
  const struct {
    const char* text;
    TokenShape shape;
  } kCases[] = {
      // A code glued to a figure is how descriptions print a fee in their
      // text ("Entgelt 5,90EUR"): no amount of the row.
      {"5,90EUR", shape::Misc{}},         {"1,234.56GBP", shape::Misc{}},   {"12.50AM", shape::Misc{}},
      {"12.50zar", shape::Misc{}},        {"3.25KG", shape::Misc{}},        {"1.5%", shape::Misc{}},
      {"12.34ABC", shape::Misc{}},        {"1,234.56 usd", shape::Misc{}},  {"Rs.1,234.56", shape::Misc{}},
      {"ABCD1.00", shape::Word{}},        {"EUR", shape::Word{}},           {"\u20AC", shape::Misc{}},
      {"1,234\u20AC", shape::Misc{}},     {"1.234,5\u20AC", shape::Misc{}}, {"EUR-\u20AC", shape::Word{}},
      {"12:30", shape::Misc{}},           {"2024EUR", shape::Misc{}},       {"1,234.56-\u20AC", shape::Misc{}},
      {"1,234.56\u20ACX", shape::Misc{}},
  };
  for (const auto& c : kCases) EXPECT_EQ(classify_token(c.text), c.shape) << c.text;
}

TEST(FigureForms, OnlyCurrenciesAreCurrencyCodes) {
  for (const char* code : {"EUR", "eur", "Brl", "Rp", "RM", "IDR", "ZAR", "INR", "PHP", "USD", "GBP"})
    EXPECT_TRUE(is_currency_code(code)) << code;
  for (const char* word : {"EU", "EURO", "ABC", "", "AM", "eu r"}) EXPECT_FALSE(is_currency_code(word)) << word;
}

// A balance's label with the date, the currency or the direction the bank
// adds to it is still nothing but a label, in every language.
TEST(FigureForms, ALabelWithItsDateCurrencyOrDirectionIsALabel) {
  const struct {
    const char* text;
    Term term;
  } kCases[] = {
      {"Opening balance at 31/05", Term::Opening},
      {"Closing balance in EUR", Term::Closing},
      {"Saldo anterior em 31/03", Term::Opening},
      {"Saldo final BRL", Term::Closing},
      {"Balance in credit at 30/06/2025", Term::Balance},
      {"Neuer Saldo EUR", Term::Closing},
      {"Solde final au 31/05 EUR", Term::Closing},
      {"Saldo akhir IDR", Term::Closing},
      {"Saldo Awal Rp", Term::Opening},
      {"Baki Akhir RM", Term::Closing},
  };
  for (const auto& c : kCases) {
    const std::optional<TermSet> terms = label_terms(c.text);
    ASSERT_TRUE(terms) << c.text;
    EXPECT_TRUE(terms->test(static_cast<size_t>(c.term))) << c.text;
  }
  // A word that is no currency, no date and no word of a label still
  // makes the line more than a label.
  for (const char* text : {"Closing balance in EURO", "Balance transfer to savings EUR", "Saldo anterior ABC"})
    EXPECT_FALSE(label_terms(text)) << text;
}

}  // namespace
}  // namespace quill
