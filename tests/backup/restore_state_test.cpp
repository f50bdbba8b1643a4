// The restore's state told from real folders: each of the six states as the
// disk and memory hold it, and disks that fit none.
#include "backup/restore_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup/restore_prepare.h"
#include "backup/restore_records.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// These bits are joined with | so that one case can lay out any mix of files. kPartly is read only
// inside the kRecord step of lay_out, so it marks a record and writes nothing when set alone.
enum Stage : unsigned {
  kNone = 0,
  kPlan = 1u << 0,           // restore.json
  kRecord = 1u << 1,         // restore-under-way.json
  kPartly = 1u << 2,         // the record marked `partly`
  kBadRecord = 1u << 3,      // a record that cannot be read
  kStagedDb = 1u << 4,       // restoring/quillomere.db
  kLibraryStaging = 1u << 5  // <library>/.restoring
};

// What memory holds beside the disk. Nothing becomes a null pointer in RestoreInMemory. The other
// three point to a PreparedRestore and differ in its undo and deferred flags; Deferred also
// empties the list of moves.
enum class Held { Nothing, Ready, ReadyUndo, Deferred };

// One row of the table below. With a state set, restore_state_now must succeed and name it; with
// none, it must fail with exactly the words in why.
struct Case {
  const char* name;
  unsigned disk;
  Held held;
  bool recorded;
  std::optional<RestoreState> state;  // none: the disk fits no state
  const char* why = "";               // the words of a disk that fits none
};

class RestoreStateNow : public ::testing::TestWithParam<Case> {
 protected:
  // The name of a parameterised test holds a slash, as in
  // "TellsTheStateFromTheDiskAndMemory/Idle", which would nest one folder in another, so it
  // becomes a dash. The process id keeps parallel runs apart, and the case name keeps the cases of
  // one run apart.
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = c == '/' ? '-' : c;
    root_ = fs::temp_directory_path() / ("restore-state-" + std::to_string(::getpid()) + "-" + name);
    // A run that was killed never reached TearDown, and process ids come round again, so leftovers
    // go first: a stray file would change the state being told.
    fs::remove_all(root_);
    fs::create_directories(data());
    fs::create_directories(library());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path data() const { return root_ / "data"; }
  fs::path library() const { return root_ / "library"; }

  // The stream is a temporary, so it is flushed and closed at the end of its statement, before the
  // state is read from the disk.
  static void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  // The ASSERT inside ends this helper alone, not the test, which is why the caller wraps it in
  // ASSERT_NO_FATAL_FAILURE.
  void lay_out(unsigned disk) {
    if ((disk & kPlan) != 0) write(data() / kPlanFileName, encode_plan(Plan{}));
    if ((disk & kRecord) != 0) {
      ASSERT_TRUE(write_restore_under_way(data(), {"2026-06-30T08:05:09Z", false, false, (disk & kPartly) != 0}).ok());
    }
    if ((disk & kBadRecord) != 0) write(data() / kUnderWayName, "{not json");
    // Two letters are no database, so the cases hold only while the state is told without opening
    // the staged file.
    if ((disk & kStagedDb) != 0) write(data() / kDatabaseStagingName / kLiveDatabaseName, "db");
    if ((disk & kLibraryStaging) != 0) write(library() / kLibraryStagingName / "a.txt", "a");
  }

  fs::path root_;
};

TEST_P(RestoreStateNow, TellsTheStateFromTheDiskAndMemory) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(lay_out(c.disk));
  PreparedRestore prepared;
  // One move means the preparation counts on the library's staging folder too.
  // PreparedWithoutItsLibraryStaging needs this: its staged database is there, yet the disk fits
  // no state.
  prepared.plan.moves = {"a.txt"};
  prepared.undo = c.held == Held::ReadyUndo;
  if (c.held == Held::Deferred) {
    prepared.undo = true;
    prepared.deferred = true;
    prepared.plan.moves.clear();
  }
  const RestoreInMemory memory{c.held == Held::Nothing ? nullptr : &prepared, c.recorded};
  auto now = restore_state_now(data(), library(), memory);
  if (c.state) {
    ASSERT_TRUE(now.ok()) << now.error();
    EXPECT_STREQ(restore_state_name(*now), restore_state_name(*c.state));
    EXPECT_NO_THROW(check_restore_state("test", {*c.state}, data(), library(), memory));
  } else {
    // The streamed text is evaluated only when the assertion fails, that is when a state was
    // found, so reading *now here is sound.
    ASSERT_FALSE(now.ok()) << restore_state_name(*now);
    EXPECT_EQ(now.error(), c.why);
  }
}

constexpr unsigned kStaged = kStagedDb | kLibraryStaging;

// The same disk can mean different things by what memory holds. Take kStaged | kRecord, 16 + 32 +
// 2 = 50: with Ready and recorded it is UnderWay, with nothing held it is UnderWay as a start
// finds it, and with Ready but not recorded it fits no state. A new row should therefore fix all
// three: disk, held and recorded.
INSTANTIATE_TEST_SUITE_P(
    States, RestoreStateNow,
    ::testing::Values(
        Case{"Idle", kNone, Held::Nothing, false, RestoreState::Idle},
        Case{"IdleWithLeftovers", kStaged, Held::Nothing, false, RestoreState::Idle},
        Case{"Prepared", kStaged, Held::Ready, false, RestoreState::Prepared},
        Case{"PreparedUndoOfAPartlyRestoredLibrary", kStaged | kRecord | kPartly, Held::ReadyUndo, false,
             RestoreState::Prepared},
        Case{"UnderWay", kStaged | kRecord, Held::Ready, true, RestoreState::UnderWay},
        Case{"UnderWayMarkedPartly", kStaged | kRecord | kPartly, Held::ReadyUndo, true, RestoreState::UnderWay},
        Case{"UnderWayFoundByAStart", kStaged | kRecord, Held::Nothing, false, RestoreState::UnderWay},
        Case{"Planned", kStaged | kPlan | kRecord, Held::Nothing, false, RestoreState::Planned},
        Case{"PlannedWithoutItsRecord", kPlan, Held::Nothing, false, RestoreState::Planned},
        Case{"PartlyRestored", kRecord | kPartly, Held::Nothing, false, RestoreState::PartlyRestored},
        Case{"PartlyRestoredByTheUndoBeingApplied", kRecord | kPartly, Held::Deferred, true,
             RestoreState::PartlyRestored},
        Case{"DeferredUndo", kStaged | kPlan | kRecord, Held::Deferred, false, RestoreState::DeferredUndo},
        Case{"PreparedWithoutItsStaging", kNone, Held::Ready, false, std::nullopt,
             "a prepared restore is held, but its staged files are not on the disk"},
        Case{"PreparedWithoutItsLibraryStaging", kStagedDb, Held::Ready, false, std::nullopt,
             "a prepared restore is held, but its staged files are not on the disk"},
        Case{"DeferredUndoWithoutAPlan", kStaged, Held::Deferred, false, std::nullopt,
             "an undo deferred for a waiting plan is held, but restore.json is gone"},
        Case{"PreparedBesideAPlan", kStaged | kPlan, Held::Ready, false, std::nullopt,
             "a prepared restore waits beside restore.json, which only a deferred undo may"},
        Case{"RecordBesideAPreparedRestoreNoApplyWrote", kStaged | kRecord, Held::Ready, false, std::nullopt,
             "restore-under-way.json stands beside a prepared restore that no apply has recorded"},
        Case{"ApplyRecordedButTheRecordIsGone", kStaged, Held::Ready, true, std::nullopt,
             "the apply recorded itself under way, but restore-under-way.json is gone"},
        Case{"PartlyRestoredLibraryPreparedAnotherBackup", kStaged | kRecord | kPartly, Held::Ready, false,
             std::nullopt, "a partly restored library holds a prepared restore that is not the undo"},
        Case{"UnreadableRecord", kBadRecord, Held::Nothing, false, std::nullopt,
             "restore-under-way.json stands but cannot be read"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(RestoreStateCheck, NamesTheStatesWhenTheDiskIsNotTheOneExpected) {
  const fs::path root = fs::temp_directory_path() / ("restore-state-check-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "data");
  fs::create_directories(root / "library");
  ASSERT_TRUE(write_restore_under_way(root / "data", {"m", true, false, true}).ok());
  try {
    check_restore_state("apply, plan written", {RestoreState::Planned, RestoreState::Idle}, root / "data",
                        root / "library", {});
    // Reached only when the check let a wrong state pass. ADD_FAILURE does not return, so the
    // second half and the removal of the folder still run.
    ADD_FAILURE() << "no fault";
  } catch (const FatalFault& fault) {
    EXPECT_STREQ(fault.what(), "restore state at apply, plan written: expected PLANNED or IDLE, found PARTLY RESTORED");
  }
  PreparedRestore prepared;
  try {
    // The partly marked record from the first half still stands here, yet the message expected
    // below names the missing staged files. The words "found none:" come before the reason when
    // the disk fits no state at all.
    check_restore_state("cancel", {RestoreState::Prepared}, root / "data", root / "library", {&prepared});
    ADD_FAILURE() << "no fault";
  } catch (const FatalFault& fault) {
    EXPECT_STREQ(fault.what(),
                 "restore state at cancel: expected PREPARED, found none: a prepared restore is held, but its "
                 "staged files are not on the disk");
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace quill
