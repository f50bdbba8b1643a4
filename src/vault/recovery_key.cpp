// The recovery key text. The parser walks UTF-8 code points so that every
// Unicode White_Space character is skipped and any other non-ASCII character
// (an en dash, a full-width digit) is refused as one character.
#include "vault/recovery_key.h"

#include <sodium.h>

#include <cstdint>

#include "base/utf8.h"

namespace quill {
namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Decodes the code point at `at`, advancing it; invalid UTF-8 answers a value
// that is no symbol and no space, so it is refused.
uint32_t next_code_point(std::string_view text, size_t& at) {
  char32_t cp = 0;
  const size_t length = decode_utf8(text, at, cp);
  if (length == 0) {
    ++at;
    return 0xFFFD;
  }
  at += length;
  return static_cast<uint32_t>(cp);
}

int symbol_value(uint32_t cp) {
  if (cp >= 'a' && cp <= 'z') cp = cp - 'a' + 'A';
  if (cp >= 0x80) return -1;
  const size_t at = kAlphabet.find(static_cast<char>(cp));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

SecretText format_recovery_key(const SecretArray<32>& key) {
  SecretText text;
  std::string& out = text.mutable_str();
  out.reserve(62);
  uint32_t buffer = 0;
  int bits = 0;
  for (size_t i = 0; i < key.size(); ++i) {
    buffer = (buffer << 8) | key[i];
    bits += 8;
    while (bits >= 5) {
      if (out.size() % 6 == 5) out.push_back('-');
      out.push_back(kAlphabet[(buffer >> (bits - 5)) & 0x1F]);
      bits -= 5;
    }
  }
  // 256 bits leave one over: it becomes the top bit of the 52nd symbol.
  out.push_back(kAlphabet[(buffer & ((1u << bits) - 1)) << (5 - bits)]);
  sodium_memzero(&buffer, sizeof buffer);
  return text;
}

SecretBytes::~SecretBytes() {
  if (bytes_.capacity() > 0) sodium_memzero(bytes_.data(), bytes_.capacity());
}

Result<SecretBytes> parse_recovery_key(std::string_view text) {
  std::vector<unsigned char> out;
  out.reserve(text.size());  // never reallocated, so no copy of key bytes is left behind
  uint32_t buffer = 0;
  int bits = 0;
  size_t at = 0;
  while (at < text.size()) {
    const uint32_t cp = next_code_point(text, at);
    if (cp == '-' || is_unicode_white_space(cp)) continue;
    const int value = symbol_value(cp);
    if (value < 0) {
      sodium_memzero(out.data(), out.capacity());
      sodium_memzero(&buffer, sizeof buffer);
      return fail(kRecoveryCharacterRefused);
    }
    buffer = (buffer << 5) | static_cast<uint32_t>(value);
    bits += 5;
    if (bits >= 8) {
      out.push_back(static_cast<unsigned char>((buffer >> (bits - 8)) & 0xFF));
      bits -= 8;
    }
    buffer &= (1u << bits) - 1;
  }
  sodium_memzero(&buffer, sizeof buffer);
  return SecretBytes(std::move(out));
}

}  // namespace quill
