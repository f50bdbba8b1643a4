// Making a backup: backup_make proves the person knows this computer's secret,
// copies the live database while holding the Database lock (the engine's own
// export, never row by row), lists the library, and hands both to write_backup,
// which writes, proves and names the container without any lock held.
//
// The library listing is a depth-first walk in byte order of the names: names
// beginning with "." are left out, except the root's real ".trash" folder,
// whose files (every name) are listed as trash; links are neither followed nor
// listed; anything that is neither a folder nor an ordinary file (a FIFO, a
// socket, a device) is left out, since reading one could wait for ever.
//
// backup_make stops, leaving nothing behind, once the App's stop is asked
// (write_backup's `stop`).
//
// Thread safety: backup_make runs on a worker of the asynchronous runtime and
// takes the Database lock twice, briefly: for the copy and listing, then for
// the action-log row. copy_database_for_backup REQUIRES the caller to hold it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "backup/check.h"
#include "backup/writer.h"
#include "base/result.h"
#include "base/secret.h"
#include "db/sqlite.h"
#include "library/granted_folder.h"

namespace quill {

inline constexpr const char* kBackupNeedsPassphrase =
    "A backup is encrypted with your passphrase, so set one first in Settings → Passphrase.";

// The bytes a copy of the open database takes: its pages, those its
// write-ahead log holds included. Failure: the engine's text.
Result<uint64_t> records_copy_bytes(Connection& conn);

// A consistent copy of the database ("backup-{uuid}.db" in `data`) and the
// library's listing. Without `key` the copy keeps the live database's key;
// with one it is encrypted under that key. The copy's room is set aside
// before it is written, so a drive without it fails of kind no_room.
// Failures: "could not copy the database for the backup: {}", the engine's
// text (schema version), the listing's.
Result<BackupSource> copy_database_for_backup(Connection& conn, const std::filesystem::path& data,
                                              const GrantedFolder& library, const DatabaseKey* key);

// Appends the files below `folder` (the library root on the first call).
// Failures: "could not list {}: {}", the system's text.
Status list_library_for_backup(const GrantedFolder& library, const std::filesystem::path& folder, bool trash,
                               std::vector<BackupFile>& files);

// The command body.
Result<BackupReport> backup_make(App& app, const std::string& destination, std::string_view secret, bool recovery);

}  // namespace quill
