// A backup or a check asked to stop (Quillomere closing while it runs) stops
// at its next safe point, wherever it was: before its first record, part-way
// through writing, while the written file is read back, after the database
// copy was unpacked. It fails with its own sentence and leaves what a failure
// leaves: the earlier file at the destination as it was, no working file, no
// database copy, no log row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/check.h"
#include "backup/work_files.h"
#include "backup/writer.h"
#include "backup_fixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// The App to stop and the step to stop it at, for the step hook.
App* g_app = nullptr;
std::string g_stop_at;

void stop_at_step(std::string_view step) {
  if (g_app != nullptr && step == g_stop_at) g_app->request_stop();
}

struct StopCase {
  const char* step;
  bool check;  // a check of a finished backup, else the making of one
  const char* sentence;
};

class BackupStop : public testing::BackupApp, public ::testing::WithParamInterface<StopCase> {
 protected:
  void SetUp() override {
    BackupApp::SetUp();
    put("statements/a.pdf", std::string(3 * kPieceBytes + 5, 'a'));
    put("b.txt", "b");
    put(".trash/c.txt", "c");
    add_document("d1", false);
  }
  void TearDown() override {
    TEST_set_backup_step_hook(nullptr);
    g_app = nullptr;
  }

  // Work files in the data folder and working files beside the backups.
  std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    for (const auto& n : names_in(data()))
      if (is_backup_work_file(n)) out.push_back(n);
    for (const auto& n : names_in(outside()))
      if (n.size() > 5 && n.substr(n.size() - 5) == ".part") out.push_back(n);
    return out;
  }

  int64_t backup_rows() {
    auto guard = with_database(db());
    return *guard->connection().query_int64("SELECT count(*) FROM action_log WHERE action = 'backup'");
  }
};

TEST_P(BackupStop, StopsAtItsNextSafePointAndLeavesWhatAFailureLeaves) {
  const StopCase& c = GetParam();
  const fs::path dest = outside() / "b.quilbackup";
  if (c.check) {
    ASSERT_TRUE(make(dest).ok());
  } else {
    testing::write_file(dest, "the earlier backup");
  }
  const std::string before = testing::read_file(dest);
  const int64_t rows = backup_rows();

  g_app = &app();
  g_stop_at = c.step;
  TEST_set_backup_step_hook(&stop_at_step);
  auto r = c.check ? backup_check(app(), dest.string(), testing::kTestPassphrase, false) : make(dest);
  ASSERT_TRUE(app().stop_token().stop_requested()) << "the step " << c.step << " was never reached";
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), c.sentence);
  EXPECT_EQ(testing::read_file(dest), before);
  EXPECT_EQ(names_in(outside()), std::vector<std::string>{"b.quilbackup"});
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(backup_rows(), rows);
}

INSTANTIATE_TEST_SUITE_P(Steps, BackupStop,
                         ::testing::Values(StopCase{"database copied", false, kBackupStopped},
                                           StopCase{"working file started", false, kBackupStopped},
                                           StopCase{"working file written", false, kBackupStopped},
                                           StopCase{"check copy written", false, kBackupStopped},
                                           StopCase{"check copy written", true, kCheckStopped}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           std::string name = std::string(info.param.check ? "Check_" : "Make_") + info.param.step;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

using BackupStopFirst = testing::BackupApp;

// A stop asked before the backup begins stops it before it writes a record.
TEST_F(BackupStopFirst, AStopAskedBeforeABackupBeginsLeavesNothing) {
  app().request_stop();
  const fs::path dest = outside() / "never.quilbackup";
  auto r = make(dest);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kBackupStopped);
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_EQ(names_in(outside()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quill
