// The vault's side of backups: the copy of the vault record that a backup
// carries as its lock (without `attempts`), opening such a lock with the secret
// of the time the backup was made, and opening this computer's own vault with
// either secret through the throttled unlocks.
//
// Thread safety: run on the asynchronous runtime's workers; no state of their own.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"

namespace quill {

// A backup's lock answers for that backup alone: never as if this computer's
// vault were damaged, nor as a wrong secret when the lock itself is at fault.
inline constexpr const char* kBackupLockDamaged =
    "This backup's lock is damaged, so the backup cannot be opened. Choose another backup.";
inline constexpr const char* kBackupLockChanged =
    "This backup's lock was changed after the backup was made, so it cannot be trusted. Choose another backup.";
inline constexpr const char* kBackupLockNewer = "this backup's lock was made by a newer version of Quillomere";
inline constexpr const char* kBackupWrongRecovery = "That recovery key does not open this backup.";
inline constexpr const char* kBackupWrongPassphrase =
    "That passphrase does not open this backup. Try the passphrase you had when it was made, or your recovery key.";

// `vault.json` as the stored lock: version, settings, passphrase, recovery.
Result<nlohmann::ordered_json> vault_for_backup(const std::filesystem::path& folder);

// The database key inside a backup, from its stored lock and the secret
// (`recovery` true: a recovery key text; false: a passphrase). Never touches
// this computer's vault and keeps no count of wrong tries. A lock whose
// salt, nonce, sealed key or costs cannot be used answers kBackupLockDamaged.
Result<DatabaseKey> open_backup_lock(const nlohmann::json& lock, std::string_view secret, bool recovery);

// True when the lock in force on this computer also opens a backup whose
// stored lock is `lock`: both hold the same recovery slot (a passphrase change
// keeps it, so today's passphrase reaches the same database key), or this
// computer has no vault to be asked. False for another computer's lock, and
// for this computer's own from before a restore that adopted another.
bool backup_lock_in_force(const nlohmann::json& lock, const std::filesystem::path& folder);

// This computer's database key through unlock_with_recovery or
// unlock_with_passphrase, so wrong tries count as at the unlock screen.
Result<DatabaseKey> unlock_with_secret(const std::filesystem::path& folder, std::string_view secret, bool recovery);

}  // namespace quill
