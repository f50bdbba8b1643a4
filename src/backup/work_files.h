// The work files a backup leaves in the application data folder while it runs:
//   backup-{uuid}.db (and the engine's -journal, -wal, -shm beside it)
//                                  the database copy a backup is made from;
//   check-{uuid}.db (and side files) the database copy a check proves;
//   before-restore.quilbackup.part the undo copy of a restore while it is written.
// Each holds the person's records, encrypted. They are created readable and
// writable by their owner only (0600; the engine gives a journal the mode of
// its database), and a run that is killed before it deletes them leaves them
// to the next start, which clears them before anything else can run.
//
// Thread safety: stateless apart from the test seam's hook (an atomic); any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/result.h"
#include "app/setup.h"

namespace quill {

// The name of the undo copy's working file in the application data folder.
inline constexpr const char* kUndoCopyWorkingName = "before-restore.quilbackup.part";

// Creates `path` as an empty file only its owner may read and write; nothing
// may stand at that name yet and a link there is not followed. Failure: the
// system's text.
Status create_private_file(const std::filesystem::path& path);

// True when `name` is one of the work files above.
bool is_backup_work_file(std::string_view name);

// Deletes every work file directly in `data`; failures are ignored, since the
// next start tries again.
void clear_backup_work_files(const std::filesystem::path& data);

// Registers the start-up hook that clears the work files.
void install_backup_startup(StartupHooks& hooks);

// Test seam: called with the name of each step of making a backup, right after
// the step took effect on the disk. Tests install a hook that kills the
// process at a chosen step; nothing else sets it.
using BackupStepHook = void (*)(std::string_view step);
void TEST_set_backup_step_hook(BackupStepHook hook);
void backup_step(std::string_view step);

}  // namespace quill
