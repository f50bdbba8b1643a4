// Reading dates; see dates.h. Three forms are tried in turn: the CJK and
// Korean form (年/月/日, 년/월/일), the numeric forms with "/", "-" or ".", and
// the forms with a month name (15 Jan 2024, Jan 15, 2024, 15Jan2024).
#include "banking/dates.h"

#include <algorithm>
#include <array>
#include <string>

#include "banking/month_names.h"
#include "banking/printed_months.h"
#include "banking/shapes.h"
#include "banking/unicode_text.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

// A date text longer than this many characters is not a date: the longest
// forms ("15 septembre 2024", with some spacing) fit comfortably. Each "de"
// that joins its parts ("30 de septiembre de 2024") allows four more.
constexpr size_t kMaxDateChars = 20;
constexpr size_t kCharsPerConnector = 4;

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_ascii_digit(c)) return false;
  return true;
}

uint32_t number(std::string_view digits) {
  uint32_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<uint32_t>(c - '0');
  return v;
}

bool either_reading_fits(uint32_t a, uint32_t b) {
  return (a >= 1 && a <= 31 && b >= 1 && b <= 12) || (b >= 1 && b <= 31 && a >= 1 && a <= 12);
}

// Splits at `sep`, keeping empty pieces.
size_t split(std::string_view s, char sep, std::array<std::string_view, 4>& out) {
  size_t n = 0;
  size_t start = 0;
  while (true) {
    size_t pos = s.find(sep, start);
    if (n == out.size()) return n + 1;  // too many: the caller rejects
    out[n++] = s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start);
    if (pos == std::string_view::npos) return n;
    start = pos + 1;
  }
}

std::optional<DateToken> cjk_form(std::string_view t) {
  static constexpr std::string_view kMarks[] = {"年", "月", "년", "월"};
  bool any = false;
  for (auto m : kMarks) any = any || t.find(m) != std::string_view::npos;
  if (!any) return std::nullopt;
  std::string copy;
  for (size_t i = 0; i < t.size();) {
    Decoded d = decode_utf8(t, i);
    if (d.cp == 0x5E74 || d.cp == 0x6708 || d.cp == 0xB144 || d.cp == 0xC6D4)
      copy.push_back('/');
    else if (!(is_white_space(d.cp) || d.cp == 0x65E5 || d.cp == 0xC77C))
      copy.append(t.substr(i, d.len));
    i += d.len;
  }
  while (!copy.empty() && copy.back() == '/') copy.pop_back();
  std::array<std::string_view, 4> p;
  size_t n = split(copy, '/', p);
  if (n != 2 && n != 3) return std::nullopt;
  for (size_t i = 0; i < n; ++i)
    if (!all_digits(p[i]) || p[i].size() > 4) return std::nullopt;
  DateToken d;
  d.order_known = true;
  uint32_t month, day;
  if (n == 2) {
    month = number(p[0]);
    day = number(p[1]);
  } else {
    d.year = read_full_year(p[0]);
    if (!d.year) return std::nullopt;
    month = number(p[1]);
    day = number(p[2]);
  }
  if (day < 1 || day > 31 || month < 1 || month > 12) return std::nullopt;
  d.first = day;
  d.second = month;
  return d;
}

std::optional<DateToken> numeric_form(std::string_view t, char sep) {
  bool final_dot = false;
  if (sep == '.' && !t.empty() && t.back() == '.') {
    t.remove_suffix(1);
    final_dot = true;
  }
  std::array<std::string_view, 4> p;
  size_t n = split(t, sep, p);
  if (n != 2 && n != 3) return std::nullopt;
  if (sep == '.' && !final_dot && n != 3) return std::nullopt;
  for (size_t i = 0; i < n; ++i)
    if (!all_digits(p[i]) || p[i].size() > 4) return std::nullopt;
  DateToken d;
  if (n == 2) {
    if (p[0].size() > 2 || p[1].size() > 2) return std::nullopt;
    d.first = number(p[0]);
    d.second = number(p[1]);
    if (!either_reading_fits(d.first, d.second)) return std::nullopt;
    return d;
  }
  if (p[0].size() == 4 && p[1].size() <= 2 && p[2].size() <= 2) {
    d.year = read_full_year(p[0]);
    d.second = number(p[1]);
    d.first = number(p[2]);
    d.order_known = true;
    if (!d.year || d.first < 1 || d.first > 31 || d.second < 1 || d.second > 12) return std::nullopt;
    return d;
  }
  if (p[0].size() <= 2 && p[1].size() <= 2) {
    d.year = read_year(p[2]);
    d.first = number(p[0]);
    d.second = number(p[1]);
    if (!d.year || !either_reading_fits(d.first, d.second)) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

}  // namespace

bool is_date_connector(std::string_view word) {
  return is_printed_phrase(word, Term::JoinsDateParts, PrintedCase::AnyCase);
}

namespace {

std::optional<DateToken> month_name_form(std::string_view t) {
  // Room for a day with its ordinal suffix beside a month and a year; a text
  // with more parts is no date either way.
  struct Part {
    std::string_view text;
    bool joined = false;  // follows the part before it with nothing between
  };
  std::array<Part, 6> cut;
  size_t n = 0;
  size_t start = std::string_view::npos;
  bool joined = false;
  int kind = 0;  // of the open part: 1 digits, 2 other
  auto close = [&](size_t end) -> bool {
    if (start == std::string_view::npos) return true;
    if (n == cut.size()) return false;
    cut[n++] = {t.substr(start, end - start), joined};
    start = std::string_view::npos;
    joined = false;
    return true;
  };
  for (size_t i = 0; i < t.size();) {
    Decoded d = decode_utf8(t, i);
    int32_t c = d.cp;
    bool part_char = (c >= 0 && c < 0x80) ? (is_ascii_letter(c) || is_ascii_digit(c)) : !is_white_space(c);
    if (part_char) {
      int k = is_ascii_digit(c) ? 1 : 2;
      if (start != std::string_view::npos && k != kind) {
        if (!close(i)) return std::nullopt;
        joined = true;
      }
      if (start == std::string_view::npos) {
        start = i;
        kind = k;
      }
    } else if (c == ' ' || c == ',' || c == '-' || c == '.' || c == '/') {
      if (!close(i)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    i += d.len;
  }
  if (!close(t.size())) return std::nullopt;

  // Spanish and Portuguese join a date's parts with "de" ("1 de enero de
  // 2026"), itself a month's name somewhere: between other parts, where
  // another is a month's name, it is no part of the date.
  bool joined_by_de = false;
  for (size_t i = 1; i + 1 < n && !joined_by_de; ++i) joined_by_de = is_date_connector(cut[i].text);
  if (joined_by_de) {
    joined_by_de = false;
    for (size_t i = 0; i < n && !joined_by_de; ++i)
      joined_by_de = !is_date_connector(cut[i].text) && month_from_name(cut[i].text).has_value();
  }
  // A day written as an ordinal ("12th", "1st", "22nd", French "1er") is
  // that day: the suffix joined to its number is dropped, and only the
  // suffix the number takes is one ("1th" and "11st" are misprints, not
  // dates; French writes only the first day as an ordinal).
  std::array<std::string_view, 3> parts;
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (joined_by_de && i > 0 && i + 1 < n && is_date_connector(cut[i].text)) continue;
    if (i > 0 && cut[i].joined && is_day_suffix(cut[i].text) && all_digits(cut[i - 1].text)) {
      const std::string_view number_part = cut[i - 1].text;
      if (number_part.size() > 2 || !suffix_fits_number(cut[i].text, number(number_part))) return std::nullopt;
      continue;
    }
    if (kept == parts.size()) return std::nullopt;
    parts[kept++] = cut[i].text;
  }
  n = kept;
  if (n != 2 && n != 3) return std::nullopt;
  size_t at = n;
  std::optional<uint32_t> month;
  for (size_t i = 0; i < n && !month; ++i) {
    month = month_from_name(parts[i]);
    if (month) at = i;
  }
  if (!month) return std::nullopt;
  std::string_view day_part, year_part;
  if (n == 3) {
    if (at == 0) {
      day_part = parts[1];
      year_part = parts[2];
    } else if (at == 1) {
      day_part = parts[0];
      year_part = parts[2];
    } else {
      return std::nullopt;
    }
  } else {
    day_part = parts[at == 0 ? 1 : 0];
  }
  if (!all_digits(day_part) || day_part.size() > 2) return std::nullopt;
  DateToken d;
  d.first = number(day_part);
  d.second = *month;
  d.order_known = true;
  if (d.first < 1 || d.first > 31) return std::nullopt;
  if (n == 3) {
    d.year = read_year(year_part);
    if (!d.year) return std::nullopt;
  }
  return d;
}

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

}  // namespace

std::optional<int32_t> read_full_year(std::string_view digits) {
  if (!all_digits(digits) || digits.size() > 9) return std::nullopt;
  int32_t v = static_cast<int32_t>(number(digits));
  if (v >= 1900 && v <= 2200) return v;
  if (v >= 2443 && v <= 2743) return v - 543;
  return std::nullopt;
}

std::optional<int32_t> read_year(std::string_view text) {
  if (!all_digits(text)) return std::nullopt;
  if (text.size() == 2) return 2000 + static_cast<int32_t>(number(text));
  if (text.size() == 4) return read_full_year(text);
  return std::nullopt;
}

std::optional<uint32_t> month_from_name(std::string_view word) {
  // The table is sorted by bytes: a word beginning with an ASCII character
  // below the first name's first byte (a digit, a sign) is no name nor the
  // start of one.
  static const unsigned char kFirstByte = static_cast<unsigned char>(MONTH_NAMES.front().name.front());
  if (!word.empty()) {
    unsigned char c = static_cast<unsigned char>(word.front());
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c < 0x80 && c < kFirstByte) return std::nullopt;
  }
  // Lower-cased in place when the word is short and ASCII, the commonest case.
  char ascii[24];
  std::string lower;
  std::string_view w;
  if (word.size() <= sizeof ascii && is_all_ascii(word)) {
    for (size_t i = 0; i < word.size(); ++i) {
      const char c = word[i];
      ascii[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    w = std::string_view(ascii, word.size());
  } else {
    lower = lower_case(word);
    w = lower;
  }
  while (!w.empty() && w.back() == '.') w.remove_suffix(1);
  std::span<const std::string_view> excluded = EXCLUDED_MONTH_NAMES;
  if (std::binary_search(excluded.begin(), excluded.end(), w)) return PrintedMonths::month_of_excluded(w);
  auto names = MONTH_NAMES;
  auto it = std::lower_bound(names.begin(), names.end(), w,
                             [](const MonthName& m, std::string_view v) { return m.name < v; });
  if (it != names.end() && it->name == w) return it->month;
  if (count_code_points(w) < 3) return std::nullopt;
  auto ex = std::lower_bound(excluded.begin(), excluded.end(), w);
  if (ex != excluded.end() && starts_with(*ex, w)) return std::nullopt;
  if (it == names.end() || !starts_with(it->name, w)) return std::nullopt;
  uint8_t month = it->month;
  for (auto j = it; j != names.end() && starts_with(j->name, w); ++j)
    if (j->month != month) return std::nullopt;
  return month;
}

std::optional<DateToken> parse_date_token(std::string_view text) {
  std::string storage;
  std::string_view t = normalize_digits(trim_white(text), storage);
  if (t.empty()) return std::nullopt;
  // Every form holds a number (the day, or every part of a numeric date):
  // most words of a statement are let go here, before any form is tried.
  // (Looked for a byte at a time: a search for any of ten characters
  // compares each byte with all ten.)
  if (std::none_of(t.begin(), t.end(), [](char c) { return is_ascii_digit(c); })) return std::nullopt;
  if (t.size() > kMaxDateChars && count_code_points(t) > kMaxDateChars) {
    size_t connectors = 0;
    for (size_t start = 0; start < t.size();) {
      const size_t end = std::min(t.find(' ', start), t.size());
      connectors += is_date_connector(t.substr(start, end - start));
      start = end + 1;
    }
    if (count_code_points(t) > kMaxDateChars + kCharsPerConnector * connectors) return std::nullopt;
  }
  if (!is_all_ascii(t))
    if (auto d = cjk_form(t)) return d;
  for (char sep : {'/', '-', '.'})
    if (auto d = numeric_form(t, sep)) return d;
  return month_name_form(t);
}

// A line outside the tables prints at most about this many words.
constexpr size_t kWordsOfMostLines = 8;

std::vector<std::string_view> date_words(std::string_view line) {
  std::vector<std::string_view> words;
  // Room for the words of most lines at once, rather than grown word by
  // word: every line outside the tables is cut so, some several times.
  words.reserve(kWordsOfMostLines);
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < line.size();) {
    Decoded d = decode_utf8(line, i);
    int32_t c = d.cp;
    bool split_here =
        is_white_space(c) || c == '(' || c == ')' || c == ':' || c == '|' || c == '~' || c == 0x2013 || c == 0x2014;
    if (split_here) {
      if (start != std::string_view::npos) words.push_back(line.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += d.len;
  }
  if (start != std::string_view::npos) words.push_back(line.substr(start));
  return words;
}

size_t date_window_words(const std::vector<std::string_view>& words, size_t at) {
  return at + 1 < words.size() && is_date_connector(words[at + 1]) ? 5 : 3;
}

std::vector<DateToken> find_full_dates(std::string_view line) {
  // A window of words without a digit is no date, nor is any piece of it
  // (parse_date_token): only the words that may hold one are looked at. A
  // byte beyond ASCII may begin a digit of another script.
  auto may_hold_digit = [](std::string_view word) {
    for (char c : word)
      if (is_ascii_digit(c) || static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
  };
  // A line without one has no such window: most lines of words are let go
  // before they are cut.
  if (!may_hold_digit(line)) return {};
  const std::vector<std::string_view> words = date_words(line);

  auto strip = [](std::string_view s) {
    auto junk = [](char c) { return c == ',' || c == '-' || c == '.' || c == ';'; };
    while (!s.empty() && junk(s.front())) s.remove_prefix(1);
    while (!s.empty() && junk(s.back())) s.remove_suffix(1);
    return s;
  };
  std::vector<bool> digits(words.size()), junk(words.size());
  for (size_t w = 0; w < words.size(); ++w) {
    digits[w] = may_hold_digit(words[w]);
    junk[w] = strip(words[w]).empty();
  }
  std::vector<DateToken> found;
  std::string window;
  for (size_t w = 0; w < words.size(); ++w) {
    bool any_digit = false;
    // Asked once for each word rather than for each size of its window:
    // looking up the word after it as a connector costs more than the rest.
    const size_t most = date_window_words(words, w);
    for (size_t size = 1; size <= most && w + size <= words.size(); ++size) {
      any_digit = any_digit || digits[w + size - 1];
      if (!any_digit) continue;
      // A dash between two dates ("01/02/2024 - 30/04/2024") strips away:
      // a window that starts or ends on it is the window without it, whose
      // date is found already.
      if (size > 1 && (junk[w] || junk[w + size - 1])) continue;
      window.clear();
      for (size_t k = 0; k < size; ++k) {
        if (k) window.push_back(' ');
        window.append(words[w + k]);
      }
      std::string_view s = strip(window);
      if (auto d = parse_date_token(s); d && d->year) found.push_back(*d);
      if (size != 1) continue;
      for (size_t pos = s.find('-'); pos != std::string_view::npos; pos = s.find('-', pos + 1)) {
        auto left = parse_date_token(s.substr(0, pos));
        if (!left) continue;
        auto right = parse_date_token(s.substr(pos + 1));
        if (!right) continue;
        if (left->year) found.push_back(*left);
        if (right->year) found.push_back(*right);
      }
    }
  }
  return found;
}

namespace {

// A time of day: hh:mm or hh:mm:ss, the hours of one or two digits.
bool is_time_of_day(std::string_view w) {
  size_t i = 0, groups = 0;
  while (i < w.size()) {
    size_t digits = 0;
    while (i < w.size() && is_ascii_digit(w[i])) ++i, ++digits;
    if (digits < 1 || digits > 2) return false;
    ++groups;
    if (i == w.size()) break;
    if (w[i] != ':') return false;
    ++i;
  }
  return groups == 2 || groups == 3;
}

// A date followed by its time of day, and the half of the day after it
// ("AM", "pm"): the date.
std::optional<std::string> without_time(std::string_view t) {
  // A time of day is printed with a colon: nearly every text tried as a
  // date has none, and is no date with its time whatever its last words.
  if (t.find(':') == std::string_view::npos) return std::nullopt;
  std::string_view rest = trim_white(t);
  if (const size_t half = phrase_at_end(rest, Term::HalfOfDay, PrintedCase::LowerOrCapitals);
      half && rest.size() > half + 1 && rest[rest.size() - half - 1] == ' ')
    rest = trim_white(rest.substr(0, rest.size() - half));
  const size_t space = rest.rfind(' ');
  if (space == std::string_view::npos || !is_time_of_day(rest.substr(space + 1))) return std::nullopt;
  return std::string(trim_white(rest.substr(0, space)));
}

// The separators of a numeric date printed with spaces around them.
std::optional<std::string> without_spaced_separators(std::string_view t) {
  // Without a space there is nothing to take out.
  if (t.find(' ') == std::string_view::npos) return std::nullopt;
  std::string out;
  bool spaced = false;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != ' ') {
      out.push_back(t[i]);
      continue;
    }
    const char before = out.empty() ? '\0' : out.back();
    size_t j = i;
    while (j < t.size() && t[j] == ' ') ++j;
    const char after = j < t.size() ? t[j] : '\0';
    auto separator = [](char c) { return c == '/' || c == '-' || c == '.'; };
    if (!separator(before) && !separator(after)) return std::nullopt;
    spaced = true;
    i = j - 1;
  }
  if (!spaced) return std::nullopt;
  return out;
}

// Eight digits of a year, a month and a day.
std::optional<std::string> from_digits_only(std::string_view t) {
  if (t.size() != 8 || !all_digits(t)) return std::nullopt;
  return std::string(t.substr(0, 4)) + "-" + std::string(t.substr(4, 2)) + "-" + std::string(t.substr(6, 2));
}

// The forms a statement prints dates in beyond parse_date_token's, each
// rewritten into one of those.
struct PrintedDateForm {
  std::optional<std::string> (*rewrite)(std::string_view);
};
constexpr PrintedDateForm kPrintedDateForms[] = {{without_time}, {without_spaced_separators}, {from_digits_only}};

}  // namespace

std::optional<DateToken> parse_printed_date(std::string_view text) {
  return PrintedDateMemo::answer(text, [](std::string_view t) -> std::optional<DateToken> {
    if (auto d = parse_date_token(t)) return d;
    return parse_rewritten_date(t);
  });
}

std::optional<DateToken> parse_rewritten_date(std::string_view text) {
  std::string storage;
  const std::string_view t = trim_white(normalize_digits(trim_white(text), storage));
  if (t.size() > 40) return std::nullopt;
  for (const PrintedDateForm& form : kPrintedDateForms) {
    const std::optional<std::string> rewritten = form.rewrite(t);
    if (!rewritten) continue;
    // A time after a date printed with spaced separators: both rewrites.
    if (auto d = parse_date_token(*rewritten)) return d;
    if (auto spaced = without_spaced_separators(*rewritten))
      if (auto d = parse_date_token(*spaced)) return d;
  }
  return std::nullopt;
}

}  // namespace quill
