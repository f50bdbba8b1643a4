// Undoing a restore loses nothing the person made after it: a file the undo
// would remove or overwrite, whose bytes are neither the restore's nor the
// undo copy's, goes to the library's trash first, and the undo's plan and its
// answer count it. A start after an undo killed at any step says what the
// disk holds: the restore still in place (the undo stopped) or the library as
// it was before the restore (the undo finished).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "backup/restore_startup.h"
#include "kill_steps.h"
#include "library/trash.h"
#include "restore_fixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// The library without its trash, and the trash's files by the path they were
// trashed from.
struct LibraryState {
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> trashed;
};

LibraryState state_of(const fs::path& root) {
  LibraryState out;
  const std::string trash = std::string(kTrashFolder) + "/";
  for (auto& [path, bytes] : testing::library_files(root)) {
    if (path.starts_with(trash))
      out.trashed[trash_source_path(path.substr(trash.size()))] = bytes;
    else
      out.files[path] = bytes;
  }
  return out;
}

class RestoreUndo : public testing::RestoreApp {
 protected:
  fs::path backup_path() const { return outside() / "b.quilbackup"; }
  fs::path undo_copy() const { return data() / kUndoCopyName; }

  // The backup holds a.txt and b.txt; before the restore the library had
  // a.txt of today and t.txt, which the backup never saw. After the restore
  // `before` is the library as it was and `restored` as the restore left it.
  void restore_a_backup() {
    put("a.txt", "backup");
    put("b.txt", "backup-b");
    ASSERT_TRUE(make(backup_path()).ok());
    put("a.txt", "today");
    fs::remove(library() / "b.txt");
    put("t.txt", "today-only");
    before_ = state_of(library());
    ASSERT_TRUE(prepare(backup_path()).ok());
    auto applied = backup_restore_apply(app());
    ASSERT_TRUE(applied.ok()) << applied.error();
    restored_ = state_of(library());
    ASSERT_EQ(restored_.files, (std::map<std::string, std::string>{{"a.txt", "backup"}, {"b.txt", "backup-b"}}));
  }

  LibraryState before_, restored_;
};

TEST_F(RestoreUndo, ThePersonsLaterFilesGoToTheTrashAndAreCounted) {
  ASSERT_NO_FATAL_FAILURE(restore_a_backup());
  // After the restore: a note written, a statement imported, a file the
  // restore brought edited, and one the undo copy holds edited too.
  put("notes/new.md", "my note");
  put("statements/new.pdf", "%PDF new");
  put("b.txt", "edited after the restore");
  put("a.txt", "edited a");

  auto undo = prepare(undo_copy());
  ASSERT_TRUE(undo.ok()) << undo.error();
  EXPECT_TRUE(undo->undo);
  EXPECT_EQ(undo->to_trash, 4u);
  auto undone = backup_restore_apply(app());
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_TRUE(undone->undo);
  EXPECT_EQ(undone->trashed, 4u);

  const LibraryState now = state_of(library());
  EXPECT_EQ(now.files, before_.files);
  EXPECT_EQ(now.trashed, (std::map<std::string, std::string>{{"a.txt", "edited a"},
                                                             {"b.txt", "edited after the restore"},
                                                             {"notes/new.md", "my note"},
                                                             {"statements/new.pdf", "%PDF new"}}));
  auto listed = list_trash(library());
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed->size(), 4u) << "each can be put back from the trash";
  EXPECT_FALSE(exists(undo_copy()));
  EXPECT_FALSE(exists(data() / kBroughtName));
}

TEST_F(RestoreUndo, WhatOnlyTheRestoreBroughtIsRemovedWithoutFillingTheTrash) {
  ASSERT_NO_FATAL_FAILURE(restore_a_backup());
  auto undo = prepare(undo_copy());
  ASSERT_TRUE(undo.ok()) << undo.error();
  EXPECT_EQ(undo->to_trash, 0u);
  auto undone = backup_restore_apply(app());
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_EQ(undone->trashed, 0u);
  const LibraryState now = state_of(library());
  EXPECT_EQ(now.files, before_.files);
  EXPECT_TRUE(now.trashed.empty());
}

TEST_F(RestoreUndo, AFileAlreadyInTheTrashStaysThere) {
  ASSERT_NO_FATAL_FAILURE(restore_a_backup());
  put("old.txt", "thrown away after the restore");
  auto granted_folder = granted();
  ASSERT_TRUE(move_to_trash(granted_folder, library() / "old.txt").ok());
  ASSERT_TRUE(prepare(undo_copy()).ok());
  auto undone = backup_restore_apply(app());
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_EQ(undone->trashed, 0u);
  EXPECT_EQ(state_of(library()).trashed,
            (std::map<std::string, std::string>{{"old.txt", "thrown away after the restore"}}));
}

// --- an undo killed at every step ----------------------------------------

// One more than the steps an undo of restore_a_backup reports.
constexpr int kPastTheLastStep = 20;

using testing::count_step;
using testing::g_kill_at;
using testing::g_names;
using testing::g_steps;

class RestoreUndoKilled : public RestoreUndo {
 protected:
  // The undo of restore_a_backup, with a note written after the restore,
  // run in a child that dies at step `kill_at` (0: never). Answers true when
  // the child was killed.
  bool undo_in_child(int kill_at) {
    // The child gets its own connection; a process that is not running has none.
    EXPECT_TRUE(set_connection(db(), std::nullopt).ok());
    const pid_t pid = ::fork();
    if (pid == 0) {
      g_kill_at = kill_at;
      g_steps = 0;
      TEST_set_restore_step_hook(&count_step);
      auto conn = open_and_migrate(app(), &made_.db_key);
      if (!conn.ok() || !set_connection(db(), std::move(*conn)).ok()) ::_exit(2);
      if (!prepare(undo_copy()).ok()) ::_exit(3);
      ::_exit(backup_restore_apply(app()).ok() ? 0 : 4);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's undo failed";
    return false;
  }
};

TEST_F(RestoreUndoKilled, TheStepsOfAnUndoIncludeTrashingAndTheEnd) {
  ASSERT_NO_FATAL_FAILURE(restore_a_backup());
  put("note.md", "my note");
  ASSERT_TRUE(prepare(undo_copy()).ok());
  std::vector<std::string> names;
  g_names = &names;
  g_kill_at = 0;
  g_steps = 0;
  TEST_set_restore_step_hook(&count_step);
  auto undone = backup_restore_apply(app());
  TEST_set_restore_step_hook(nullptr);
  g_names = nullptr;
  ASSERT_TRUE(undone.ok()) << undone.error();
  for (const char* wanted : {"merging", "plan written", "trashed note.md", "database swapped", "before plan deleted"})
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
  // The table below reaches past the last step.
  EXPECT_LT(names.size(), static_cast<size_t>(kPastTheLastStep));
}

class UndoKilledAt : public RestoreUndoKilled, public ::testing::WithParamInterface<int> {};

TEST_P(UndoKilledAt, TheNextStartSaysWhatTheDiskHolds) {
  ASSERT_NO_FATAL_FAILURE(restore_a_backup());
  put("note.md", "my note");
  const int kill_at = GetParam();
  const bool killed = undo_in_child(kill_at);
  if (kill_at == kPastTheLastStep) EXPECT_FALSE(killed);
  const bool planned = exists(data() / kPlanFileName);
  const RestoreStart start = restore_at_start(data(), granted());
  ASSERT_TRUE(start.finishing.ok()) << start.finishing.error();
  auto conn = open_and_migrate(app(), &made_.db_key);
  ASSERT_TRUE(conn.ok()) << conn.error();
  ASSERT_TRUE(set_connection(db(), std::move(*conn)).ok());

  const LibraryState now = state_of(library());
  for (const fs::path& gone :
       {data() / kPlanFileName, data() / kUnderWayName, data() / kDatabaseStagingName, library() / kLibraryStagingName})
    EXPECT_FALSE(exists(gone)) << gone;
  const int64_t undo_rows = count("SELECT count(*) FROM action_log WHERE detail = 'undid the last restore'");
  if (!killed) {
    EXPECT_FALSE(start.found.has_value());
  } else {
    ASSERT_TRUE(start.found.has_value());
    EXPECT_TRUE(start.found->undo) << "an undo is never told as the restore itself";
    EXPECT_FALSE(start.found->partly);
    EXPECT_EQ(start.found->outcome, planned ? "finished" : "stopped");
    EXPECT_TRUE(exists(undo_copy())) << "the way back stays for this run";
  }
  if (planned || !killed) {
    // The undo finished: the library as before the restore, the note in the trash.
    EXPECT_EQ(now.files, before_.files);
    EXPECT_EQ(now.trashed, (std::map<std::string, std::string>{{"note.md", "my note"}}));
    EXPECT_EQ(undo_rows, 1);
  } else {
    // The undo stopped: the restore stands, the note where it was written.
    auto expected = restored_.files;
    expected["note.md"] = "my note";
    EXPECT_EQ(now.files, expected);
    EXPECT_TRUE(now.trashed.empty());
    EXPECT_EQ(undo_rows, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStep, UndoKilledAt, ::testing::Range(1, kPastTheLastStep + 1));

}  // namespace
}  // namespace quill
