// A restore that runs out of room says what it needs and where, in its own
// words: on a real small file system (a tmpfs mounted over the records'
// folder or the library), never a backup's "Choose another place for it",
// the engine's "database or disk is full" or the system's "No space left on
// device", at every size of room from none to enough, and a backup whose
// records' own drive is full is told the same of that folder. Mounting needs
// the right to; without it the tests are skipped.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "library_state.h"
#include "restore_fixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

bool mount_small(const fs::path& at, const char* size = "size=3m") {
  fs::create_directories(at);
  return ::mount("tmpfs", at.c_str(), "tmpfs", 0, size) == 0;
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

// --- every size: a drive with room for part of a restore ----------------

uint64_t free_in(const fs::path& folder) {
  struct statvfs fs {};
  EXPECT_EQ(::statvfs(folder.c_str(), &fs), 0) << folder;
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// Leaves about `room` bytes free on the drive holding `folder`, by a file of
// the test's own there.
void leave_room(const fs::path& folder, uint64_t room) {
  fs::remove(folder / "filler");
  const uint64_t free = free_in(folder);
  if (free > room) testing::write_file(folder / "filler", std::string(free - room, 'f'));
}

// Today's history grown by `rows` rows of the action log, of about 800 bytes each.
void grow_history(Database& db, const std::string& prefix, int rows) {
  std::string sql = "BEGIN;";
  for (int i = 0; i < rows; ++i)
    sql += "INSERT INTO action_log (id, at, action, actor, detail) VALUES ('" + prefix + std::to_string(i) +
           "', '2026-01-01T00:00:00Z', 'write', 'user', hex(randomblob(400)));";
  auto guard = with_database(db);
  ASSERT_TRUE(guard.ok());
  Status s = guard->connection().exec(sql + "COMMIT;");
  ASSERT_TRUE(s.ok()) << s.error();
}

// Which of a restore's steps a sentence says ran out of room.
std::string step_of(const std::string& sentence) {
  for (const char* step :
       {"the records it brings back are unpacked there first", "a copy of how things are now is saved there first",
        "today's history is added there to the records it brings back",
        "There is not enough room in your library folder"})
    if (sentence.find(step) != std::string::npos) return step;
  return "";
}

// Which drive is small, and what is restored onto it.
enum class Small {
  Records,  // the records' folder, a restore of a chosen backup
  Library,  // the library, the same restore
  Undo,     // the records' folder, the undo of that restore once it was made
};

// The small drive, a library of a few files, a backup of it, then each file
// changed and today's history grown (rows the backup does not hold, which
// the apply merges in). For an undo the restore is made first, and the
// history grown after it.
class RestoreRoomAtEverySize : public testing::RestoreApp, public ::testing::WithParamInterface<Small> {
 protected:
  void SetUp() override {
    if (GetParam() != Small::Library) {
      if (!mount_small(t_.data_dir(), "size=16m")) GTEST_SKIP() << "no right to mount a small file system here";
      mounted_ = t_.data_dir();
    }
    RestoreApp::SetUp();
    if (GetParam() == Small::Library) {
      if (!mount_small(library(), "size=16m")) GTEST_SKIP() << "no right to mount a small file system here";
      mounted_ = library();
    }
    fill_library(1);
    ASSERT_TRUE(make(backup_).ok());
    fill_library(2);
    if (GetParam() == Small::Undo) {
      ASSERT_TRUE(prepare(backup_).ok());
      auto restored = backup_restore_apply(app());
      ASSERT_TRUE(restored.ok()) << restored.error();
    }
    ASSERT_NO_FATAL_FAILURE(grow_history(db(), "today-", 600));
  }
  void TearDown() override {
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
  }
  void fill_library(unsigned seed) {
    put("big.bin", noise(600'000, seed));
    for (unsigned i = 0; i < 10; ++i) put("notes/" + std::to_string(i) + ".txt", noise(10'000, seed * 100 + i));
  }

  fs::path mounted_;
  fs::path backup_ = outside() / "b.quilbackup";
};

TEST_P(RestoreRoomAtEverySize, SaysWhatItNeedsWhereUntilItHasRoomEnough) {
  const bool undo = GetParam() == Small::Undo;
  const fs::path folder = GetParam() == Small::Library ? library() : data();
  const fs::path source = undo ? data() / kUndoCopyName : backup_;
  const testing::LibraryState before = testing::state_of(library());
  const int64_t log_rows = count("SELECT count(*) FROM action_log");
  std::set<std::string> steps;
  bool done = false;
  // From no room at all, by a tenth of a megabyte, to enough.
  for (uint64_t room = 0; room <= 12'000'000 && !done; room += 100'000) {
    SCOPED_TRACE(room);
    leave_room(mounted_, room);
    auto prepared = prepare(source);
    Result<RestoreApplied> applied =
        prepared.ok() ? backup_restore_apply(app()) : Result<RestoreApplied>(prepared.failure());
    fs::remove(mounted_ / "filler");
    if (applied.ok()) {
      done = true;
      break;
    }
    const std::string& said = applied.error();
    const std::string step = step_of(said);
    EXPECT_NE(step, "") << said;
    steps.insert(step);
    EXPECT_NE(said.find(folder.string()), std::string::npos) << said;
    EXPECT_TRUE(said.find("needs about ") != std::string::npos || said.find("need about ") != std::string::npos ||
                said.find("more than the ") != std::string::npos)
        << said;
    EXPECT_TRUE(said.ends_with(undo ? ". Free some space on that drive, then undo the restore again."
                                    : ". Free some space on that drive, then restore again."))
        << said;
    for (const char* never : {"No space left", "disk is full", "another place", "the backup."})
      EXPECT_EQ(said.find(never), std::string::npos) << said;
    // Nothing of it took effect, and nothing of it waits for a start.
    EXPECT_EQ(testing::state_of(library()), before);
    EXPECT_EQ(count("SELECT count(*) FROM action_log"), log_rows);
    for (const fs::path& gone : {data() / kPlanFileName, data() / kUnderWayName, data() / kDatabaseStagingName,
                                 library() / kLibraryStagingName})
      EXPECT_FALSE(exists(gone)) << gone;
    backup_restore_cancel(app());
  }
  EXPECT_TRUE(done) << "a drive with room enough takes it";
  const std::map<Small, std::set<std::string>> expected = {
      {Small::Records,
       {"the records it brings back are unpacked there first", "a copy of how things are now is saved there first"}},
      {Small::Library, {"There is not enough room in your library folder"}},
      {Small::Undo,
       {"the records it brings back are unpacked there first",
        "today's history is added there to the records it brings back"}},
  };
  EXPECT_EQ(steps, expected.at(GetParam())) << "each step that writes ran out of room at some size";
}

INSTANTIATE_TEST_SUITE_P(Drives, RestoreRoomAtEverySize, ::testing::Values(Small::Records, Small::Library, Small::Undo),
                         [](const auto& info) {
                           return info.param == Small::Records   ? "Records"
                                  : info.param == Small::Library ? "Library"
                                                                 : "Undo";
                         });

// A backup copies the records where Quillomere keeps them before it writes
// the backup elsewhere: a full drive there is told so, not as the engine's
// "database or disk is full", nor as the destination's want of room.
class BackupRoomInRecords : public RestoreRoomInRecords {};

TEST_F(BackupRoomInRecords, ABackupWhoseRecordsDriveIsFullSaysWhatItNeedsThere) {
  ASSERT_NO_FATAL_FAILURE(grow_history(db(), "r-", 600));
  put("a.txt", "a file");
  size_t refused = 0;
  for (uint64_t room = 0;; room += 50'000) {
    SCOPED_TRACE(room);
    leave_room(data(), room);
    auto made = make(outside() / ("b" + std::to_string(room) + ".quilbackup"));
    fs::remove(data() / "filler");
    if (made.ok()) break;
    ++refused;
    EXPECT_TRUE(made.error().starts_with("There is not enough room for the backup in " + data().string() +
                                         ", the folder where Quillomere keeps your records (it cannot be moved "
                                         "elsewhere): a copy of your records is made there while the backup is "
                                         "written, which needs "))
        << made.error();
    EXPECT_TRUE(made.error().ends_with(". Free some space on that drive, then back up again.")) << made.error();
    for (const std::string& name : names_in(data()))
      EXPECT_FALSE(name.starts_with("backup-") || name.starts_with("check-") || name.starts_with("unfinished-"))
          << name << " is left behind";
    ASSERT_LT(room, 3'000'000u) << made.error();
  }
  EXPECT_GT(refused, 2u);
}

TEST(RestoreRoomText, SizesInWords) {
  EXPECT_EQ(room_text(0), "0.1 MB");
  EXPECT_EQ(room_text(18'600'000), "18.6 MB");
  EXPECT_EQ(room_text(250'000'000), "250 MB");
  EXPECT_EQ(room_text(3'400'000'000), "3.4 GB");
  // A drive that ran out of room while it has more free than was reckoned
  // is never told it needs less than it has.
  const Failure more = room_failure(fs::temp_directory_path(), 1, RoomIn::Records);
  EXPECT_EQ(more.code, ErrorCode::no_room);
  EXPECT_NE(more.message.find(": the records it brings back are unpacked there first, which needs more than the "),
            std::string::npos)
      << more.message;
}

}  // namespace
}  // namespace quill
