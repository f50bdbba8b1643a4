// Why a file the person asked for could not be written where they chose, in
// words that say what to do. The system's error code is read once, here, for
// the backup and for the exported files alike, so the two never disagree
// about what a fault means; each says it in its own sentence.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// What a failed write means for the person.
enum class WriteTrouble {
  NoRoom,        // ENOSPC, EDQUOT
  TooLarge,      // EFBIG: more than the drive takes in one file
  DriveGone,     // EIO: the drive stopped answering
  NotAllowed,    // EACCES, EPERM, EROFS
  NameIsFolder,  // EISDIR
  FolderGone,    // ENOENT, ENOTDIR
  Other,
};

WriteTrouble write_trouble(int err);

// The lead of a backup write's failure that has no words of its own.
inline constexpr std::string_view kCouldNotWriteBackup = "could not write the backup: ";

// The sentence for the backup; an error with no words of its own is `lead`
// followed by the system's text ("could not write the backup: Broken pipe").
std::string backup_write_failure(int err, std::string_view lead);

// The sentence for the exported file `name` ("transactions.csv could not be
// written because the disk is full. …"); every one ends "then export again".
std::string export_write_failure(int err, std::string_view name);

}  // namespace quill
