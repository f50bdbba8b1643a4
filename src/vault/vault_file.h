// The vault file `vault.json`: the database key wrapped twice (under a key
// derived from the passphrase and under the recovery key), the Argon2id costs
// of the passphrase slot, and the count of wrong unlock tries. Its existence
// alone means the database is protected.
//
// Reading is strict: any fault of form gives "the vault file is damaged", a
// version other than 1 the newer-version sentence, and a read never writes.
// Writing goes through `vault.json-new`, synced, renamed and its folder synced
// (platform/durable_file.h), readable by this user alone, so a reader sees the
// old file or the new one, never a mixture, even after a power cut.
//
// A vault that is being made (vault_protect) is first written as
// `vault.json-pending`, which does not count as a vault: it takes the name
// `vault.json` only once the encrypted database holds the database's name, so
// that `vault.json` never stands beside a database it does not open.
//
// Every read-modify-write of the file (the throttle's counters, a new
// passphrase slot) holds the one process-wide VaultFileLock across its read and
// its write, so that one writer cannot put back what another has just replaced.
//
// Thread safety: the functions may be called from any thread. A plain read or
// write takes no lock; callers that read in order to write hold VaultFileLock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app.h"
#include "base/result.h"

namespace quill {

inline constexpr const char* kVaultFileName = "vault.json";
inline constexpr const char* kVaultTempFileName = "vault.json-new";
inline constexpr const char* kPendingVaultFileName = "vault.json-pending";
inline constexpr const char* kVaultDamaged = "the vault file is damaged";
inline constexpr const char* kVaultNewer = "this vault was made by a newer version of Quillomere";

// Argon2id costs of the passphrase slot, used as stored.
struct Settings {
  uint32_t memory_kib = 0;
  uint32_t iterations = 0;
  uint32_t parallelism = 0;
  bool operator==(const Settings&) const = default;
};

// One wrapping of the database key; each member is lower-case hex text.
struct Slot {
  std::string salt;
  std::string nonce;
  std::string wrapped;
  bool operator==(const Slot&) const = default;
};

// The unlock throttle: wrong tries in a row and the Unix second before which no
// try is made (0 when no wait is due).
struct Attempts {
  uint32_t failures = 0;
  int64_t next_try = 0;
  bool operator==(const Attempts&) const = default;
};

struct Vault {
  uint32_t version = 1;
  Settings settings;
  Slot passphrase;
  Slot recovery;
  Attempts attempts;
  bool operator==(const Vault&) const = default;
};

// Held around every read-modify-write of `vault.json` in this process.
class VaultFileLock {
 public:
  VaultFileLock();
  VaultFileLock(const VaultFileLock&) = delete;
  VaultFileLock& operator=(const VaultFileLock&) = delete;

 private:
  std::unique_lock<std::mutex> hold_;
};

// The application data folder, created with its missing parents. Failure: the
// framework's or the file system's own error text, of its kind (no_room for a
// full drive).
Result<std::filesystem::path> vault_folder(App& app);

// True when the file system can report the attributes of `vault.json` in
// `folder` (following links); false on any failure.
bool vault_exists(const std::filesystem::path& folder);

// The record in `folder`/vault.json. Failures: "could not read the vault file: {}",
// "the vault file is damaged", "this vault was made by a newer version of Quillomere".
Result<Vault> read_vault_file(const std::filesystem::path& folder);

// Writes the record through vault.json-new and a rename. Failures:
// "could not write the vault file: {}", "could not replace the vault file: {}";
// `vault.json` is then untouched.
Status write_vault_file(const std::filesystem::path& folder, const Vault& vault);

// Writes the record as `vault.json-pending`, with the failures of
// write_vault_file.
Status write_pending_vault_file(const std::filesystem::path& folder, const Vault& vault);
// True when `vault.json-pending` exists in `folder` (links not followed).
bool pending_vault_exists(const std::filesystem::path& folder);
// Renames `vault.json-pending` to `vault.json` and syncs the folder. Failure:
// "could not replace the vault file: {}".
Status promote_pending_vault_file(const std::filesystem::path& folder);
// Removes `vault.json-pending` (a missing file is no failure) and syncs the
// folder. Failure: "could not remove {path}: {}".
Status remove_pending_vault_file(const std::filesystem::path& folder);

// The file's exact text for `vault` (two-space indent, no final line break).
std::string vault_text(const Vault& vault);

// The in-memory JSON form, members in file order; `attempts` left out when
// `with_attempts` is false (the copy a backup carries).
nlohmann::ordered_json vault_to_json(const Vault& vault, bool with_attempts);

// Reads a JSON value by the file's rules, without the version test. Failure:
// "the vault file is damaged".
Result<Vault> vault_from_json(const nlohmann::json& value);

}  // namespace quill
