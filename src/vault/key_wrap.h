// Key derivation and wrapping. The database key (32 random bytes, made once when
// the vault is set up) is kept in two slots of `vault.json`, each wrapped with
// XChaCha20-Poly1305 under its own key-encryption key and bound to the slot by a
// fixed label passed as associated data:
//   passphrase slot: key = Argon2id(passphrase, slot salt, vault settings)
//   recovery slot:   key = the 32-byte recovery key itself (no salt)
// Every buffer that holds a derived key, a recovery key or a decrypted database
// key is wiped on every path out of these operations.
//
// Thread safety: derive_key, wrap_key and unwrap_key work only on their
// arguments. rewrap_passphrase_slot holds VaultFileLock across its
// read-derive-write of `vault.json`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secret.h"
#include "vault/vault_file.h"

namespace quill {

// A key-encryption key: derived from a passphrase, or the recovery key.
using WrapKey = SecretArray<32>;

// The slot labels, 27 and 25 ASCII bytes; fixed for ever, since every wrapped
// key on disk and in every backup is bound to them.
inline constexpr std::string_view kPassphraseSlotLabel = "quillomere vault passphrase";
inline constexpr std::string_view kRecoverySlotLabel = "quillomere vault recovery";
static_assert(kPassphraseSlotLabel.size() == 27 && kRecoverySlotLabel.size() == 25);

inline constexpr size_t kSaltBytes = 16;
inline constexpr size_t kNonceBytes = 24;
inline constexpr size_t kWrappedBytes = 48;  // 32-byte key + 16-byte Poly1305 tag

// Decodes hex text (either case). Nothing when the length is odd or a pair is
// not two hexadecimal digits.
std::optional<std::vector<unsigned char>> decode_hex(std::string_view text);

// Argon2id (version 0x13) of the passphrase's bytes as given. Failures:
// "those vault settings are not usable: {}", "could not work out the key: {}".
Result<WrapKey> derive_key(std::string_view passphrase, std::span<const unsigned char> salt, const Settings& settings);

// A new slot: `db_key` sealed under `kek` with a fresh nonce and `label`.
// Failures: "could not get randomness from the system: {}", "could not lock the key".
Result<Slot> wrap_key(const WrapKey& kek, const DatabaseKey& db_key, std::string_view label,
                      std::span<const unsigned char> salt);

// The database key in `slot`. Failures: `wrong_key_sentence` when the tag does
// not verify; "the vault file is damaged" for bad hex or sizes.
Result<DatabaseKey> unwrap_key(const WrapKey& kek, const Slot& slot, std::string_view label,
                               const std::string& wrong_key_sentence);

// Replaces the passphrase slot with `db_key` wrapped under the new passphrase
// (judged first; a fresh salt; the vault's stored costs). Everything else in
// the file stays as it is read under VaultFileLock. Wipes `db_key`.
Status rewrap_passphrase_slot(const std::filesystem::path& folder, DatabaseKey& db_key,
                              std::string_view new_passphrase);

}  // namespace quill
