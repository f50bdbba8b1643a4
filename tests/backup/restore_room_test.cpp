// A restore that runs out of room says what it needs and where, in its own
// words: on a real small file system (a 3 MB tmpfs mounted over the records'
// folder or the library), never a backup's "Choose another place for it".
// Mounting needs the right to; without it the tests are skipped.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <random>
#include <string>

#include "restore_fixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

bool mount_small(const fs::path& at) {
  fs::create_directories(at);
  return ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=3m") == 0;
}

std::string noise(size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(bytes, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// The records' folder is the small one: the undo copy of a 4 MB library
// cannot be written there.
class RestoreRoomInRecords : public testing::RestoreApp {
 protected:
  void SetUp() override {
    if (!mount_small(t_.data_dir())) GTEST_SKIP() << "no right to mount a small file system here";
    mounted_ = true;
    RestoreApp::SetUp();
  }
  void TearDown() override {
    if (mounted_) ::umount2(t_.data_dir().c_str(), MNT_DETACH);
  }
  bool mounted_ = false;
};

TEST_F(RestoreRoomInRecords, SaysTheRecordsFolderNeedsRoomForTheUndoCopy) {
  put("big.bin", noise(4'000'000, 1));
  const fs::path backup = outside() / "b.quilbackup";
  ASSERT_TRUE(make(backup).ok());
  put("big.bin", noise(4'000'000, 2));
  ASSERT_TRUE(prepare(backup).ok());
  auto applied = backup_restore_apply(app());
  ASSERT_FALSE(applied.ok());
  EXPECT_TRUE(applied.error().starts_with("There is not enough room for the restore in " + data().string() +
                                          ", the folder where Quillomere keeps your records (it cannot be moved "
                                          "elsewhere): a copy of how things are now is saved there first, so that the "
                                          "restore can be undone, which needs about 4."))
      << applied.error();
  EXPECT_TRUE(applied.error().ends_with(". Free some space on that drive, then restore again.")) << applied.error();
  EXPECT_NE(applied.error().find(" MB free there, and the drive has "), std::string::npos) << applied.error();
  EXPECT_EQ(read_text(library() / "big.bin"), noise(4'000'000, 2)) << "nothing was restored";
  for (const fs::path& gone : {data() / kPlanFileName, data() / kUnderWayName, data() / kDatabaseStagingName,
                               library() / kLibraryStagingName, data() / kUndoCopyName})
    EXPECT_FALSE(exists(gone)) << gone;
}

// The library is the small one: the files the backup brings back cannot be
// unpacked beside it.
class RestoreRoomInLibrary : public testing::RestoreApp {};

TEST_F(RestoreRoomInLibrary, ALibraryWithoutRoomForTheBackupsFilesIsToldSo) {
  if (!mount_small(library())) GTEST_SKIP() << "no right to mount a small file system here";
  put("big.bin", noise(2'000'000, 3));
  const fs::path backup = outside() / "b.quilbackup";
  ASSERT_TRUE(make(backup).ok());
  put("big.bin", noise(2'000'000, 4));
  auto prepared = prepare(backup);
  const std::string error = prepared.ok() ? "" : prepared.error();
  const std::string expected_start =
      "There is not enough room in your library folder (" + library().string() +
      ") for the files the restore brings back: they need about 2.0 MB free there, and the drive has ";
  EXPECT_TRUE(error.starts_with(expected_start)) << error;
  EXPECT_TRUE(error.ends_with(". Free some space on that drive, then restore again.")) << error;
  EXPECT_EQ(read_text(library() / "big.bin"), noise(2'000'000, 4));
  EXPECT_FALSE(exists(library() / kLibraryStagingName));
  ::umount2(library().c_str(), MNT_DETACH);
}

TEST(RestoreRoomText, SizesInWords) {
  EXPECT_EQ(room_text(0), "0.1 MB");
  EXPECT_EQ(room_text(18'600'000), "18.6 MB");
  EXPECT_EQ(room_text(250'000'000), "250 MB");
  EXPECT_EQ(room_text(3'400'000'000), "3.4 GB");
  // A folder with room for what is asked answers nothing.
  EXPECT_FALSE(restore_room_failure(fs::temp_directory_path(), 1, RoomIn::Records, false).has_value());
}

}  // namespace
}  // namespace quill
