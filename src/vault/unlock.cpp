// The two throttled ways to the database key; see unlock.h. One place counts the wrong tries, so the passphrase
// and the recovery key wait alike.
#include "vault/unlock.h"

#include <sodium.h>

#include <algorithm>
#include <limits>

#include "base/clock.h"
#include "vault/key_wrap.h"
#include "vault/recovery_key.h"

namespace quill {
namespace {

std::string throttle_sentence(int64_t remaining) {
  return "Too many wrong tries. Wait " + std::to_string(remaining) + " second" + (remaining == 1 ? "" : "s") +
         " and try again.";
}

// The throttle test: nothing when a try may go ahead, else the sentence.
// A wait longer than any the throttle sets means the clock went back after it
// was recorded; the wait is then restarted at the longest one, so that a
// corrected clock never shuts the person out for longer than a minute.
std::optional<std::string> throttle_test(const std::filesystem::path& folder, const Vault& vault) {
  const int64_t now = unix_now();
  if (vault.attempts.next_try <= now) return std::nullopt;
  const int64_t raw = vault.attempts.next_try - now;  // > 0, no overflow: now >= 0
  if (raw <= kMaxWaitSeconds) return throttle_sentence(raw);

  VaultFileLock hold;
  auto fresh = read_vault_file(folder);
  if (!fresh.ok()) return std::nullopt;
  if (fresh->attempts.next_try <= now) return std::nullopt;
  if (fresh->attempts.next_try - now <= kMaxWaitSeconds) return throttle_sentence(fresh->attempts.next_try - now);
  Vault changed = *fresh;
  changed.attempts.next_try = now + kMaxWaitSeconds;
  // When the shortened wait cannot be stored the try goes ahead: the person
  // must never be shut out for good by a wait that can no longer be undone.
  if (!write_vault_file(folder, changed).ok()) return std::nullopt;
  return throttle_sentence(kMaxWaitSeconds);
}

}  // namespace

int64_t wait_after_failures(uint32_t failures) {
  if (failures == 0) return 0;
  if (failures >= 7) return kMaxWaitSeconds;
  return int64_t{1} << (failures - 1);
}

int64_t remaining_wait(const Attempts& attempts, int64_t now) {
  if (attempts.next_try <= now) return 0;
  return std::min(attempts.next_try - now, kMaxWaitSeconds);
}

void record_failed_unlock(const std::filesystem::path& folder, const Vault& seen) {
  (void)seen;  // the count is taken from the file as it is now, under the lock
  VaultFileLock hold;
  auto fresh = read_vault_file(folder);
  if (!fresh.ok()) return;  // a vault removed or replaced by a damaged one is not brought back
  Vault changed = *fresh;
  if (changed.attempts.failures < std::numeric_limits<uint32_t>::max()) ++changed.attempts.failures;
  changed.attempts.next_try = unix_now() + wait_after_failures(changed.attempts.failures);
  (void)write_vault_file(folder, changed);
}

void clear_failed_unlocks(const std::filesystem::path& folder, const Vault& seen) {
  if (seen.attempts.failures == 0) return;
  VaultFileLock hold;
  auto fresh = read_vault_file(folder);
  if (!fresh.ok()) return;
  if (fresh->attempts == Attempts{}) return;
  Vault changed = *fresh;
  changed.attempts = Attempts{};
  (void)write_vault_file(folder, changed);
}

Result<DatabaseKey> unlock_with_passphrase(const std::filesystem::path& folder, std::string_view passphrase) {
  auto vault = read_vault_file(folder);
  if (!vault.ok()) return vault.failure();
  if (auto wait = throttle_test(folder, *vault)) return fail(*wait, ErrorCode::throttled);
  auto salt = decode_hex(vault->passphrase.salt);
  if (!salt) return fail(kVaultDamaged);
  auto kek = derive_key(passphrase, *salt, vault->settings);  // WrapKey wipes itself on every path
  if (!kek.ok()) return kek.failure();
  auto key = unwrap_key(*kek, vault->passphrase, kPassphraseSlotLabel, kWrongPassphrase);
  if (!key.ok()) {
    record_failed_unlock(folder, *vault);
    return key;
  }
  clear_failed_unlocks(folder, *vault);
  return key;
}

Result<DatabaseKey> unlock_with_recovery(const std::filesystem::path& folder, std::string_view recovery_text) {
  auto vault = read_vault_file(folder);
  if (!vault.ok()) return vault.failure();
  if (auto wait = throttle_test(folder, *vault)) return fail(*wait, ErrorCode::throttled);
  auto parsed = parse_recovery_key(recovery_text);
  if (!parsed.ok()) return parsed.failure();
  if (parsed->size() < WrapKey::size()) {
    record_failed_unlock(folder, *vault);
    return fail(kWrongRecoveryKey);
  }
  Result<DatabaseKey> key = fail(kWrongRecoveryKey);
  {
    WrapKey kek;
    std::copy(parsed->data(), parsed->data() + WrapKey::size(), kek.data());
    key = unwrap_key(kek, vault->recovery, kRecoverySlotLabel, kWrongRecoveryKey);
  }
  if (!key.ok()) {
    record_failed_unlock(folder, *vault);
    return key;
  }
  clear_failed_unlocks(folder, *vault);
  return key;
}

}  // namespace quill
