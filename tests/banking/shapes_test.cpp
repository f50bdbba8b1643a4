// Token shapes: the worked examples and edge cases of money, date, word and
// other tokens, including digits of other scripts.
#include "banking/shapes.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace quill {
namespace {

// The kind is compared with the index of the variant that classify_token returns, so its numbering
// has to follow the order of the shape's alternatives. The cents are read for money alone; the
// other rows carry 0 as filler.
struct ShapeCase {
  const char* text;
  int kind;  // 0 money, 1 date, 2 word, 3 misc
  int64_t cents;
};

class ClassifyToken : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ClassifyToken, GivesShapeAndCents) {
  const ShapeCase& c = GetParam();
  TokenShape s = classify_token(c.text);
  // Fatal on purpose: the cents are asked for only once the shape is known to be the expected one.
  ASSERT_EQ(static_cast<int>(s.index()), c.kind) << c.text;
  if (c.kind == 0) {
    EXPECT_EQ(money_cents(s), c.cents) << c.text;
  }
}

// The last separator with exactly two digits after it starts the cents, even when the same
// character also groups: "1,234,56" is 123456, while "1,234.5" and "1,234" are no money. Groups
// are of three digits, or of two before a last three, so "12,34,567.89" passes and "12,3456.78"
// does not. Signs do not cancel: "(-1.00)" and "--1.00" are both -100. A marker counts only behind
// the figure: "1.00 Dr" is -100 but "Dr 1.00" is 100. Fifteen digits before the cents are the most
// accepted; "1,000,000,000,000,000.00" has sixteen.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ClassifyToken,
    ::testing::Values(
        ShapeCase{"1,234.56", 0, 123456}, ShapeCase{"1.234,56", 0, 123456}, ShapeCase{"1,234,56", 0, 123456},
        ShapeCase{"12,34,567.89", 0, 123456789}, ShapeCase{"1,23,45,678.00", 0, 1234567800},
        ShapeCase{"1234567.89", 0, 123456789}, ShapeCase{"1 234,56", 0, 123456}, ShapeCase{"1'234.56", 0, 123456},
        ShapeCase{"(1,234.56)", 0, -123456}, ShapeCase{"1,234.56-", 0, -123456}, ShapeCase{"1,234.56 DR", 0, -123456},
        ShapeCase{"1,234.56CR", 0, 123456}, ShapeCase{"1.00 Dr", 0, -100}, ShapeCase{"Dr 1.00", 0, 100},
        ShapeCase{"998.00 Dr.", 0, -99800}, ShapeCase{"26,425.24 Cr.", 0, 2642524}, ShapeCase{"1.00CR.", 0, 100},
        ShapeCase{"1.00 Dr..", 3, 0}, ShapeCase{"1.00 Dx.", 3, 0}, ShapeCase{"USD 1,234.56", 0, 123456},
        ShapeCase{"1,234.56 USD", 0, 123456}, ShapeCase{"1,234.56  USD", 0, 123456}, ShapeCase{"RM1,234.56", 0, 123456},
        ShapeCase{"€-1,234.56", 0, -123456}, ShapeCase{"R$ 1.234,56", 0, 123456}, ShapeCase{"-0.05", 0, -5},
        ShapeCase{"999,999,999,999,999.99", 0, 99999999999999999LL}, ShapeCase{"١٬٢٣٤٫٥٦", 0, 123456},
        ShapeCase{"１２.３４", 0, 1234}, ShapeCase{"(-1.00)", 0, -100}, ShapeCase{"--1.00", 0, -100},
        ShapeCase{"US$1.00", 0, 100}, ShapeCase{"AB-1.00", 0, -100}, ShapeCase{"€1.234,56", 0, 123456},
        ShapeCase{"£1.00", 0, 100}, ShapeCase{"¥100.00", 0, 10000}, ShapeCase{"₹1,234.56", 0, 123456},
        ShapeCase{"-1234.56", 0, -123456}, ShapeCase{"0.05", 0, 5}, ShapeCase{"-0.00", 0, 0},
        ShapeCase{"10.05", 0, 1005}, ShapeCase{"1,234.56+", 0, 123456}, ShapeCase{"१,२३४.५६", 0, 123456},
        ShapeCase{"๑๒.๓๔", 0, 1234}, ShapeCase{"1,234.56 usd", 3, 0}, ShapeCase{"1,234.56 dR", 3, 0},
        ShapeCase{"1,234.56 CR-", 3, 0}, ShapeCase{"Rs.1,234.56", 3, 0}, ShapeCase{"1,000,000,000,000,000.00", 3, 0},
        ShapeCase{"1,234.5", 3, 0}, ShapeCase{"1,234", 3, 0}, ShapeCase{"1.000", 3, 0}, ShapeCase{"12", 3, 0},
        ShapeCase{"12,3456.78", 3, 0}, ShapeCase{"123,45,678.00", 3, 0}, ShapeCase{"12,34.56", 3, 0},
        ShapeCase{".50", 3, 0}, ShapeCase{"( 1.00 )", 3, 0}, ShapeCase{"$ (1,234.56)", 3, 0}, ShapeCase{"é1.00", 3, 0},
        ShapeCase{"", 3, 0}, ShapeCase{"   ", 3, 0}, ShapeCase{"A", 3, 0}, ShapeCase{"A1", 3, 0},
        ShapeCase{"2024", 3, 0}, ShapeCase{"1.5%", 3, 0}, ShapeCase{"15/01/2024", 1, 0}, ShapeCase{"15 Jan 2024", 1, 0},
        ShapeCase{"01.02.24", 1, 0}, ShapeCase{"15.01.", 1, 0}, ShapeCase{"15.01.2024", 1, 0},
        ShapeCase{"Balance", 2, 0}, ShapeCase{"Ab", 2, 0}, ShapeCase{"abc12", 2, 0}, ShapeCase{"ABCD1.00", 2, 0}));

TEST(NormalizeDigits, AsciiTextIsNotCopied) {
  std::string storage;
  std::string_view in = "12.34";
  std::string_view out = normalize_digits(in, storage);
  // Compares addresses, not text: a copy with equal characters would pass a comparison of the
  // views.
  EXPECT_EQ(out.data(), in.data());
  EXPECT_TRUE(storage.empty());
}

TEST(NormalizeDigits, MapsEveryScriptZeroToNine) {
  // Each entry is the zero of a run of ten consecutive code points, so digit k stands at zero + k:
  // 0x0660 + 5 must give '5'.
  const int32_t zeros[] = {0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6, 0x0C66,
                           0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10};
  for (int32_t z : zeros)
    for (int k = 0; k < 10; ++k) EXPECT_EQ(map_script_digits(z + k), '0' + k) << std::hex << z;
  // The Arabic decimal and thousands separators become the ASCII ones, which lets a figure written
  // wholly in that script go through the same grouping rules.
  EXPECT_EQ(map_script_digits(0x066B), '.');
  EXPECT_EQ(map_script_digits(0x066C), ',');
  EXPECT_EQ(map_script_digits(0x1946), 0x1946);  // Limbu digit zero: not one of ours
  EXPECT_EQ(map_script_digits('x'), 'x');
}

TEST(ClassifyToken, StoredMoneyTextReadsBackExactly) {
  // The two outermost values are the largest that fifteen digits and two cents can hold, one on
  // each side of zero.
  for (int64_t v : {0LL, 1LL, -1LL, 5LL, 99LL, 100LL, -123456LL, 99999999999999999LL, -99999999999999999LL}) {
    // The sign is taken off before the split and printed apart. Dividing -1 directly would give 0
    // and a remainder of -1, losing the minus in front; this way it prints as "-0.01".
    long long a = v < 0 ? -v : v;
    // The longest text here, "-999999999999999.99", takes 19 characters and the terminator.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", v < 0 ? "-" : "", a / 100, a % 100);
    std::string text = buf;
    TokenShape s = classify_token(text);
    ASSERT_TRUE(is_money(s)) << text;
    EXPECT_EQ(money_cents(s), v) << text;
  }
}

// The bytes of the first text can never occur in UTF-8. The second ends in a lead byte without its
// continuation, so a readable figure in front does not rescue a broken text.
TEST(ClassifyToken, IllFormedUtf8IsNotMoney) {
  EXPECT_FALSE(is_money(classify_token("\xff\xfe")));
  EXPECT_FALSE(is_money(classify_token("1.00\xc3")));
}

// A currency code, a closing bracket or one full stop may still follow the marker, but a sign may
// not. A marker needs a figure before it: "Dr." alone is not marked.
TEST(CreditOrDebitMarker, OnlyATrailingMarkerCounts) {
  struct {
    const char* text;
    bool marked;
  } cases[] = {
      {"500.00CR", true}, {"500.00 CR", true},  {"1.00 Dr", true},       {"1,234.56 dr USD", true},
      {"(5.00cr)", true}, {"998.00 Dr.", true}, {"26,425.24 Cr.", true}, {"500.00", false},
      {"500.00-", false}, {"CR 500.00", false}, {"1,234.56 cR", false},  {"1,234.56 CR-", false},
      {"500.00.", false}, {"Dr.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_credit_or_debit_marker(c.text), c.marked) << c.text;
}

// The single letter is read as a debit only behind a figure with cents, so "85 D" stays misc and
// "DD" stays a word.
TEST(CreditOrDebitMarker, ALoneDAfterTheCentsIsOverdrawn) {
  struct {
    const char* text;
    TokenShape shape;
  } cases[] = {
      {"85.20 D", shape::Money{-8520}}, {"85.20D", shape::Money{-8520}}, {"1,085.20 D", shape::Money{-108520}},
      {"85 D", shape::Misc{}},          {"DD", shape::Word{}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_token(c.text), c.shape) << c.text;
  EXPECT_TRUE(has_credit_or_debit_marker("85.20 D"));
}

// A statement prints figures that stored money text never holds: one
// without the zero before its point, one carrying a footnote's mark. The
// mark is no figure's part of its own: a text that is not money without it
// stays what it was.
TEST(ClassifyPrintedToken, ReadsFiguresAsStatementsPrintThem) {
  // The mark is dropped at either end, so "*30.00" is 3000, but not inside: "12.00*3" stays misc.
  // What remains must be money by itself, which "1,234.5" is not.
  struct {
    const char* text;
    TokenShape shape;
  } cases[] = {
      {".50", shape::Money{50}},
      {"-.75", shape::Money{-75}},
      {"-30.00*", shape::Money{-3000}},
      {"5.00**", shape::Money{500}},
      {"-R25.00*", shape::Money{-2500}},
      {"1 234,56*", shape::Money{123456}},
      {"1,234.5*", shape::Misc{}},
      {"30*", shape::Misc{}},
      {"*", shape::Misc{}},
      {"*30.00", shape::Money{3000}},
      {"Fee*", shape::Word{}},
      {"12.00*3", shape::Misc{}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_printed_token(c.text), c.shape) << c.text;
  // The plain reader still refuses the mark, so the leniency belongs to printed text alone.
  EXPECT_FALSE(is_money(classify_token("-30.00*")));
}

}  // namespace
}  // namespace quill
