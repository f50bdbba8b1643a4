// Checking and inspecting a backup file. verify_backup reads a whole container
// with a database key, front to back in one pass: every stream is opened and
// hashed, only the database stream is written out (to a temporary
// "check-{uuid}.db", deleted before the call returns), the streams must end
// exactly where the manifest begins, every entry must match its stream, and
// the database copy must pass SQLCipher's integrity check at the header's
// schema version. backup_inspect reads only the prefix and trailer.
//
// A backup's own vault record is untrusted input: its Argon2id costs are
// capped (open_capped_backup_lock) before any key is derived from it, so a
// crafted file cannot make the machine spend unbounded memory or time.
//
// Thread safety: no state outlives a call; each check names its own
// temporary copy, so checks may run side by side. Takes no Database lock.
// The stop a check is given may be asked from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "backup/format.h"
#include "base/result.h"
#include "base/secret.h"

namespace quill {

// The Argon2id costs a backup's lock may ask for. Quillomere makes every vault
// with 19,456 KiB, 2 passes and 1 lane; the caps leave a margin of about four
// times each, so the most a crafted header can ask is about a second's work.
inline constexpr uint32_t kMaxLockMemoryKib = 65'536;
inline constexpr uint32_t kMaxLockIterations = 8;
inline constexpr uint32_t kMaxLockParallelism = 4;
inline constexpr const char* kBackupAsksTooMuch =
    "This backup asks for far more work to open than Quillomere ever uses, so it was not made by Quillomere or has "
    "been changed since. Try another backup.";

struct BackupReport {
  std::string made_at;
  std::string app_version;
  int32_t schema_version = 0;
  std::optional<std::string> device;
  int64_t documents = 0;
  uint32_t files = 0;
  uint32_t in_trash = 0;
  std::vector<std::string> missing;
  uint64_t bytes = 0;
  // Files a new backup could not hold (a name that is not UTF-8), each named
  // with its odd bytes escaped; a check of a finished file has none to tell.
  std::vector<std::string> left_out;
};
void to_json(nlohmann::ordered_json& j, const BackupReport& r);

struct BackupInfo {
  std::string made_at;
  std::string app_version;
  // The passphrase and recovery key in force on this computer open it
  // (backup_lock_in_force); false when not asked.
  bool current_lock = false;
};
void to_json(nlohmann::ordered_json& j, const BackupInfo& i);

// Deletes a temporary database copy and any side files the engine left
// beside it ("-journal", "-wal", "-shm"); failures are ignored.
void remove_database_copy(const std::filesystem::path& path);

// The application data folder, created with its missing parents.
Result<std::filesystem::path> app_data_folder(App& app);

// Said when a check stops because Quillomere is closing.
inline constexpr const char* kCheckStopped =
    "The check stopped because Quillomere was closing, so it says nothing about the backup. Check it again.";

// Reads and proves the whole container at `path` with the database key `key`.
// Once `stop` is asked, it stops before the next piece it opens, or before it
// proves the database copy, and fails with kCheckStopped; the copy is deleted
// as on any way out.
Result<BackupReport> verify_backup(const std::filesystem::path& path, const DatabaseKey& key,
                                   const std::filesystem::path& temporary_folder, std::stop_token stop = {});

// Compares the manifest's entries with the stream results (indexed by stream
// number). Failure: kDamagedBackup.
Status check_backup_entries(const Manifest& manifest, const std::vector<StreamResult>& streams);

// open_backup_lock on the header's vault record, after refusing costs above
// the caps (kBackupAsksTooMuch) before anything is derived.
Result<DatabaseKey> open_capped_backup_lock(const Header& header, std::string_view secret, bool recovery);

// True when the backup's lock read well and refused only the secret typed
// (`code` is its answer's kind). Only then may this computer's own vault be
// tried with that secret: a lock that is damaged, newer, or asks too much says
// nothing about the secret, and trying this computer's vault would count a
// wrong try against it for what a file holds.
bool backup_lock_refused_secret(ErrorCode code);

// The answer when the backup's lock refused the secret (`refused`), the same
// secret opened this computer's vault in `data`, and that key does not open
// the backup: kBackupLockChanged when this computer's lock holds the backup's
// database key (the header was edited since), else `refused`.
std::string lock_refusal_after_own_key(const ContainerReader& reader, const std::filesystem::path& data,
                                       const std::string& refused);

// The command bodies. backup_check stops when the App's stop is asked (verify_backup).
Result<BackupReport> backup_check(App& app, const std::string& source, std::string_view secret, bool recovery);
Result<BackupInfo> backup_inspect(const std::string& source);
// The same, with current_lock answered against the vault in `data`.
Result<BackupInfo> backup_inspect(const std::string& source, const std::filesystem::path& data);

}  // namespace quill
