// The two throttled ways to this computer's database key: the passphrase and
// the recovery key. Every wrong try in a row doubles the wait before the next
// one, up to a minute; the count and the time of the next allowed try live in
// `vault.json` (attempts), so they survive a restart, and a success clears them.
//
//   free --counted wrong try--> waiting(wait of the new count)
//   waiting --time passes--> free (count kept)
//   free --success--> free (count 0)
//
// Invariants:
//   (1) a refused try (a wait is due) derives no key and writes nothing;
//   (2) the counters are changed under VaultFileLock on a fresh read of the
//       file, and only `attempts` is changed, so an unlock never puts back
//       slots that a passphrase change or a restore has just written;
//   (3) no wait answered is longer than kMaxWaitSeconds, even when the clock
//       was set back after the wait was recorded.
//
// Thread safety: may run on any thread; see invariant (2).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"
#include "vault/vault_file.h"

namespace quill {

inline constexpr const char* kWrongPassphrase = "That passphrase does not open this vault.";
inline constexpr const char* kWrongRecoveryKey = "That recovery key does not open this vault.";
// The longest wait: wrong tries from the 7th on all wait a minute.
inline constexpr int64_t kMaxWaitSeconds = 60;

// The wait after the n-th wrong try in a row: 2^(n-1) seconds, at most 60.
int64_t wait_after_failures(uint32_t failures);

// Seconds until the next try is allowed for `attempts` at `now`: 0 when none is
// due, never more than kMaxWaitSeconds.
int64_t remaining_wait(const Attempts& attempts, int64_t now);

Result<DatabaseKey> unlock_with_passphrase(const std::filesystem::path& folder, std::string_view passphrase);
Result<DatabaseKey> unlock_with_recovery(const std::filesystem::path& folder, std::string_view recovery_text);

// Count one wrong try / clear the count. A failure to write is dropped.
// `seen` is the record as the try read it; the file is re-read under the lock.
void record_failed_unlock(const std::filesystem::path& folder, const Vault& seen);
void clear_failed_unlocks(const std::filesystem::path& folder, const Vault& seen);

}  // namespace quill
