// UTF-8 checks shared by every area that takes text from outside (file names,
// configuration files, bridge lines): strict validity (no overlong forms, no
// surrogates, nothing past U+10FFFF) and a lossy form for display.
// Pure; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quill {

// Decodes the UTF-8 sequence at `bytes[at]` into `cp`; answers its length, or
// 0 when it is not valid UTF-8 (REQUIRES: at < bytes.size()).
size_t decode_utf8(std::string_view bytes, size_t at, char32_t& cp);

// One character of a text walked from start to end: `cp` is -1 for an
// ill-formed byte, which is a character of its own; `len` >= 1.
struct Decoded {
  int32_t cp;
  size_t len;
};
Decoded decode_utf8_beyond_ascii(std::string_view s, size_t i);
// The character at `s[i]`, ASCII answered in line (REQUIRES: i < s.size()).
inline Decoded decode_utf8(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1};
  return decode_utf8_beyond_ascii(s, i);
}
// The number of characters of `text` as decode_utf8 walks it: each code point
// once, and each ill-formed byte as a character of its own, so a text that is
// not valid UTF-8 never counts fewer characters than a person would see in its
// lossy form.
size_t count_code_points(std::string_view text);
// Decodes the UTF-8 sequence that ends just before `bytes[end]` and starts no
// earlier than `from` into `cp`; answers its length, or 0 when the bytes there
// do not end in one valid sequence (REQUIRES: from < end <= bytes.size()).
size_t decode_utf8_before(std::string_view bytes, size_t from, size_t end, char32_t& cp);
// True for the code points of Unicode's White_Space property (a set Unicode
// keeps stable): the ASCII spaces and controls 9-13, U+0085, the no-break
// spaces, U+1680, U+2000-U+200A, the line and paragraph separators, U+205F and
// the ideographic space.
constexpr bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// True when `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);
// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// `bytes` with every byte that is not part of a valid UTF-8 sequence written
// as \xNN (a backslash, "x" and two upper-case hex digits), so that a name
// can be shown and still told apart from its neighbours.
std::string escaped_utf8(std::string_view bytes);

}  // namespace quill
