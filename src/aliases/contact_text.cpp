/*
 * Trims Unicode white space from UTF-8 text in one forward pass, and counts scalar values by their
 * leading bytes; neither function copies the text.
 */
#include "aliases/contact_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quill {

std::string_view trim_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = -1;
  int32_t end = 0;
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // A negative c marks malformed UTF-8, which is kept as if it were visible text.
    if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) continue;
    if (begin < 0) begin = start;
    // Moves only past visible characters, so inner spaces stay and trailing ones drop off.
    end = i;
  }
  if (begin < 0) return text.substr(0, 0);
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

size_t scalar_count(std::string_view text) {
  size_t count = 0;
  for (const char byte : text) {
    // Continuation bytes are 10xxxxxx; every other byte starts a scalar value.
    if ((static_cast<unsigned char>(byte) & 0xC0U) != 0x80U) ++count;
  }
  return count;
}

}  // namespace quill
