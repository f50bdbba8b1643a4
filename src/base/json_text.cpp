// JSON replies written straight as text; see json_text.h. Apart from the JSON library's tree, which a list of
// 100,000 rows would hold at several times the size of its text.
#include "base/json_text.h"

#include <charconv>
#include <cstdint>

#include "base/utf8.h"

namespace quill {
namespace {

// Appends `text` between quotes, escaped as nlohmann escapes it with
// ensure_ascii off. Answers true when a byte past ASCII was seen: only such a
// text needs its UTF-8 checked, so most texts are read once.
bool append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // One pass without a branch per byte finds whether anything needs escaping;
  // most texts need nothing and go in whole.
  unsigned char seen = 0;
  unsigned escapes = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    seen |= c;
    escapes |= static_cast<unsigned>(c < 0x20) | static_cast<unsigned>(c == '"') | static_cast<unsigned>(c == '\\');
  }
  out.push_back('"');
  if (escapes == 0) {
    out.append(text);
    out.push_back('"');
    return (seen & 0x80) != 0;
  }
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0f]};
        out.append(escaped, sizeof escaped);
      }
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
  return (seen & 0x80) != 0;
}

}  // namespace

void JsonWriter::separate() {
  if (comma_) out_.push_back(',');
  comma_ = true;
}

void JsonWriter::open(char bracket) {
  separate();
  out_.push_back(bracket);
  comma_ = false;
}

void JsonWriter::close(char bracket) {
  out_.push_back(bracket);
  comma_ = true;
}

void JsonWriter::key(std::string_view name) {
  separate();
  (void)append_escaped(out_, name);
  out_.push_back(':');
  comma_ = false;
}

void JsonWriter::string(std::string_view text) {
  separate();
  if (append_escaped(out_, text) && !is_valid_utf8(text)) invalid_utf8_ = true;
}

void JsonWriter::number(int64_t value) {
  separate();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, static_cast<size_t>(end - digits));
}

void JsonWriter::boolean(bool value) {
  separate();
  out_.append(value ? "true" : "false");
}

void JsonWriter::null() {
  separate();
  out_.append("null");
}

Result<JsonText> JsonWriter::finish() && {
  if (invalid_utf8_) return fail(kInvalidUtf8Reply, ErrorCode::invalid);
  return JsonText{std::move(out_)};
}

}  // namespace quill
