// Holders of key material that overwrite it with zeros when they go, on every
// path out of an operation, success or failure.
//
// Thread safety: ordinary values.
#pragma once

#include <sodium.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace quill {

// A fixed-size secret, such as the 32-byte database key.
template <size_t N>
class SecretArray {
 public:
  SecretArray() { bytes_.fill(0); }
  SecretArray(const SecretArray& other) : bytes_(other.bytes_) {}
  SecretArray& operator=(const SecretArray& other) {
    bytes_ = other.bytes_;
    return *this;
  }
  ~SecretArray() { sodium_memzero(bytes_.data(), bytes_.size()); }

  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  static constexpr size_t size() { return N; }
  unsigned char& operator[](size_t i) { return bytes_[i]; }
  const unsigned char& operator[](size_t i) const { return bytes_[i]; }

 private:
  std::array<unsigned char, N> bytes_;
};

// The database key: 32 bytes used directly as SQLCipher's page key.
using DatabaseKey = SecretArray<32>;

// A secret text (a passphrase, a key text) that is wiped when destroyed.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }
  ~SecretText() { wipe(); }

  const std::string& str() const { return text_; }
  std::string& mutable_str() { return text_; }
  void wipe() {
    if (!text_.empty()) sodium_memzero(text_.data(), text_.size());
    text_.clear();
  }

 private:
  std::string text_;
};

}  // namespace quill
