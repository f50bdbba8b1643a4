// The vault's operations behind the vault commands: its state, protecting the
// plain database, unlocking with either secret, checking a passphrase, locking,
// and changing or resetting the passphrase; and lock_if_protected, the one lock
// routine of the auto-lock and session-watch threads, which reach it through
// lock_once_page_saved: the page writes what the person typed before the
// records lock.
//
// States, told by whether `vault.json` exists and whether `Database` holds a
// connection:
//
//   unprotected --vault_protect--> protected+unlocked <--unlock-- protected+locked
//                                          |                              ^
//                                          +--vault_lock / lock_if_protected+
//
//   (1) vault_protect writes the new vault as `vault.json-pending` and renames
//       it to `vault.json` only once the encrypted database holds the
//       database's name and is open: `vault.json` never stands beside a
//       database it does not open. A process stopped in between is finished
//       or undone at the next start (protect_repair.h);
//   (2) vault_protect never leaves a vault whose recovery key was not answered
//       or announced: from the moment the encrypted database holds the name
//       the reply is the recovery key text; when the process stops before it
//       answers, the next start says that the key was never shown. While the
//       plain database is still whole a failure restores it and removes the
//       pending vault;
//   (3) each secret held here (database key, derived key, recovery key and its
//       text) is wiped on every path out.
//
// Thread safety: the commands run on the commands worker; lock_if_protected also
// runs there (the window's give-up) and on the auto-lock and session-watch
// threads, lock_once_page_saved on those two threads only. Only the Database lock is
// taken (by set_connection and is_unlocked, each for its own work).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"
#include "db/encrypt.h"

namespace quill {

struct VaultState {
  bool protected_ = false;  // `vault.json` exists
  bool unlocked = false;    // Database holds a connection
  int64_t waiting = 0;      // seconds until the next unlock try is allowed
  // What the person must be told about an earlier protect (protect_repair.h);
  // written as `notice` only when there is something to say.
  std::optional<std::string> notice;
};
void to_json(nlohmann::ordered_json& j, const VaultState& state);

inline constexpr const char* kAlreadyPassphrase = "this computer already has a passphrase";
inline constexpr const char* kAlreadyVault = "this computer already has a vault";

// The Argon2id costs of a new vault: about 19 MiB and two passes.
inline constexpr uint32_t kNewVaultMemoryKib = 19'456;
inline constexpr uint32_t kNewVaultIterations = 2;
inline constexpr uint32_t kNewVaultParallelism = 1;

Result<VaultState> vault_state(App& app, Database& db);

// Protects the open plain database; answers the recovery key text.
// `TEST_fault` is called before each step, with the step names of
// encrypt_database and "write-vault", "reopen", "promote"; a failure it
// answers is taken as that step's failure.
Result<std::string> vault_protect(App& app, Database& db, std::string_view passphrase,
                                  const EncryptFaultHook& TEST_fault = nullptr);

Status vault_unlock(App& app, Database& db, std::string_view passphrase);
Status vault_unlock_with_recovery(App& app, Database& db, std::string_view recovery);
Status vault_verify(App& app, std::string_view passphrase);
Status vault_lock(App& app, Database& db);
Status vault_change_passphrase(App& app, std::string_view old_passphrase, std::string_view new_passphrase);
Status vault_reset_passphrase(App& app, std::string_view recovery, std::string_view new_passphrase);

// Locks when `vault.json` exists and a connection is open; true when it locked.
// Never reports an error.
bool lock_if_protected(App& app);

// As lock_if_protected, but when it would lock, the page is first given
// kPageSaveBound to write what the person typed (Platform::save_page_edits).
// REQUIRES: not on the commands worker nor the window's thread.
bool lock_once_page_saved(App& app);

}  // namespace quill
