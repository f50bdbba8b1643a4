// Token shapes: every word, figure or date that a statement page prints is
// classified as money (with its exact value in cents), a date, a word or
// something else before any table is looked for. The same reading turns money
// text that the application stored itself ("-1234.56") back into cents.
//
// Money is exact: whole units times 100 plus two printed cents digits (none
// in a WholeFigures scope, below), at most
// fifteen digits of units, negated when the token carries any sign of being
// negative. Classification never fails.
//
// Thread safety: pure functions; classify_printed_token remembers only in
// this thread's own PrintedShapeMemo scope (text_memo.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "banking/text_memo.h"

namespace quill {

namespace shape {
struct Money {
  int64_t cents;
  bool operator==(const Money&) const = default;
};
struct Date {
  bool operator==(const Date&) const = default;
};
struct Word {
  bool operator==(const Word&) const = default;
};
struct Misc {
  bool operator==(const Misc&) const = default;
};
}  // namespace shape

// The variants in their fixed order: Money, Date, Word, Misc.
using TokenShape = std::variant<shape::Money, shape::Date, shape::Word, shape::Misc>;

inline bool is_money(const TokenShape& s) {
  return std::holds_alternative<shape::Money>(s);
}
inline bool is_date(const TokenShape& s) {
  return std::holds_alternative<shape::Date>(s);
}
inline bool is_word(const TokenShape& s) {
  return std::holds_alternative<shape::Word>(s);
}
inline int64_t money_cents(const TokenShape& s) {
  return std::get<shape::Money>(s).cents;
}

// The shape of one token's text. Any text is accepted; empty text is Misc.
TokenShape classify_token(std::string_view text);

// The shape of a token as a statement prints it: classify_token's, but for
// a figure printed without the zero before its decimal point (".50",
// "-.75", ".10+"), which statements print and money text stored by the
// application never holds: that is money too; so is a figure carrying a
// footnote's mark ("-30.00*").
// While a PrintedShapeMemo lives, each distinct text is classified once:
// a statement prints the same dates, words and figures on many lines, and
// a run's words are tried again in every stretch that holds them. A date
// of a short month name reads by the statement's PrintedMonths scope
// (printed_months.h), so the memo is made inside that scope and lives no
// longer than it.
TokenShape classify_printed_token(std::string_view text);
using PrintedShapeMemo = TextMemo<TokenShape, struct PrintedShapeTag>;

// While a WholeFigures scope lives on a thread, classify_token there reads a
// figure printed without cents as its whole units: "1,234", "1.234.567",
// "12 500", "500", each with whatever sign, currency or marker a figure with
// cents may carry. Its marks group thousands throughout, one mark to a
// figure; an ungrouped figure is below a thousand and begins with no zero,
// so a year, a long reference number and a day written "05" are no figure
// (a day or page number "12" is, and only the arithmetic tells). Only a
// statement whose page grounds the form reads in one
// (figures_without_cents.h): "1.234" is also one
// point two three four where three digits follow a decimal mark. A
// PrintedShapeMemo made outside the scope answers as it did before it.
class WholeFigures {
 public:
  WholeFigures();
  ~WholeFigures();
  WholeFigures(const WholeFigures&) = delete;
  WholeFigures& operator=(const WholeFigures&) = delete;
  // Whether one lives on this thread.
  static bool live();

 private:
  bool outer_;
};

// Whether a money token's text ends in a credit or debit marker (CR, Cr, cr,
// DR, Dr, dr), before any currency code. A credit marker leaves the value's
// sign as printed, so a table that marks only its credits reads them the same
// way as its unmarked amounts; the pair test uses this to tell them apart.
bool has_credit_or_debit_marker(std::string_view text);

// Whether a word (any case) is the code of a currency a figure may carry
// ("EUR", "brl", "Rp"): a label that names its currency ("Closing balance
// in EUR") is still nothing but a label.
bool is_currency_code(std::string_view word);

// The length of the words before a whole figure printed with its currency
// that `text` ends with ("Credit limit $7,000", "Limite 7.000 €"): a
// sign before the digits or a sign or code after them, the digits grouped in
// threes, no cents. 0 where it ends with no such figure. A limit is printed
// in whole units, and such a run is no money token, though it still names a
// figure.
size_t words_before_whole_figure(std::string_view text);

// Maps the decimal digits of eighteen scripts to ASCII digits, U+066B to '.'
// and U+066C to ','; every other character comes back unchanged.
int32_t map_script_digits(int32_t cp);

// The text with every character passed through map_script_digits. An all-ASCII
// text is returned as the same view, uncopied; otherwise `storage` receives the
// mapped copy and the returned view points into it.
std::string_view normalize_digits(std::string_view text, std::string& storage);

// Reads two ASCII digits as a number from 0 to 99.
// REQUIRES: both characters are ASCII digits.
inline int two_digit_cents(char tens, char ones) {
  return (tens - '0') * 10 + (ones - '0');
}

}  // namespace quill
