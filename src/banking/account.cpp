// Printed account number; see account.h. A number is a run of digits and mask
// characters (*, X, x, U+2022) with single spaces or hyphens inside, of 8 to 20
// digits, or of at least 4 digits and 8 characters when masked.
#include "banking/account.h"

#include <vector>

#include "banking/unicode_text.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

bool is_mask(int32_t c) {
  return c == '*' || c == 'X' || c == 'x' || c == 0x2022;
}
bool is_digit_or_mask(int32_t c) {
  return is_ascii_digit(c) || is_mask(c);
}

struct Found {
  size_t start;
  size_t length;
};

int32_t cp_at(std::string_view s, size_t i) {
  return i < s.size() ? decode_utf8(s, i).cp : -2;
}

std::optional<Found> find_account_run(std::string_view text) {
  size_t i = 0;
  int32_t before = -2;  // no character before the first
  while (i < text.size()) {
    Decoded d = decode_utf8(text, i);
    bool can_start = !is_alphabetic(before);
    bool starts = false;
    if (can_start) {
      if (is_ascii_digit(d.cp))
        starts = true;
      else if (is_mask(d.cp))
        starts = is_digit_or_mask(cp_at(text, i + d.len));
    }
    if (!starts) {
      before = d.cp;
      i += d.len;
      continue;
    }
    // Extend the run.
    size_t j = i;
    size_t last_digit_end = i;
    while (j < text.size()) {
      Decoded e = decode_utf8(text, j);
      if (is_digit_or_mask(e.cp)) {
        j += e.len;
        if (is_ascii_digit(e.cp)) last_digit_end = j;
        continue;
      }
      if ((e.cp == ' ' || e.cp == '-') && is_digit_or_mask(cp_at(text, j + 1))) {
        j += 1;
        continue;
      }
      break;
    }
    size_t stop = j;
    size_t digits = 0, masks = 0;
    for (size_t k = i; k < last_digit_end;) {
      Decoded e = decode_utf8(text, k);
      if (is_ascii_digit(e.cp)) ++digits;
      if (is_mask(e.cp)) ++masks;
      k += e.len;
    }
    bool dot_digit = stop < text.size() && text[stop] == '.' && is_ascii_digit(cp_at(text, stop + 1));
    bool accepted = !dot_digit &&
                    ((masks == 0 && digits >= 8 && digits <= 20) || (masks >= 1 && digits >= 4 && digits + masks >= 8));
    if (accepted) return Found{i, last_digit_end - i};
    size_t next = std::max(i + d.len, stop);
    before = next > 0 ? decode_utf8(text, next - previous_char_length(text, next)).cp : -2;
    i = next;
  }
  return std::nullopt;
}

size_t count_occurrences(std::string_view text, std::string_view needle) {
  size_t n = 0;
  for (size_t pos = text.find(needle); pos != std::string_view::npos; pos = text.find(needle, pos + needle.size())) ++n;
  return n;
}

// Where `label` (lower case, single spaces between its words) is printed in
// the lower-cased `line` from `from` on: the first place and the end of the
// match. Letter-spaced type puts a space inside a word ("acco unt num ber"),
// so one space between two letters of a word is passed over; a space of the
// label matches one or more spaces.
std::optional<Found> find_label(std::string_view line, std::string_view label, size_t from) {
  for (size_t at = line.find(label.front(), from); at != std::string_view::npos;
       at = line.find(label.front(), at + 1)) {
    size_t i = at;
    size_t k = 0;
    while (k < label.size() && i < line.size()) {
      if (label[k] == ' ') {
        if (line[i] != ' ') break;
        while (i < line.size() && line[i] == ' ') ++i;
        ++k;
        continue;
      }
      if (line[i] == label[k]) {
        ++i;
        ++k;
        continue;
      }
      if (k > 0 && label[k - 1] != ' ' && line[i] == ' ' && i + 1 < line.size() && line[i + 1] == label[k]) {
        i += 2;
        ++k;
        continue;
      }
      break;
    }
    if (k == label.size()) return Found{at, i - at};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_account_digits(std::string_view text) {
  auto f = find_account_run(text);
  if (!f) return std::nullopt;
  return std::string(text.substr(f->start, f->length));
}

PrintedFacts read_account_number(std::string_view text, const std::optional<std::string>& statement_date) {
  PrintedFacts facts;
  facts.doc_date.value = statement_date;

  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  // Each line is lowered when it is first looked at: the label is mostly
  // found near the top, and the lines below it are then never lowered.
  std::vector<std::optional<std::string>> lowered_lines(lines.size());
  auto lowered = [&](size_t i) -> const std::string& {
    if (!lowered_lines[i]) lowered_lines[i] = lower_case(lines[i]);
    return *lowered_lines[i];
  };
  auto source = [&](size_t i) -> std::string_view {
    return lowered(i).size() == lines[i].size() ? lines[i] : std::string_view(lowered(i));
  };

  for (size_t i = 0; i < lines.size(); ++i) {
    for (auto label : phrases_of(Term::AccountNumberLabel)) {
      auto at = find_label(lowered(i), label, 0);
      if (!at) continue;
      if (auto n = parse_account_digits(source(i).substr(at->start + at->length))) {
        facts.account_number = {std::move(n), i};
        return facts;
      }
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view src = source(i);
    for (auto label : phrases_of(Term::AccountLabel)) {
      for (auto at = find_label(lowered(i), label, 0); at; at = find_label(lowered(i), label, at->start + 1)) {
        size_t p = at->start + at->length;
        size_t spaces = 0;
        while (p < src.size()) {
          Decoded d = decode_utf8(src, p);
          if (!is_white_space(d.cp)) break;
          p += d.len;
          ++spaces;
        }
        if (spaces == 0 || p >= src.size() || !is_digit_or_mask(decode_utf8(src, p).cp)) continue;
        auto f = find_account_run(src.substr(p));
        if (!f || f->start != 0) continue;
        std::string_view number = src.substr(p, f->length);
        if (count_occurrences(text, number) < 2) continue;
        facts.account_number = {std::string(number), i};
        return facts;
      }
    }
  }
  return facts;
}

}  // namespace quill
