// Unicode helpers of the statement reader; see unicode_text.h.
#include "banking/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "base/utf8.h"

namespace quill {

// A length of zero becomes one byte, so a caller stepping backwards, such as trim_white_end, moves
// on at each step instead of looping forever.
size_t previous_char_length_beyond_ascii(std::string_view s, size_t end) {
  char32_t cp = 0;
  const size_t len = decode_utf8_before(s, 0, end, cp);
  return len == 0 ? 1 : len;
}

void append_utf8(std::string& out, int32_t cp) {
  char buf[4];
  int32_t n = 0;
  UBool err = false;
  // A negative value turns into one beyond U+10FFFF, which the macro refuses.
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, static_cast<uint32_t>(cp), err);
  // A value the macro refuses leaves `out` unchanged.
  if (!err) out.append(buf, static_cast<size_t>(n));
}

bool is_white_space_beyond_ascii(int32_t cp) {
  if (cp < 0) return false;
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return u_isUWhiteSpace(cp);
}

bool is_alphabetic_beyond_ascii(int32_t cp) {
  if (cp < 0) return false;
  if (cp < 0x80) return is_ascii_letter(cp);
  return u_isUAlphabetic(cp);
}

bool is_numeric(int32_t cp) {
  if (cp < 0) return false;
  if (cp < 0x80) return is_ascii_digit(cp);
  int8_t t = u_charType(cp);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_all_ascii(std::string_view s) {
  // Plain char may be signed, and bytes from 0x80 up would then compare as negative and pass for
  // ASCII without the cast.
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The result is a view into the caller's text, empty if all of it is white. For a space, a
// two-byte no-break space and "5", `i` goes 0, 1, 3.
std::string_view trim_white_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    Decoded d = decode_utf8(s, i);
    if (!is_white_space(d.cp)) break;
    i += d.len;
  }
  return s.substr(i);
}

std::string_view trim_white_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    size_t n = previous_char_length(s, end);
    // Steps back to where the last character begins, then decodes it forwards, so a multi-byte
    // space is dropped whole.
    Decoded d = decode_utf8(s, end - n);
    if (!is_white_space(d.cp)) break;
    end -= n;
  }
  return s.substr(0, end);
}

std::string_view trim_white(std::string_view s) {
  // Nearly every text trimmed has nothing to trim: it begins and ends with
  // a printable ASCII character, no white space and no part of a longer one.
  auto printable = [](char c) { return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x80; };
  if (!s.empty() && printable(s.front()) && printable(s.back())) return s;
  return trim_white_end(trim_white_start(s));
}

std::string lower_case(std::string_view s) {
  if (is_all_ascii(s)) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // The root locale keeps the result independent of the machine's language: "I" becomes "i" even
  // under Turkish settings. The length in bytes may change, as U+0130 grows from two bytes to
  // three.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace quill
