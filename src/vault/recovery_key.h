// The recovery key as text: the 32 key bytes in Crockford's Base32 alphabet,
// five bits a symbol, 52 symbols in ten groups of five and one of two joined by
// "-" (62 characters). Reading forgives case, white space and "-" and nothing
// else: a look-alike (O, I, L, U) is refused, never guessed at.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/secret.h"

namespace quill {

inline constexpr const char* kRecoveryCharacterRefused = "that recovery key has a character that is not part of one";

// Decoded key bytes, wiped over their whole capacity when they go.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  SecretBytes& operator=(SecretBytes&&) = delete;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();

  size_t size() const { return bytes_.size(); }
  const unsigned char* data() const { return bytes_.data(); }
  unsigned char operator[](size_t i) const { return bytes_[i]; }

 private:
  std::vector<unsigned char> bytes_;
};

// The 62-character upper-case text of a 32-byte key. Cannot fail.
SecretText format_recovery_key(const SecretArray<32>& key);

// The bytes a typed text decodes to (any number, possibly none), or the
// refusal sentence for a character outside the alphabet.
Result<SecretBytes> parse_recovery_key(std::string_view text);

}  // namespace quill
