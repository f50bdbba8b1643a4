// The backup and the exported files read a failed write's error code the same
// way: every code a person can act on has words in both, none of them the
// system's bare text, and the others keep it.
#include "backup/write_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace quill {
namespace {

TEST(WriteFailure, EveryKnownCodeHasWordsInBothSentences) {
  struct Case {
    int err;
    WriteTrouble trouble;
    const char* backup;
    const char* exported;
  };
  // A full disk and a full quota read alike, as do a read-only drive and a
  // folder that refuses the write.
  const char* const kNoRoomBackup =
      "There is not enough room there for the backup. Free some space or choose another place for it.";
  const char* const kNoRoomExport =
      "a.csv could not be written because the disk is full. Free some space or choose another folder, then export "
      "again.";
  const char* const kNotAllowedBackup =
      "Quillomere is not allowed to save in that folder. Choose another folder for the backup.";
  const char* const kNotAllowedExport =
      "a.csv could not be written because that folder does not let Quillomere write there. Choose another folder, "
      "then export again.";
  const Case cases[] = {
      {ENOSPC, WriteTrouble::NoRoom, kNoRoomBackup, kNoRoomExport},
      {EDQUOT, WriteTrouble::NoRoom, kNoRoomBackup, kNoRoomExport},
      {EFBIG, WriteTrouble::TooLarge,
       "The backup is larger than the drive it is going to can take in one file. Choose another place for it.",
       "a.csv could not be written because it is larger than that drive can take in one file. Choose another "
       "folder, then export again."},
      {EIO, WriteTrouble::DriveGone,
       "The drive the backup was going to stopped answering. Check that it is still plugged in, then back up again.",
       "a.csv could not be written because the drive stopped answering. Check that it is still plugged in, then "
       "export again."},
      {EROFS, WriteTrouble::NotAllowed, kNotAllowedBackup, kNotAllowedExport},
      {EPERM, WriteTrouble::NotAllowed, kNotAllowedBackup, kNotAllowedExport},
      {EISDIR, WriteTrouble::NameIsFolder, "A folder already has that name. Choose another name for the backup.",
       "a.csv could not be written because a folder there already has that name. Choose another folder, then "
       "export again."},
      {ENOTDIR, WriteTrouble::FolderGone, "That folder is not there any more. Choose another folder for the backup.",
       "a.csv could not be written because that folder is not there any more. Choose another folder, then export "
       "again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.err));
    EXPECT_EQ(write_trouble(c.err), c.trouble);
    EXPECT_EQ(backup_write_failure(c.err, kCouldNotWriteBackup), c.backup);
    EXPECT_EQ(export_write_failure(c.err, "a.csv"), c.exported);
  }
}

TEST(WriteFailure, AnOtherCodeKeepsTheLeadAndTheSystemsText) {
  EXPECT_EQ(write_trouble(EPIPE), WriteTrouble::Other);
  EXPECT_EQ(backup_write_failure(EPIPE, kCouldNotWriteBackup),
            std::string("could not write the backup: ") + std::strerror(EPIPE));
  EXPECT_EQ(export_write_failure(EPIPE, "a.csv"), std::string("a.csv could not be written in that folder (") +
                                                      std::strerror(EPIPE) +
                                                      "). Choose another folder, then export again.");
}

}  // namespace
}  // namespace quill
