// The vault's side of backups: the lock a backup carries and opening it; see backup_lock.h. Apart from unlocking
// this computer's vault, since a backup's lock is of the time it was made.
#include "vault/backup_lock.h"

#include <algorithm>

#include "vault/key_wrap.h"
#include "vault/recovery_key.h"
#include "vault/unlock.h"
#include "vault/vault_file.h"

namespace quill {
namespace {

// Argon2id takes no salt under 8 bytes.
constexpr size_t kMinLockSaltBytes = 8;

// A slot whose nonce or sealed key does not decode belongs to the backup's
// lock, not to this computer's vault: unwrap_key's only other refusal is the
// wrong secret.
Result<DatabaseKey> lock_answer(Result<DatabaseKey> opened) {
  if (!opened.ok() && opened.code() != ErrorCode::wrong_secret) return fail(kBackupLockDamaged);
  return opened;
}

}  // namespace

bool backup_lock_in_force(const nlohmann::json& lock, const std::filesystem::path& folder) {
  if (!vault_exists(folder)) return true;
  auto mine = read_vault_file(folder);
  if (!mine.ok()) return false;
  auto theirs = vault_from_json(lock);
  return theirs.ok() && theirs->recovery == mine->recovery;
}

Result<nlohmann::ordered_json> vault_for_backup(const std::filesystem::path& folder) {
  auto vault = read_vault_file(folder);
  if (!vault.ok()) return vault.failure();
  return vault_to_json(*vault, /*with_attempts=*/false);
}

Result<DatabaseKey> open_backup_lock(const nlohmann::json& lock, std::string_view secret, bool recovery) {
  auto vault = vault_from_json(lock);
  if (!vault.ok()) return fail(kBackupLockDamaged);
  if (vault->version != 1) return fail(kBackupLockNewer);
  if (recovery) {
    auto parsed = parse_recovery_key(secret);
    if (!parsed.ok() || parsed->size() < WrapKey::size()) return fail(kBackupWrongRecovery, ErrorCode::wrong_secret);
    WrapKey kek;
    std::copy(parsed->data(), parsed->data() + WrapKey::size(), kek.data());
    return lock_answer(unwrap_key(kek, vault->recovery, kRecoverySlotLabel, kBackupWrongRecovery));
  }
  auto salt = decode_hex(vault->passphrase.salt);
  if (!salt || salt->size() < kMinLockSaltBytes) return fail(kBackupLockDamaged);
  auto kek = derive_key(secret, *salt, vault->settings);
  if (!kek.ok()) {
    // Only running out of memory says something about this computer; any
    // other refusal is of the costs the lock holds.
    if (kek.code() == ErrorCode::out_of_memory) return kek.failure();
    return fail(kBackupLockDamaged);
  }
  return lock_answer(unwrap_key(*kek, vault->passphrase, kPassphraseSlotLabel, kBackupWrongPassphrase));
}

Result<DatabaseKey> unlock_with_secret(const std::filesystem::path& folder, std::string_view secret, bool recovery) {
  return recovery ? unlock_with_recovery(folder, secret) : unlock_with_passphrase(folder, secret);
}

}  // namespace quill
