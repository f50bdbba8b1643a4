// Why a file the person asked for could not be written where they chose, in
// words that say what to do. The system's error code is read once, here, for
// the backup and for the exported files alike, so the two never disagree
// about what a fault means; each says it in its own sentence.
//
// A backup or a restore that runs out of room in a folder the person did not
// choose (the one where Quillomere keeps its records, or the library) is told
// how much room it needs there and how much the drive has: whether a write ran
// out of room is known from its error code (ErrorCode::no_room), never from
// its words; the sizes only shape the sentence.
//
// Thread safety: pure functions, but for room_failure, which asks the file
// system how much it has free.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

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
// The same as a failure, of the kind the error code names (no_room for a full drive).
Failure backup_write_failed(int err, std::string_view lead);

// The sentence for the exported file `name` ("transactions.csv could not be
// written because the disk is full. …"); every one ends "then export again".
std::string export_write_failure(int err, std::string_view name);

// "18.6 MB" (one decimal below 100, none from there; GB from 1000 MB on; never
// less than 0.1 MB).
std::string room_text(uint64_t bytes);

// What ran out of room, and where: the folder where Quillomere keeps your
// records (which the person cannot choose), for a restore's incoming records,
// the undo copy, today's history added to the incoming records, or the copy
// of the records a backup is made from; or the library folder, for the files
// a restore brings back.
enum class RoomIn { Records, RecordsForUndoCopy, RecordsForMerge, RecordsForBackup, Library };

// The sentence for a write into `folder` that ran out of room, which needed
// about `needed` bytes there: "… which needs about 4.1 MB free there, and the
// drive has 3.0 MB. …", or, where the drive has as much as that (it ran out
// on what the estimate leaves out), "… which needs more than the 3.0 MB the
// drive has free. …". `undo` words it for undoing a restore. The failure is
// of kind no_room.
Failure room_failure(const std::filesystem::path& folder, uint64_t needed, RoomIn in, bool undo = false);

// `bytes` rounded up to whole blocks of the file system holding `folder`
// (4096 when it cannot be asked): what a file of that size takes there.
uint64_t on_disk_bytes(const std::filesystem::path& folder, uint64_t bytes);

}  // namespace quill
