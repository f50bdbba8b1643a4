// Figures printed without cents; see figures_without_cents.h.
#include "banking/figures_without_cents.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "banking/shapes.h"
#include "banking/unicode_text.h"

namespace quill {
namespace {

// The signs and codes of the currencies whose amounts carry no minor unit in
// use (the rupiah's cents went out of circulation long ago).
constexpr std::array<std::string_view, 6> kWholeCurrencySigns = {"\u00A5", "\uFFE5", "\u20A9",
                                                                 "\u20AB", "\u5186", "\uC6D0"};
constexpr std::array<std::string_view, 9> kWholeCurrencyCodes = {"JPY", "KRW", "CLP", "VND", "ISK",
                                                                 "PYG", "UGX", "IDR", "Rp"};

// Whether `word` names a currency without a minor unit: the sign or code
// alone, or set before the figure's digits ("¥4,510", "Rp21.500"), or the
// sign after them.
bool names_whole_currency(std::string_view word) {
  auto at_digit = [&](size_t i) { return i < word.size() && is_ascii_digit(word[i]); };
  for (std::string_view code : kWholeCurrencyCodes)
    if (word.starts_with(code) && (word.size() == code.size() || at_digit(code.size()))) return true;
  for (std::string_view sign : kWholeCurrencySigns) {
    if (word.starts_with(sign) && (word.size() == sign.size() || at_digit(sign.size()))) return true;
    if (word.size() > sign.size() && word.ends_with(sign) && is_ascii_digit(word[word.size() - sign.size() - 1]))
      return true;
  }
  return false;
}

// The length of the mark grouping digits at `i` (a point, a comma, an
// apostrophe, a space, a space that does not break), 0 where there is none.
size_t mark_at(std::string_view s, size_t i) {
  const char c = s[i];
  if (c == ',' || c == '.' || c == '\'' || c == ' ') return 1;
  const Decoded d = decode_utf8(s, i);
  return d.cp == 0x00A0 || d.cp == 0x202F || d.cp == 0x2019 ? d.len : 0;
}

// What the figures of a run's text print: each stretch from a digit to a
// digit of digits and marks that groups its digits in threes under one mark,
// its first group without a leading zero ("4,510", "21.500.000", "12 500").
struct Groupings {
  bool any = false;
  // The decimal-like marks (a point or a comma) printed once in a figure,
  // and those printed twice or more in one.
  bool point_once = false, comma_once = false, point_twice = false, comma_twice = false;
};

void read_groupings(std::string_view text, Groupings& out) {
  for (size_t i = 0; i < text.size();) {
    if (!is_ascii_digit(text[i])) {
      ++i;
      continue;
    }
    std::vector<size_t> groups;
    std::string_view mark;
    size_t digits = 0;
    size_t j = i;
    while (j < text.size()) {
      if (is_ascii_digit(text[j])) {
        ++digits;
        ++j;
        continue;
      }
      const size_t len = mark_at(text, j);
      if (len == 0 || j + len >= text.size() || !is_ascii_digit(text[j + len])) break;
      // Another mark ends the figure: two figures one space apart
      // ("4.510 119.540").
      if (mark.empty()) mark = text.substr(j, len);
      if (text.substr(j, len) != mark) break;
      groups.push_back(digits);
      digits = 0;
      j += len;
    }
    groups.push_back(digits);
    const bool threes = groups.size() >= 2 && groups.front() <= 3 && text[i] != '0' &&
                        std::all_of(groups.begin() + 1, groups.end(), [](size_t n) { return n == 3; });
    if (threes) {
      out.any = true;
      const bool twice = groups.size() > 2;
      if (mark == ".") (twice ? out.point_twice : out.point_once) = true;
      if (mark == ",") (twice ? out.comma_twice : out.comma_once) = true;
    }
    i = j;
  }
}

// Each word of a run, split at its spaces.
template <typename Visit>
void for_each_word(std::string_view text, Visit&& visit) {
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t end = std::min(text.find(' ', i), text.size());
    if (end > i) visit(text.substr(i, end - i));
    i = end;
  }
}

}  // namespace

FiguresWithoutCents figures_without_cents(const std::vector<TextItem>& items) {
  Groupings groupings;
  bool cents = false, whole_currency = false;
  for (const TextItem& item : items) {
    const std::string_view text = trim_white(item.text);
    cents = cents || is_money(classify_token(text));
    for_each_word(text, [&](std::string_view word) {
      cents = cents || is_money(classify_token(word));
      whole_currency = whole_currency || names_whole_currency(word);
    });
    if (cents) return {};
    read_groupings(text, groupings);
  }
  if (!groupings.any) return {};
  const bool point_settled = !groupings.point_once || groupings.point_twice;
  const bool comma_settled = !groupings.comma_once || groupings.comma_twice;
  return {true, whole_currency || (point_settled && comma_settled)};
}

}  // namespace quill
