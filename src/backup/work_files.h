// The work files a backup leaves in the application data folder while it runs:
//   backup-{uuid}.db (and the engine's -journal, -wal, -shm beside it)
//                                  the database copy a backup is made from;
//   check-{uuid}.db (and side files) the database copy a check proves;
//   unfinished-backup-{uuid}.where  where a backup being written lies: the
//                                  working file's whole path (then a NUL and
//                                  its folder's inode number), written before
//                                  that file is made.
//   unfinished-export-{uuid}.where  the same for a file of a CSV export, whose
//                                  working file is ".quillomere-export-{uuid}.part"
//                                  in the folder the person chose.
// A backup is written beside its destination as ".quillomere-backup-{uuid}.part",
// made exclusively, so no file of the person's is ever taken for it (the undo
// copy of a restore is such a file in this folder), and named alike whatever
// the destination's length. The copies and working
// files hold the person's records, encrypted. They are created readable and
// writable by their owner only (0600; the engine gives a journal the mode of
// its database), and a run that is killed before it deletes them leaves them
// to the next start, which clears them before anything else can run: the
// working file through its record, wherever it was being written (a record
// whose folder cannot be reached, or whose folder now is another one, as the
// empty folder a removable drive is mounted on while it is out, stays for a
// later start).
//
// Thread safety: stateless apart from the test seam's hook (an atomic); any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/startup.h"
#include "base/result.h"

namespace quill {

// A backup's working file while it is written, and the record that lets the
// next start find it. Made by start(); the record is forgotten once the
// working file is gone or has been renamed into place (finish). Going out of
// scope without finish discards both.
enum class WorkKind { Backup, Export };

class UnfinishedBackup {
 public:
  explicit UnfinishedBackup(WorkKind kind = WorkKind::Backup) : kind_(kind) {}
  UnfinishedBackup(UnfinishedBackup&&) = delete;
  ~UnfinishedBackup() { discard(); }

  // Writes the record in `data` (forced to the disk) and then creates the
  // working file beside `destination` as an empty private file, exclusively
  // and never through a link. Failure: the system's text, with nothing left;
  // `destination_error`, when given, takes the system's error number when the
  // working file could not be made in the destination's folder.
  Status start(const std::filesystem::path& destination, const std::filesystem::path& data,
               int* destination_error = nullptr);

  const std::filesystem::path& working() const { return working_; }

  // Deletes the working file when it still stands, then the record once the
  // working file is seen gone from its own folder: while that folder cannot
  // be reached (the drive went away), or another folder stands at its path,
  // the record stays for a later start. Failures are ignored, since the next
  // start tries again.
  void discard();
  // True when the working file can no longer be seen where it was made: its
  // folder went away (a drive pulled out, a network folder down) or the file
  // was taken from it.
  bool working_gone() const;
  // Forgets the record after the working file got its final name.
  void finish();

 private:
  std::filesystem::path working_;
  std::filesystem::path record_;
  std::string uuid_;
  WorkKind kind_;
};

// Creates `path` as an empty file only its owner may read and write; nothing
// may stand at that name yet and a link there is not followed. Failure: the
// system's text.
Status create_private_file(const std::filesystem::path& path);

// True when `name` is one of the work files above, a working file (of the
// undo copy, which is written in this folder), or the working name an earlier
// version gave the undo copy ("before-restore.quilbackup.{uuid}.part").
bool is_backup_work_file(std::string_view name);

// Deletes the working file each record in `data` names (only a file whose
// name is the record's own working name), then every work file directly in
// `data`; failures are ignored, since the next start tries again.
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
