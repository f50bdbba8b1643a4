// Argon2id comes from libargon2 (which takes any lane count a vault may carry),
// XChaCha20-Poly1305 and wiping from libsodium, randomness from getrandom(2)
// through random_bytes (base/clock.h).
#include "vault/key_wrap.h"

#include <argon2.h>
#include <sodium.h>

#include "base/clock.h"
#include "base/time_text.h"
#include "vault/passphrase_judge.h"

namespace quill {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hex_of(std::span<const unsigned char> bytes) {
  std::string out;
  hex_text(bytes, out);
  return out;
}

// sodium_init is idempotent and thread-safe; a failure leaves the library
// unusable, which no correct installation can reach.
void ensure_sodium() {
  if (sodium_init() < 0) throw FatalFault("libsodium could not be initialised");
}

}  // namespace

std::optional<std::vector<unsigned char>> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_digit(text[i]);
    const int lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return out;
}

Result<WrapKey> derive_key(std::string_view passphrase, std::span<const unsigned char> salt, const Settings& settings) {
  auto unusable = [](const char* reason) {
    return fail(std::string("those vault settings are not usable: ") + reason);
  };
  if (settings.memory_kib < 8) return unusable("memory cost is too small");
  if (settings.parallelism == 0) return unusable("not enough threads");
  if (settings.parallelism > 16'777'215) return unusable("too many threads");
  if (static_cast<uint64_t>(settings.memory_kib) < 8ull * settings.parallelism)
    return unusable("memory cost is too small");
  if (settings.iterations == 0) return unusable("time cost is too small");

  WrapKey key;
  // libargon2 also refuses a salt under 8 bytes; it is tested here so that the
  // reason reads the same whatever the library's wording.
  if (salt.size() < ARGON2_MIN_SALT_LENGTH) return fail("could not work out the key: salt is too short");
  const int rc = argon2id_hash_raw(settings.iterations, settings.memory_kib, settings.parallelism, passphrase.data(),
                                   passphrase.size(), salt.data(), salt.size(), key.data(), key.size());
  if (rc != ARGON2_OK) {
    std::string reason;
    switch (rc) {
      case ARGON2_MEMORY_ALLOCATION_ERROR:
        return fail("could not work out the key: out of memory", ErrorCode::out_of_memory);
      case ARGON2_SALT_TOO_SHORT:
        reason = "salt is too short";
        break;
      default:
        reason = argon2_error_message(rc);
        break;
    }
    return fail("could not work out the key: " + reason);
  }
  return key;
}

Result<Slot> wrap_key(const WrapKey& kek, const DatabaseKey& db_key, std::string_view label,
                      std::span<const unsigned char> salt) {
  ensure_sodium();
  unsigned char nonce[kNonceBytes];
  if (Status s = random_bytes(nonce); !s.ok()) return s.failure();
  unsigned char sealed[kWrappedBytes];
  unsigned long long sealed_len = 0;
  const int rc = crypto_aead_xchacha20poly1305_ietf_encrypt(sealed, &sealed_len, db_key.data(), db_key.size(),
                                                            reinterpret_cast<const unsigned char*>(label.data()),
                                                            label.size(), nullptr, nonce, kek.data());
  if (rc != 0 || sealed_len != kWrappedBytes) return fail("could not lock the key");
  return Slot{hex_of(salt), hex_of(nonce), hex_of(sealed)};
}

Result<DatabaseKey> unwrap_key(const WrapKey& kek, const Slot& slot, std::string_view label,
                               const std::string& wrong_key_sentence) {
  ensure_sodium();
  auto nonce = decode_hex(slot.nonce);
  if (!nonce || nonce->size() != kNonceBytes) return fail(kVaultDamaged);
  auto sealed = decode_hex(slot.wrapped);
  if (!sealed) return fail(kVaultDamaged);
  if (sealed->size() < crypto_aead_xchacha20poly1305_ietf_ABYTES)
    return fail(wrong_key_sentence, ErrorCode::wrong_secret);

  // The plaintext buffer is as long as the ciphertext less the tag and is
  // wiped over its whole capacity whatever the outcome.
  std::vector<unsigned char> plain(sealed->size() - crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long plain_len = 0;
  const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
      plain.data(), &plain_len, nullptr, sealed->data(), sealed->size(),
      reinterpret_cast<const unsigned char*>(label.data()), label.size(), nonce->data(), kek.data());
  auto wipe = [&] { sodium_memzero(plain.data(), plain.capacity()); };
  if (rc != 0) {
    wipe();
    return fail(wrong_key_sentence, ErrorCode::wrong_secret);
  }
  if (plain_len != DatabaseKey::size()) {
    wipe();
    return fail(kVaultDamaged);
  }
  DatabaseKey key;
  std::copy(plain.begin(), plain.begin() + DatabaseKey::size(), key.data());
  wipe();
  return key;
}

Status rewrap_passphrase_slot(const std::filesystem::path& folder, DatabaseKey& db_key,
                              std::string_view new_passphrase) {
  struct WipeOnExit {
    DatabaseKey& key;
    ~WipeOnExit() { sodium_memzero(key.data(), key.size()); }
  } wipe_db_key{db_key};

  if (auto refusal = judge_passphrase(new_passphrase)) return fail(*refusal);

  // Held from the read to the write: a wrong try counted by another thread in
  // between is kept rather than overwritten, and a vault replaced meanwhile is
  // not given back its old slots.
  VaultFileLock hold;
  auto vault = read_vault_file(folder);
  if (!vault.ok()) return vault.failure();
  unsigned char salt[kSaltBytes];
  if (Status s = random_bytes(salt); !s.ok()) return s;
  auto kek = derive_key(new_passphrase, salt, vault->settings);
  if (!kek.ok()) return kek.failure();
  auto slot = wrap_key(*kek, db_key, kPassphraseSlotLabel, salt);
  if (!slot.ok()) return slot.failure();
  Vault changed = *vault;
  changed.passphrase = std::move(*slot);
  return write_vault_file(folder, changed);
}

}  // namespace quill
