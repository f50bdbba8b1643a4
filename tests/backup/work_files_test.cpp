// A backup killed at any step leaves no copy of the records behind once the
// application starts again: a child process makes a backup (or a restore's
// undo copy) and kills itself with SIGKILL at the n-th step the writer
// reports; the parent finds every work file it left readable by its owner
// only, runs the start-up hook, and then finds none. n grows until the child
// finishes without meeting its step.
#include "backup/work_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "app/setup.h"
#include "backup/writer.h"
#include "backup_fixture.h"
#include "kill_steps.h"
#include "vault/backup_lock.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

using testing::count_step;
using testing::g_kill_at;
using testing::g_names;
using testing::g_steps;

enum class Made { Backup, UndoCopy };

class BackupWorkFiles : public testing::BackupApp, public ::testing::WithParamInterface<Made> {
 protected:
  void SetUp() override {
    BackupApp::SetUp();
    // The usual umask: without the care taken, new files would be 0644.
    previous_mask_ = ::umask(022);
    put("statements/a.pdf", std::string(3 * kPieceBytes + 5, 'a'));
    put("b.txt", "b");
    put(".trash/c.txt", "c");
    add_document("d1", false);
  }
  void TearDown() override { ::umask(previous_mask_); }

  fs::path destination() const {
    return GetParam() == Made::Backup ? outside() / "b.quilbackup" : data() / "before-restore.quilbackup";
  }

  // What the child runs; answers true when it succeeded.
  bool make_one() {
    if (GetParam() == Made::Backup) return make(destination()).ok();
    auto folder = grant_folder("library", library());
    if (!folder.ok()) return false;
    std::optional<BackupSource> source;
    {
      auto guard = with_database(db());
      if (!guard.ok()) return false;
      auto copied = copy_database_for_backup(guard->connection(), data(), *folder, &made_.db_key);
      if (!copied.ok()) return false;
      source.emplace(std::move(*copied));
    }
    return write_backup(std::move(*source), *vault_for_backup(data()), made_.db_key, destination(), std::nullopt,
                        data())
        .ok();
  }

  // Runs make_one in a child that dies at step `kill_at` (0: never).
  // Answers true when the child was killed.
  bool run_child(int kill_at) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      g_kill_at = kill_at;
      g_steps = 0;
      TEST_set_backup_step_hook(&count_step);
      auto conn = open_and_migrate(app(), &made_.db_key);
      if (!conn.ok() || !set_connection(db(), std::move(*conn)).ok()) ::_exit(2);
      ::_exit(make_one() ? 0 : 3);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's backup failed";
    return false;
  }

  std::vector<std::string> work_files() {
    std::vector<std::string> out;
    for (const auto& n : names_in(data()))
      if (is_backup_work_file(n)) out.push_back(n);
    return out;
  }

  // Working files beside the destination: ".quillomere-backup-{uuid}.part",
  // or "{name}.{something}.part" as an earlier version named them.
  std::vector<std::string> working_files() {
    const std::string stem = destination().filename().string() + ".";
    std::vector<std::string> out;
    for (const auto& n : names_in(destination().parent_path()))
      if ((n.rfind(stem, 0) == 0 && n.size() > stem.size() + 5 && n.ends_with(".part") && n != stem + "part") ||
          n.starts_with(".quillomere-backup-"))
        out.push_back(n);
    return out;
  }

  mode_t previous_mask_ = 0;
};

TEST_P(BackupWorkFiles, AKillAtEveryStepLeavesNothingAfterTheNextStart) {
  std::vector<std::string> names;
  g_names = &names;
  g_kill_at = 0;
  g_steps = 0;
  TEST_set_backup_step_hook(&count_step);
  ASSERT_TRUE(make_one());
  TEST_set_backup_step_hook(nullptr);
  g_names = nullptr;
  for (const char* wanted : {"database copied", "working file started", "check copy written", "working file written"})
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
  fs::remove(destination());

  const StartupHooks hooks = build_startup_hooks();
  ASSERT_TRUE(hooks.clear_backup_work_files);
  // The child gets its own connection; the parent's is closed meanwhile.
  ASSERT_TRUE(set_connection(db(), std::nullopt).ok());
  // A file of the person's under the destination's name with ".part" added is
  // neither the backup's working file nor cleared with it.
  const fs::path theirs = destination().string() + ".part";
  if (GetParam() == Made::Backup) testing::write_file(theirs, "the person's own");
  for (int kill_at = 1; kill_at <= static_cast<int>(names.size()); ++kill_at) {
    SCOPED_TRACE("killed after step " + std::to_string(kill_at) + ": " + names[static_cast<size_t>(kill_at - 1)]);
    EXPECT_TRUE(run_child(kill_at));
    std::vector<fs::path> left;
    for (const auto& n : work_files()) left.push_back(data() / n);
    for (const auto& n : working_files()) left.push_back(destination().parent_path() / n);
    for (const auto& path : left) {
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
    hooks.clear_backup_work_files(app());
    EXPECT_EQ(work_files(), std::vector<std::string>{});
    EXPECT_EQ(working_files(), std::vector<std::string>{}) << "the working file beside the destination is cleared";
    EXPECT_FALSE(fs::exists(destination())) << "a killed backup never gets its name";
    if (GetParam() == Made::Backup) EXPECT_EQ(testing::read_file(theirs), "the person's own");
  }
  EXPECT_FALSE(run_child(0));
  EXPECT_TRUE(fs::exists(destination()));
  EXPECT_EQ(work_files(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Both, BackupWorkFiles, ::testing::Values(Made::Backup, Made::UndoCopy),
                         [](const auto& info) { return info.param == Made::Backup ? "Backup" : "UndoCopy"; });

TEST(BackupWorkFileNames, OnlyTheWorkFilesAreCleared) {
  for (const char* name :
       {"backup-0f8b6c3e-2a1d-4c5e-9f7a-1b2c3d4e5f60.db", "backup-0f8b6c3e-2a1d-4c5e-9f7a-1b2c3d4e5f60.db-journal",
        "check-0f8b6c3e-2a1d-4c5e-9f7a-1b2c3d4e5f60.db", "check-0f8b6c3e-2a1d-4c5e-9f7a-1b2c3d4e5f60.db-wal",
        "before-restore.quilbackup.part", "before-restore.quilbackup.0f8b6c3e-2a1d-4c5e-9f7a-1b2c3d4e5f60.part",
        "unfinished-backup-0f8b6c3e-2a1d-4c5e-9f7a-1b2c3d4e5f60.where",
        ".quillomere-backup-0f8b6c3e-2a1d-4c5e-9f7a-1b2c3d4e5f60.part"})
    EXPECT_TRUE(is_backup_work_file(name)) << name;
  for (const char* name :
       {"quillomere.db", "quillomere.backup", "before-restore.quilbackup", "vault.json", "backup-notes.db",
        "backup-0f8b6c3e-2a1d-4c5e-9f7a-1b2c3d4e5f60.db.old", "check-0F8B6C3E-2A1D-4C5E-9F7A-1B2C3D4E5F60.db",
        "restore.json", "b.quilbackup.0f8b6c3e-2a1d-4c5e-9f7a-1b2c3d4e5f60.part", "unfinished-backup-1.where",
        "before-restore.quilbackup.notes.part", ".quillomere-backup-notes.part"})
    EXPECT_FALSE(is_backup_work_file(name)) << name;
}

// A record is trusted with one name only, its own working file's: whatever
// else it names (edited by hand, or left by something else) stays.
TEST(BackupWorkFileRecords, ARecordRemovesOnlyItsOwnWorkingFile) {
  testing::TempDir t;
  const fs::path data = t.path() / "data";
  const fs::path beside = t.path() / "backups";
  fs::create_directories(data);
  fs::create_directories(beside);
  const std::string own = "0f8b6c3e-2a1d-4c5e-9f7a-1b2c3d4e5f60";
  const std::string other = "11111111-2a1d-4c5e-9f7a-1b2c3d4e5f60";
  struct Case {
    std::string record_uuid;
    std::string named;  // the file the record names, made beside the backups
    bool removed;
  };
  const std::vector<Case> cases = {
      {own, "plan." + own + ".part", true},
      {"44444444-2a1d-4c5e-9f7a-1b2c3d4e5f60", ".quillomere-backup-44444444-2a1d-4c5e-9f7a-1b2c3d4e5f60.part", true},
      {"55555555-2a1d-4c5e-9f7a-1b2c3d4e5f60", ".quillomere-backup-" + own + ".part", false},
      {other, "notes." + own + ".part", false},
      {"22222222-2a1d-4c5e-9f7a-1b2c3d4e5f60", "plan.part", false},
      {"33333333-2a1d-4c5e-9f7a-1b2c3d4e5f60", "precious.txt", false},
  };
  for (const Case& c : cases) {
    testing::write_file(beside / c.named, "bytes");
    testing::write_file(data / ("unfinished-backup-" + c.record_uuid + ".where"), (beside / c.named).string());
  }
  clear_backup_work_files(data);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(beside / c.named), !c.removed) << c.named;
  EXPECT_TRUE(fs::is_empty(data)) << "every record is gone";
}

// A backup to a removable drive killed while writing, with the drive absent
// at the next start: the record stays until a start sees its working file's
// folder again, and that start clears the file.
TEST(BackupWorkFileRecords, ARecordWaitsForItsFolderToComeBack) {
  testing::TempDir t;
  const fs::path data = t.path() / "data";
  const fs::path drive = t.path() / "media" / "usb";
  const fs::path parked = t.path() / "parked";
  fs::create_directories(data);
  fs::create_directories(drive);
  const std::string uuid = "0f8b6c3e-2a1d-4c5e-9f7a-1b2c3d4e5f60";
  const fs::path working = drive / (".quillomere-backup-" + uuid + ".part");
  const fs::path record = data / ("unfinished-backup-" + uuid + ".where");
  testing::write_file(working, std::string(4096, 'x'));
  testing::write_file(record, working.string());

  fs::rename(drive, parked);  // the drive is taken out
  for (int start = 0; start < 2; ++start) {
    clear_backup_work_files(data);
    EXPECT_TRUE(fs::exists(record)) << "kept while the folder cannot be reached";
  }
  fs::rename(parked, drive);  // and plugged in again
  clear_backup_work_files(data);
  EXPECT_FALSE(fs::exists(working));
  EXPECT_FALSE(fs::exists(record));
}

// The drive taken out leaves the empty folder it was mounted on: another
// folder at the same path, which has not seen the working file go.
TEST(BackupWorkFileRecords, ARecordWaitsWhileAnotherFolderStandsAtItsPath) {
  testing::TempDir t;
  const fs::path data = t.path() / "data";
  const fs::path drive = t.path() / "mnt" / "usb";
  const fs::path parked = t.path() / "parked";
  fs::create_directories(data);
  fs::create_directories(drive);
  UnfinishedBackup unfinished;
  ASSERT_TRUE(unfinished.start(drive / "b.quilbackup", data).ok());
  const fs::path working = unfinished.working();
  testing::write_file(working, std::string(4096, 'x'));
  std::vector<fs::path> records;
  for (const auto& e : fs::directory_iterator(data)) records.push_back(e.path());
  ASSERT_EQ(records.size(), 1u);
  // Killed here: the record and the working file stay for the next start.
  const std::string record_bytes = testing::read_file(records[0]);
  unfinished.finish();
  testing::write_file(records[0], record_bytes);

  fs::rename(drive, parked);  // the drive is taken out; its mount point stays
  fs::create_directories(drive);
  for (int start = 0; start < 2; ++start) {
    clear_backup_work_files(data);
    EXPECT_TRUE(fs::exists(records[0])) << "kept while the drive's own folder is not there";
  }
  fs::remove(drive);
  fs::rename(parked, drive);  // and plugged in again
  clear_backup_work_files(data);
  EXPECT_FALSE(fs::exists(working));
  EXPECT_FALSE(fs::exists(records[0]));
  EXPECT_TRUE(fs::is_empty(data));
}

// The backup's folder itself, seen again without the working file: the file
// is gone, and so is the record.
TEST(BackupWorkFileRecords, ARecordIsDroppedWhenItsOwnFolderHasNoWorkingFile) {
  testing::TempDir t;
  const fs::path data = t.path() / "data";
  const fs::path folder = t.path() / "backups";
  fs::create_directories(data);
  fs::create_directories(folder);
  UnfinishedBackup unfinished;
  ASSERT_TRUE(unfinished.start(folder / "b.quilbackup", data).ok());
  const fs::path working = unfinished.working();
  std::vector<fs::path> records;
  for (const auto& e : fs::directory_iterator(data)) records.push_back(e.path());
  ASSERT_EQ(records.size(), 1u);
  const std::string record_bytes = testing::read_file(records[0]);
  unfinished.discard();  // the working file goes; the record is put back as a kill would leave it
  testing::write_file(records[0], record_bytes);
  clear_backup_work_files(data);
  EXPECT_TRUE(fs::is_empty(data));
}

TEST(BackupWorkFileRecords, ARecordWhoseFileIsSeenGoneIsDropped) {
  testing::TempDir t;
  const fs::path data = t.path() / "data";
  fs::create_directories(data);
  const std::string uuid = "0f8b6c3e-2a1d-4c5e-9f7a-1b2c3d4e5f60";
  const fs::path record = data / ("unfinished-backup-" + uuid + ".where");
  testing::write_file(record, (t.path() / (".quillomere-backup-" + uuid + ".part")).string());
  clear_backup_work_files(data);
  EXPECT_FALSE(fs::exists(record));
}

// The drive a backup is written to goes away once the working file is
// written: here its folder is moved aside (a drive's root keeps its inode when
// it comes back, as the folder does when it is moved back).
class BackupDriveGone : public testing::BackupApp {
 protected:
  static inline fs::path drive, away;
  static void pull_the_drive(std::string_view step) {
    if (step == "working file written") fs::rename(drive, away);
  }
};

TEST_F(BackupDriveGone, TheRecordStaysUntilTheDriveIsBackAndThePersonIsToldInASentence) {
  put("a.txt", "a");
  drive = outside() / "drive";
  away = outside() / "drive-away";
  fs::create_directories(drive);
  TEST_set_backup_step_hook(&pull_the_drive);
  auto made = make(drive / "b.quilbackup");
  TEST_set_backup_step_hook(nullptr);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), kBackupPlaceGone);
  auto records = [&] {
    std::vector<std::string> out;
    for (const auto& n : names_in(data()))
      if (n.starts_with("unfinished-backup-")) out.push_back(n);
    return out;
  };
  ASSERT_EQ(records().size(), 1u) << "the working file was not seen gone";
  std::vector<std::string> left = names_in(away);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".quillomere-backup-")) << left[0];

  // A start while the drive is out keeps the record; one after it is back
  // clears the working file, then the record.
  clear_backup_work_files(data());
  EXPECT_EQ(records().size(), 1u);
  fs::rename(away, drive);
  clear_backup_work_files(data());
  EXPECT_TRUE(names_in(drive).empty());
  EXPECT_TRUE(records().empty());
}

}  // namespace
}  // namespace quill
