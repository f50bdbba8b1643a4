#include "backup/write_failure.h"

#include <cerrno>

#include "library/file_ops.h"

namespace quill {

WriteTrouble write_trouble(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return WriteTrouble::NoRoom;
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
  return std::string(lead) + system_error_text(err);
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
  return file + " could not be written in that folder (" + system_error_text(err) +
         "). Choose another folder, then export again.";
}

}  // namespace quill
