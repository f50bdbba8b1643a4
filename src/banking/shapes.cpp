// Token shapes; see shapes.h. The steps below follow the order in which a
// person would strip a printed amount: outer parentheses, a trailing currency
// code, a trailing credit/debit marker or sign, leading clutter (signs, short
// currency prefixes, symbols), then the decimal separator and digit grouping.
#include "banking/shapes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "banking/dates.h"
#include "banking/unicode_text.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

// Zeros of the scripts whose decimal digits count as ASCII digits.
constexpr std::array<int32_t, 18> kScriptZeros = {0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6,
                                                  0x0B66, 0x0BE6, 0x0C66, 0x0CE6, 0x0D66, 0x0E50,
                                                  0x0ED0, 0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10};

// The largest number of whole-unit digits a money token may carry: fifteen
// digits of units and two of cents still fit comfortably in 64 bits.
constexpr size_t kMaxUnitDigits = 15;

bool is_alnum_unicode(int32_t cp) {
  return is_alphabetic(cp) || is_numeric(cp);
}

// True when `c` separates digit groups of the whole part.
bool is_group_separator_at(std::string_view s, size_t i, size_t& len) {
  char c = s[i];
  if (c == ' ' || c == '\'' || c == ',' || c == '.') {
    len = 1;
    return true;
  }
  Decoded d = decode_utf8(s, i);
  if (d.cp == 0x00A0 || d.cp == 0x2019 || d.cp == 0x202F) {
    len = d.len;
    return true;
  }
  return false;
}

// Whether this thread reads figures printed without cents as money.
bool& whole_figures_read() {
  thread_local bool read = false;
  return read;
}

// The last of the steps: the decimal separator and the digit grouping of the
// stripped text, read as money; false when they do not make an amount.
bool read_money(std::string_view t, bool negative, int64_t& out) {
  size_t sep = t.find_last_of(",.");
  int cents = 0;
  std::string_view whole = t;
  if (sep != std::string_view::npos && t.size() - sep - 1 == 2 && is_ascii_digit(t[sep + 1]) &&
      is_ascii_digit(t[sep + 2])) {
    cents = two_digit_cents(t[sep + 1], t[sep + 2]);
    whole = t.substr(0, sep);
  } else if (!whole_figures_read()) {
    return false;
  }
  // A figure without cents is its units alone, grouped by one mark
  // throughout; ungrouped, it is below a thousand and begins with no zero
  // ("500", "0"), as a day, a year or a reference number does not.
  const bool whole_figure = whole.size() == t.size();

  // Split the whole part into pieces; every piece must be ASCII digits only.
  std::array<std::string_view, 24> pieces;
  size_t count = 0;
  size_t start = 0;
  size_t i = 0;
  std::string_view first_mark;
  while (true) {
    size_t seplen = 0;
    bool at_end = i >= whole.size();
    if (at_end || is_group_separator_at(whole, i, seplen)) {
      std::string_view piece = whole.substr(start, i - start);
      if (piece.empty() || count == pieces.size()) return false;
      for (char c : piece)
        if (!is_ascii_digit(c)) return false;
      pieces[count++] = piece;
      if (at_end) break;
      const std::string_view mark = whole.substr(i, seplen);
      if (first_mark.empty()) first_mark = mark;
      if (whole_figure && mark != first_mark) return false;
      i += seplen;
      start = i;
    } else {
      ++i;
    }
  }
  size_t p1 = pieces[0].size();
  if (whole_figure) {
    const bool leading_zero = pieces[0].front() == '0' && (p1 > 1 || count > 1);
    if (leading_zero || (count == 1 && p1 > 3)) return false;
  }
  bool ok = false;
  if (count == 1) {
    ok = true;
  } else {
    bool thousands = p1 >= 1 && p1 <= 3;
    for (size_t k = 1; k < count && thousands; ++k) thousands = pieces[k].size() == 3;
    bool indian = count >= 3 && p1 >= 1 && p1 <= 2 && pieces[count - 1].size() == 3;
    for (size_t k = 1; k + 1 < count && indian; ++k) indian = pieces[k].size() == 2;
    ok = thousands || indian;
  }
  if (!ok) return false;
  size_t digits = 0;
  int64_t units = 0;
  for (size_t k = 0; k < count; ++k) {
    for (char c : pieces[k]) {
      if (++digits > kMaxUnitDigits) return false;
      units = units * 10 + (c - '0');
    }
  }
  if (digits == 0) return false;
  int64_t value = units * 100 + cents;
  out = negative ? -value : value;
  return true;
}

// One pass over the leading clutter (a sign, a short currency prefix, a
// symbol). Answers false when nothing is left.
bool strip_leading_clutter(std::string_view& t, bool& negative) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    if (t[0] == '-') negative = true;
    t = trim_white_start(t.substr(1));
    if (t.empty()) return false;
  }
  size_t letters = 0;
  while (letters < t.size() && is_ascii_letter(t[letters])) ++letters;
  if (letters >= 1 && letters <= 3 && letters < t.size()) {
    Decoded next = decode_utf8(t, letters);
    if (!is_alphabetic(next.cp)) {
      t = trim_white_start(t.substr(letters));
      if (t.empty()) return false;
    }
  }
  Decoded first = decode_utf8(t, 0);
  char c = t[0];
  bool kept = c == '+' || c == ',' || c == '-' || c == '.' || c == '(';
  if (!is_alnum_unicode(first.cp) && !kept) {
    t = trim_white_start(t.substr(first.len));
    if (t.empty()) return false;
  }
  return true;
}

}  // namespace

WholeFigures::WholeFigures() : outer_(whole_figures_read()) {
  whole_figures_read() = true;
}
WholeFigures::~WholeFigures() {
  whole_figures_read() = outer_;
}
bool WholeFigures::live() {
  return whole_figures_read();
}

int32_t map_script_digits(int32_t cp) {
  if (cp == 0x066B) return '.';
  if (cp == 0x066C) return ',';
  if (cp < 0x0660) return cp;
  for (int32_t zero : kScriptZeros)
    if (cp >= zero && cp <= zero + 9) return '0' + (cp - zero);
  return cp;
}

std::string_view normalize_digits(std::string_view text, std::string& storage) {
  // The first character mapped is U+0660, whose UTF-8 begins with 0xD9; a
  // text without a byte that high (ASCII, and the Latin letters and symbols
  // of "£12.50") is its own normal form, byte for byte.
  // Eight bytes at a time while they are ASCII, as nearly every text is.
  size_t ascii = 0;
  for (uint64_t eight; ascii + 8 <= text.size(); ascii += 8) {
    std::memcpy(&eight, text.data() + ascii, 8);
    if (eight & 0x8080808080808080u) break;
  }
  if (std::all_of(text.begin() + static_cast<std::ptrdiff_t>(ascii), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0xD9; }))
    return text;
  storage.clear();
  storage.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    Decoded d = decode_utf8(text, i);
    if (d.cp < 0) {
      storage.push_back(text[i]);
    } else {
      int32_t m = map_script_digits(d.cp);
      if (m == d.cp)
        storage.append(text.substr(i, d.len));
      else
        append_utf8(storage, m);
    }
    i += d.len;
  }
  return storage;
}

namespace {

// The signs a figure may carry after its cents ("1.234,56€", "1.234,56 €"),
// or after its units where it prints none ("4,510円"). A code glued to the
// cents ("5,90EUR") is not among them: descriptions print a fee that way
// ("Entgelt 5,90EUR"), and it is no amount of the row.
constexpr std::array<std::string_view, 18> kCurrencySigns = {
    "\u20AC", "\u00A3", "$",      "\u00A5", "\u20B9", "\u20B1", "\u20A9", "\u20BA", "\u20BD",
    "\u20A6", "\u20AB", "\u20AA", "\u20B4", "\u20B8", "\u0E3F", "R$",     "\u5186", "\uC6D0"};
// The codes of the currencies statements are printed in, which a label may
// name ("Closing balance in EUR"), with the letters some currencies print
// before their figures as a word of their own ("Saldo Awal Rp").
constexpr std::array<std::string_view, 37> kCurrencyCodes = {
    "AED", "AOA", "ARS", "AUD", "BRL", "CAD", "CHF", "CLP", "CNY", "COP", "CZK", "DKK", "EUR",
    "GBP", "HKD", "IDR", "INR", "JPY", "KES", "KRW", "MXN", "MYR", "NGN", "NOK", "NZD", "PEN",
    "PHP", "PLN", "SEK", "SGD", "THB", "TRY", "USD", "ZAR", "RP",  "RM",  "RS"};

// The text without a currency after its cents: a three-letter code after
// its last space, or a sign right after the last digit, glued or after a
// space.
std::string_view without_currency_code(std::string_view t) {
  size_t sp = t.rfind(' ');
  if (sp != std::string_view::npos && t.size() - sp - 1 == 3 &&
      std::all_of(t.begin() + static_cast<std::ptrdiff_t>(sp) + 1, t.end(),
                  [](char c) { return c >= 'A' && c <= 'Z'; }))
    return trim_white_end(t.substr(0, sp));
  auto before = [&](std::string_view currency) -> std::optional<std::string_view> {
    if (t.size() <= currency.size() || !t.ends_with(currency)) return std::nullopt;
    std::string_view rest = trim_white_end(t.substr(0, t.size() - currency.size()));
    if (rest.empty() || !is_ascii_digit(rest.back())) return std::nullopt;
    return rest;
  };
  // Every text of a page is asked this: its last byte, which most texts end
  // in no sign with, is compared before the signs are.
  const char last = t.empty() ? '\0' : t.back();
  if (std::none_of(kCurrencySigns.begin(), kCurrencySigns.end(), [&](std::string_view s) { return s.back() == last; }))
    return t;
  for (std::string_view sign : kCurrencySigns)
    if (auto rest = before(sign)) return *rest;
  return t;
}

// The length of the sign after the cents ("CR", "Dr") the text ends with; 0
// where it ends with none.
size_t credit_marker_at_end(std::string_view t) {
  return phrase_at_end(t, Term::CreditAfterCents, PrintedCase::AlsoCapitalised);
}
size_t debit_marker_at_end(std::string_view t) {
  return phrase_at_end(t, Term::DebitAfterCents, PrintedCase::AlsoCapitalised);
}

// The text without the point of an abbreviated marker after its cents
// ("998.00 Dr.", "26,425.24Cr."): the marker is read as it is without it.
std::string_view without_marker_point(std::string_view t) {
  if (t.size() < 4 || t.back() != '.') return t;
  const std::string_view marker = t.substr(t.size() - 3, 2);
  if (credit_marker_at_end(marker) != marker.size() && debit_marker_at_end(marker) != marker.size()) return t;
  const std::string_view before = trim_white_end(t.substr(0, t.size() - 3));
  if (before.empty() || !is_ascii_digit(before.back())) return t;
  return t.substr(0, t.size() - 1);
}

// An overdrawn balance printed with a lone "D" after its cents ("85.20 D",
// "85.20D"): the amount before it, without the D, when it ends in a decimal
// separator and two cents digits; empty otherwise.
std::string_view before_lone_debit_marker(std::string_view t) {
  if (t.size() < 5 || t.back() != 'D') return {};
  std::string_view rest = trim_white_end(t.substr(0, t.size() - 1));
  const size_t n = rest.size();
  if (n < 4 || !is_ascii_digit(rest[n - 1]) || !is_ascii_digit(rest[n - 2]) ||
      (rest[n - 3] != '.' && rest[n - 3] != ','))
    return {};
  return rest;
}

}  // namespace

bool is_currency_code(std::string_view word) {
  return std::any_of(kCurrencyCodes.begin(), kCurrencyCodes.end(), [&](std::string_view code) {
    return word.size() == code.size() && std::equal(word.begin(), word.end(), code.begin(), [](char a, char b) {
             return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
           });
  });
}

namespace {

// Whether `t` is digits grouped in threes by ',' or '.', or ungrouped, with
// no cents: "7,000", "7.000", "0", "15000".
bool whole_units(std::string_view t) {
  if (t.empty() || !is_ascii_digit(t.front())) return false;
  size_t since = 0;
  bool grouped = false;
  for (char c : t) {
    if (is_ascii_digit(c)) {
      ++since;
    } else if (c == ',' || c == '.') {
      if (since == 0 || since > 3 || (grouped && since != 3)) return false;
      grouped = true;
      since = 0;
    } else {
      return false;
    }
  }
  return !grouped || since == 3;
}

}  // namespace

size_t words_before_whole_figure(std::string_view text) {
  std::string_view t = trim_white_end(text);
  size_t sp = t.rfind(' ');
  if (sp == std::string_view::npos) return 0;
  std::string_view last = t.substr(sp + 1);
  std::string_view rest = trim_white_end(t.substr(0, sp));
  for (std::string_view sign : kCurrencySigns)
    if (last.size() > sign.size() && last.starts_with(sign) && whole_units(last.substr(sign.size())))
      return rest.size();
  const bool sign_after =
      std::any_of(kCurrencySigns.begin(), kCurrencySigns.end(), [&](std::string_view s) { return last == s; });
  if (!sign_after && !is_currency_code(last)) return 0;
  sp = rest.rfind(' ');
  if (sp == std::string_view::npos || !whole_units(rest.substr(sp + 1))) return 0;
  return trim_white_end(rest.substr(0, sp)).size();
}

bool has_credit_or_debit_marker(std::string_view text) {
  std::string_view t = trim_white(text);
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') t = t.substr(1, t.size() - 2);
  t = without_marker_point(without_currency_code(t));
  return credit_marker_at_end(t) || debit_marker_at_end(t) || !before_lone_debit_marker(t).empty();
}

TokenShape classify_token(std::string_view text) {
  std::string storage;
  std::string_view normalized = normalize_digits(trim_white(text), storage);
  std::string_view t = trim_white(normalized);
  bool negative = false;

  // Outer parentheses enclosing the whole token.
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    t = t.substr(1, t.size() - 2);
    negative = true;
  }
  t = without_marker_point(without_currency_code(t));
  // One trailing credit/debit marker or sign.
  if (t.size() >= 2) {
    if (const size_t credit = credit_marker_at_end(t)) {
      t = trim_white_end(t.substr(0, t.size() - credit));
    } else if (const size_t debit = debit_marker_at_end(t)) {
      t = trim_white_end(t.substr(0, t.size() - debit));
      negative = true;
    } else if (std::string_view rest = before_lone_debit_marker(t); !rest.empty()) {
      t = rest;
      negative = true;
    } else if (t.back() == '-') {
      t = trim_white_end(t.substr(0, t.size() - 1));
      negative = true;
    } else if (t.back() == '+') {
      t = trim_white_end(t.substr(0, t.size() - 1));
    }
  } else if (!t.empty() && (t.back() == '-' || t.back() == '+')) {
    if (t.back() == '-') negative = true;
    t = trim_white_end(t.substr(0, t.size() - 1));
  }
  // Leading clutter, in two identical passes.
  if (!t.empty() && strip_leading_clutter(t, negative)) strip_leading_clutter(t, negative);

  int64_t cents = 0;
  if (!t.empty() && read_money(t, negative, cents)) return shape::Money{cents};

  if (parse_date_token(normalized)) return shape::Date{};

  size_t letters = 0, digits = 0;
  for (size_t i = 0; i < normalized.size();) {
    Decoded d = decode_utf8(normalized, i);
    if (d.cp >= 0 && d.cp < 0x80) {
      if (is_ascii_letter(d.cp)) ++letters;
      if (is_ascii_digit(d.cp)) ++digits;
    } else if (is_alphabetic(d.cp)) {
      ++letters;
    }
    i += d.len;
  }
  if (letters >= 2 && letters > digits) return shape::Word{};
  return shape::Misc{};
}

namespace {

TokenShape printed_shape_of(std::string_view text) {
  TokenShape shape = classify_token(text);
  if (is_money(shape) || is_date(shape)) return shape;
  // A footnote's mark printed on a figure ("-30.00*", where a heading
  // "Fee*" says what the mark means) leaves the figure what it is.
  if (std::string_view t = trim_white(text); t.size() > 1 && t.back() == '*') {
    while (!t.empty() && t.back() == '*') t.remove_suffix(1);
    const TokenShape marked = classify_token(t);
    if (is_money(marked)) return marked;
  }
  // classify_token tried parse_date_token on this text already.
  if (parse_rewritten_date(text)) return shape::Date{};
  if (!std::holds_alternative<shape::Misc>(shape)) return shape;
  const std::string_view t = trim_white(text);
  const size_t dot = t.find('.');
  if (dot == std::string_view::npos || t.find('.', dot + 1) != std::string_view::npos) return shape;
  if (dot + 2 >= t.size() || !is_ascii_digit(t[dot + 1]) || !is_ascii_digit(t[dot + 2])) return shape;
  // Only a sign, a bracket or a currency symbol may stand before the point.
  for (size_t i = 0; i < dot; ++i)
    if (is_ascii_digit(t[i]) || is_ascii_letter(t[i])) return shape;
  std::string with_zero(t.substr(0, dot));
  with_zero.push_back('0');
  with_zero.append(t.substr(dot));
  const TokenShape read = classify_token(with_zero);
  return is_money(read) ? read : shape;
}

}  // namespace

TokenShape classify_printed_token(std::string_view text) {
  return PrintedShapeMemo::answer(text, printed_shape_of);
}

}  // namespace quill
