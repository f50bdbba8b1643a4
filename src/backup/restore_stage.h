// Staging a restore: what differs between a backup and the library as it
// stands is unpacked (the incoming database into <data>/restoring, each
// library file whose content differs into <library>/.restoring; a file whose
// hash matches the backup's is left where it is), and the incoming database
// is checked and migrated, so that the outcome can wait in memory (Pending)
// for the apply. Outside the two staging folders nothing changes, and every
// failure clears them again.
//
// Thread safety: stateless; the callers hold the restore's busy mark, as all
// of them use the same staging folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "backup/format.h"
#include "backup/restore_prepare.h"
#include "backup/writer.h"
#include "base/result.h"
#include "base/secret.h"
#include "library/granted_folder.h"
#include "library/listing.h"

namespace quill {

// Opens the staged database, proves it intact and at `expected` (when
// strict), refuses a newer schema and migrates it. Failures: kDamagedBackup,
// kNewerBackup, the engine's or the migration's text.
Status check_restored_database(const std::filesystem::path& path, const DatabaseKey& key, bool strict,
                               int32_t expected);

// Plans the container at `source` against the library as it stands and
// answers the blocked sentence when one of its files could not be put in
// place (check_moves_fit); nothing is written. Other failures: those of
// reading the container and listing the library.
Status check_container_fits(const std::filesystem::path& app, const GrantedFolder& library,
                            const std::filesystem::path& source, const DatabaseKey& key);

// Unpacks the container at `source`, whose database key is `key`, into the
// staging folders and answers the prepared restore; on failure the staging
// folders are cleared. REQUIRES: no plan waits and the staging folders are
// clear. Failures: those of preparing a container.
Result<PreparedRestore> stage_container(const std::filesystem::path& app, const GrantedFolder& library,
                                        const std::filesystem::path& source, const DatabaseKey& key, bool adopt,
                                        bool undo);

// Prepares an older single-database backup under this computer's key.
Result<PreparedRestore> check_backup_database(const std::filesystem::path& source, const DatabaseKey& key,
                                              const std::filesystem::path& app, const GrantedFolder& library);

// The digests an undo may drop (Plan::keep): the undo copy's own and those of
// the files the restore brought, as far as that record was kept.
std::vector<std::string> undo_keep(const std::filesystem::path& app, const Manifest& manifest);

// How many files of the library as listed an undo would move to the trash:
// those it removes or overwrites whose bytes are none of `keep`. Files already
// in the trash stay where they are and are not counted.
size_t count_to_trash(const Manifest& manifest, const std::vector<BackupFile>& listing,
                      const std::vector<std::string>& keep);

}  // namespace quill
