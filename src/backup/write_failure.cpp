// A failed write's error code said in the backup's or the export's words; see write_failure.h. Read once here, so
// the two never disagree about what a fault means.
#include "backup/write_failure.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "base/system_error.h"
#include "library/file_ops.h"

namespace quill {

WriteTrouble write_trouble(int err) {
  if (errno_code(err) == ErrorCode::no_room) return WriteTrouble::NoRoom;
  switch (err) {
    case EFBIG:
      return WriteTrouble::TooLarge;
    case EIO:
      return WriteTrouble::DriveGone;
    case EACCES:
    case EPERM:
    case EROFS:
      return WriteTrouble::NotAllowed;
    case EISDIR:
      return WriteTrouble::NameIsFolder;
    case ENOENT:
    case ENOTDIR:
      return WriteTrouble::FolderGone;
    default:
      return WriteTrouble::Other;
  }
}

std::string backup_write_failure(int err, std::string_view lead) {
  switch (write_trouble(err)) {
    case WriteTrouble::NoRoom:
      return "There is not enough room there for the backup. Free some space or choose another place for it.";
    case WriteTrouble::TooLarge:
      return "The backup is larger than the drive it is going to can take in one file. Choose another place for it.";
    case WriteTrouble::DriveGone:
      return "The drive the backup was going to stopped answering. Check that it is still plugged in, then back up "
             "again.";
    case WriteTrouble::NotAllowed:
      return "Quillomere is not allowed to save in that folder. Choose another folder for the backup.";
    case WriteTrouble::NameIsFolder:
      return "A folder already has that name. Choose another name for the backup.";
    case WriteTrouble::FolderGone:
      return "That folder is not there any more. Choose another folder for the backup.";
    case WriteTrouble::Other:
      break;
  }
  return std::string(lead) + errno_text(err);
}

Failure backup_write_failed(int err, std::string_view lead) {
  return fail(backup_write_failure(err, lead), errno_code(err));
}

std::string export_write_failure(int err, std::string_view name) {
  const std::string file(name);
  switch (write_trouble(err)) {
    case WriteTrouble::NoRoom:
      return file +
             " could not be written because the disk is full. Free some space or choose another folder, then export "
             "again.";
    case WriteTrouble::TooLarge:
      return file +
             " could not be written because it is larger than that drive can take in one file. Choose another "
             "folder, then export again.";
    case WriteTrouble::DriveGone:
      return file +
             " could not be written because the drive stopped answering. Check that it is still plugged in, then "
             "export again.";
    case WriteTrouble::NotAllowed:
      return file +
             " could not be written because that folder does not let Quillomere write there. Choose another folder, "
             "then export again.";
    case WriteTrouble::NameIsFolder:
      return file +
             " could not be written because a folder there already has that name. Choose another folder, then "
             "export again.";
    case WriteTrouble::FolderGone:
      return file +
             " could not be written because that folder is not there any more. Choose another folder, then export "
             "again.";
    case WriteTrouble::Other:
      break;
  }
  return file + " could not be written in that folder (" + errno_text(err) +
         "). Choose another folder, then export again.";
}

namespace {

// The bytes free to the person on the file system holding `folder`, or none
// when it cannot be asked.
std::optional<uint64_t> free_bytes(const std::filesystem::path& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// "which needs about X free there, and the drive has Y" or, where the two do
// not tell a shortage apart, "which needs more than the Y the drive has free".
std::string room_tail(const std::filesystem::path& folder, uint64_t needed, std::string_view verb) {
  const std::optional<uint64_t> free = free_bytes(folder);
  const std::string need = room_text(needed);
  if (!free) return std::string(verb) + " about " + need + " free there";
  const std::string has = room_text(*free);
  if (needed > *free && need != has)
    return std::string(verb) + " about " + need + " free there, and the drive has " + has;
  return std::string(verb) + " more than the " + has + " the drive has free";
}

}  // namespace

std::string room_text(uint64_t bytes) {
  const double mb = static_cast<double>(bytes) / 1'000'000.0;
  char text[32];
  if (mb >= 1000)
    std::snprintf(text, sizeof text, "%.1f GB", mb / 1000);
  else if (mb >= 100)
    std::snprintf(text, sizeof text, "%.0f MB", mb);
  else
    std::snprintf(text, sizeof text, "%.1f MB", mb < 0.1 ? 0.1 : mb);
  return text;
}

uint64_t on_disk_bytes(const std::filesystem::path& folder, uint64_t bytes) {
  struct statvfs fs {};
  const uint64_t block = ::statvfs(folder.c_str(), &fs) == 0 && fs.f_frsize > 0 ? fs.f_frsize : 4096;
  return (bytes + block - 1) / block * block;
}

Failure room_failure(const std::filesystem::path& folder, uint64_t needed, RoomIn in, bool undo) {
  const std::string again = undo ? "undo the restore" : "restore";
  const std::string where = folder.string();
  const std::string records = ", the folder where Quillomere keeps your records (it cannot be moved elsewhere): ";
  std::string sentence;
  switch (in) {
    case RoomIn::Library:
      sentence = "There is not enough room in your library folder (" + where + ") for the files the " +
                 (undo ? "undo" : "restore") + " brings back: " + room_tail(folder, needed, "they need") +
                 ". Free some space on that drive, then " + again + " again.";
      break;
    case RoomIn::RecordsForBackup:
      sentence = "There is not enough room for the backup in " + where + records +
                 "a copy of your records is made there while the backup is written, " +
                 room_tail(folder, needed, "which needs") + ". Free some space on that drive, then back up again.";
      break;
    case RoomIn::Records:
    case RoomIn::RecordsForUndoCopy:
    case RoomIn::RecordsForMerge: {
      const char* what = in == RoomIn::Records ? "the records it brings back are unpacked there first, "
                         : in == RoomIn::RecordsForUndoCopy
                             ? "a copy of how things are now is saved there first, so that the "
                               "restore can be undone, "
                             : "today's history is added there to the records it brings back, ";
      sentence = "There is not enough room for the " + std::string(undo ? "undo" : "restore") + " in " + where +
                 records + what + room_tail(folder, needed, "which needs") + ". Free some space on that drive, then " +
                 again + " again.";
      break;
    }
  }
  return fail(std::move(sentence), ErrorCode::no_room);
}

}  // namespace quill
