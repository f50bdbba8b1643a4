// Cleaning a program's name that comes from outside and naming its AI; see program_names.h. One cleaning, before
// the name is stored, compared or shown anywhere.
#include "sharing/program_names.h"

#include <string_view>

#include "base/utf8.h"

namespace quill {
namespace {

// One code point of `text` at `at`, which holds valid UTF-8 (lossy_utf8's);
// answers its length.
size_t next_code_point(std::string_view text, size_t at, char32_t& cp) {
  const size_t len = decode_utf8(text, at, cp);
  if (len != 0) return len;
  cp = 0xFFFD;
  return 1;
}

bool is_hidden_control(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Controls and separators that break a line or jump to a tab stop.
bool is_breaking_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

// The text without Unicode white space at either end.
std::string trim_spaces(std::string_view text) {
  size_t start = 0;
  size_t end = 0;
  bool seen = false;
  for (size_t at = 0; at < text.size();) {
    char32_t cp = 0;
    const size_t len = next_code_point(text, at, cp);
    if (!is_unicode_white_space(cp)) {
      if (!seen) start = at;
      seen = true;
      end = at + len;
    }
    at += len;
  }
  return seen ? std::string(text.substr(start, end - start)) : std::string();
}

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::optional<std::string> plain_program_name(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  const std::string valid = lossy_utf8(*raw);
  std::string out;
  size_t kept = 0;
  // A line break or tab between words still parts them: a run of them reads
  // as one space, where deleting it would run the words together.
  bool parted = false;
  for (size_t at = 0; at < valid.size() && kept < kProgramNameLimit;) {
    char32_t cp = 0;
    const size_t len = next_code_point(valid, at, cp);
    if (is_breaking_space(cp)) {
      parted = true;
    } else if (!is_hidden_control(cp)) {
      if (parted) {
        out.push_back(' ');
        parted = false;
        if (++kept == kProgramNameLimit) break;
      }
      out.append(valid, at, len);
      ++kept;
    }
    at += len;
  }
  // Cut to length before trimming, so cleaning a clean name changes nothing.
  std::string trimmed = trim_spaces(out);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string client_name_for_program(const std::optional<std::string>& program) {
  const auto plain = plain_program_name(program);
  if (!plain) return "Unnamed AI";
  const std::string& trimmed = *plain;
  const std::string lower = lower_ascii(trimmed);
  if (lower.find("claude") != std::string::npos) return "Claude";
  if (lower.find("codex") != std::string::npos || lower.find("chatgpt") != std::string::npos) return "ChatGPT";
  return trimmed;
}

}  // namespace quill
