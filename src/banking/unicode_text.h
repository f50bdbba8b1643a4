// Small Unicode helpers shared by the statement reader: stepping back over
// UTF-8 one scalar value at a time (base/utf8.h's decode_utf8 steps forward),
// the White_Space and Alphabetic properties, the numeric general categories,
// trimming and full lower-casing. Character properties come from ICU so that
// they follow one Unicode version.
//
// Ill-formed UTF-8 never fails: each bad byte decodes as one character that
// is neither white space, a letter nor a digit, and is kept as it is.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace quill {

// The forms below answer ASCII where they are called, the statement's
// commonest characters, and leave the rest to these.
size_t previous_char_length_beyond_ascii(std::string_view s, size_t end);
bool is_white_space_beyond_ascii(int32_t cp);
bool is_alphabetic_beyond_ascii(int32_t cp);

// Length in bytes of the character ending just before `end` (end > 0).
inline size_t previous_char_length(std::string_view s, size_t end) {
  if (static_cast<unsigned char>(s[end - 1]) < 0x80) return 1;
  return previous_char_length_beyond_ascii(s, end);
}
// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, int32_t cp);

inline bool is_ascii_digit(int32_t c) {
  return c >= '0' && c <= '9';
}
inline bool is_ascii_letter(int32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_white_space(int32_t cp) {
  if (cp >= 0 && cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return is_white_space_beyond_ascii(cp);
}
inline bool is_alphabetic(int32_t cp) {
  if (cp >= 0 && cp < 0x80) return is_ascii_letter(cp);
  return is_alphabetic_beyond_ascii(cp);
}
// General categories Nd, Nl or No.
bool is_numeric(int32_t cp);
bool is_all_ascii(std::string_view s);

std::string_view trim_white(std::string_view s);
std::string_view trim_white_start(std::string_view s);
std::string_view trim_white_end(std::string_view s);

// Full Unicode lower-casing (root locale); ASCII text takes a fast path.
std::string lower_case(std::string_view s);

}  // namespace quill
