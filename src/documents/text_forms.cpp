// Small text forms the documents area shares; see text_forms.h. One place, so trimming, lower-casing and the
// numbered lines the checks record points at are the same everywhere.
#include "documents/text_forms.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "base/utf8.h"

namespace quill {

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Decoded c = decode_utf8(text, begin);
    // An invalid sequence decodes to a negative code point and ends the trimming, so broken bytes
    // stay in the text.
    if (c.cp < 0 || !u_isUWhiteSpace(c.cp)) break;
    begin += c.len;
  }
  size_t end = text.size();
  while (end > begin) {
    char32_t cp = 0;
    // Decoding backwards stops at `begin`, so a text of nothing but white space, already used up
    // by the first loop, gives an empty view.
    const size_t len = decode_utf8_before(text, begin, end, cp);
    if (len == 0 || !u_isUWhiteSpace(static_cast<UChar32>(cp))) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

std::string lower_full(std::string_view text) {
  // Fast road for ASCII, which is most of what statements print.
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // ICU lower-cases UTF-16, so the text goes there and back, each step called once to measure and
  // once to fill.
  UErrorCode status = U_ZERO_ERROR;
  int32_t wide_len = 0;
  u_strFromUTF8WithSub(nullptr, 0, &wide_len, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  // Measuring with no buffer leaves an overflow error in `status`, and ICU calls return at once on
  // a failed status, so it is cleared before each next call.
  status = U_ZERO_ERROR;
  std::u16string wide(static_cast<size_t>(wide_len), u'\0');
  u_strFromUTF8WithSub(wide.data(), wide_len, nullptr, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  if (U_FAILURE(status)) return std::string(text);
  status = U_ZERO_ERROR;
  // Measured afresh because lower-casing can change the length: U+0130 becomes "i" and U+0307, two
  // units from one.
  int32_t lower_len = u_strToLower(nullptr, 0, wide.data(), wide_len, "", &status);
  status = U_ZERO_ERROR;
  std::u16string lower(static_cast<size_t>(lower_len), u'\0');
  u_strToLower(lower.data(), lower_len, wide.data(), wide_len, "", &status);
  if (U_FAILURE(status)) return std::string(text);
  status = U_ZERO_ERROR;
  int32_t out_len = 0;
  u_strToUTF8(nullptr, 0, &out_len, lower.data(), lower_len, &status);
  status = U_ZERO_ERROR;
  std::string out(static_cast<size_t>(out_len), '\0');
  u_strToUTF8(out.data(), out_len, nullptr, lower.data(), lower_len, &status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  for (;;) {
    size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // Only a "\r" right before a "\n" goes: "a\r\nb\r" gives "a" and "b\r".
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Added before the end is tested, so an empty text still gives one empty line. The views point
    // into `text`, which must outlive them.
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return lines;
}

}  // namespace quill
