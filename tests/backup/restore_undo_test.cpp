// Undoing a restore loses nothing the person made after it: a file the undo
// would remove or overwrite, whose bytes are neither the restore's nor the
// undo copy's, goes to the library's trash first, and the undo's plan and its
// answer count it. A start after an undo killed at any step says what the
// disk holds: the restore still in place (the undo stopped) or the library as
// it was before the restore (the undo finished).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "backup/restore_startup.h"
#include "kill_steps.h"
#include "library/trash.h"
#include "library_state.h"
#include "restore_fixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

using testing::LibraryState;
using testing::state_of;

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

// Permissions bind no one running as root: there the test has nothing to show.
TEST_F(RestoreUndo, AFolderThatMayNotBeChangedStopsTheUndoBeforeItsFirstStep) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  ASSERT_NO_FATAL_FAILURE(restore_a_backup());
  put("notes/new.md", "my note");
  const LibraryState restored = state_of(library());
  ::chmod((library() / "notes").c_str(), 0555);
  ASSERT_TRUE(prepare(undo_copy()).ok());
  auto undone = backup_restore_apply(app());
  ::chmod((library() / "notes").c_str(), 0755);
  ASSERT_FALSE(undone.ok());
  EXPECT_EQ(undone.error(),
            "Quillomere may not change the folder \"notes\" of your library (Permission denied), where it must put "
            "or remove \"notes/new.md\", so nothing was undone. Give yourself permission to change that folder, then "
            "use Undo the last restore again.");
  EXPECT_EQ(state_of(library()).files, restored.files);
  EXPECT_EQ(state_of(library()).trashed, restored.trashed);
  EXPECT_FALSE(exists(data() / kPlanFileName));
  EXPECT_TRUE(exists(undo_copy()));
  // With the folder open again, the undo goes through.
  ASSERT_TRUE(prepare(undo_copy()).ok());
  auto again = backup_restore_apply(app());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(state_of(library()).files, before_.files);
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(RestoreUndo, EachFileComesBackWithThePermissionsItHad) {
  put("a.txt", "backup");
  put("b.txt", "backup-b");
  put("docs/c.txt", "backup-c");
  ::chmod((library() / "a.txt").c_str(), 0644);
  ::chmod((library() / "b.txt").c_str(), 0640);
  ::chmod((library() / "docs/c.txt").c_str(), 0600);
  ASSERT_TRUE(make(backup_path()).ok());
  // Today: a.txt changed and made private, b.txt gone, docs/c.txt changed
  // and opened up, and a file the backup never saw.
  put("a.txt", "today");
  ::chmod((library() / "a.txt").c_str(), 0600);
  fs::remove(library() / "b.txt");
  put("docs/c.txt", "today-c");
  ::chmod((library() / "docs/c.txt").c_str(), 0664);
  put("t.txt", "today-only");
  ::chmod((library() / "t.txt").c_str(), 0644);

  ASSERT_TRUE(prepare(backup_path()).ok());
  auto applied = backup_restore_apply(app());
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(mode_of(library() / "a.txt"), 0644u);
  EXPECT_EQ(mode_of(library() / "b.txt"), 0640u);
  EXPECT_EQ(mode_of(library() / "docs/c.txt"), 0600u);

  ASSERT_TRUE(prepare(undo_copy()).ok());
  auto undone = backup_restore_apply(app());
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_EQ(read_text(library() / "t.txt"), "today-only");
  EXPECT_EQ(mode_of(library() / "a.txt"), 0600u);
  EXPECT_EQ(mode_of(library() / "docs/c.txt"), 0664u);
  EXPECT_EQ(mode_of(library() / "t.txt"), 0644u) << "brought back by the undo";
  EXPECT_FALSE(exists(library() / "b.txt"));
}

// --- an undo killed at every step ----------------------------------------

// One more than the steps either undo below reports.
constexpr int kPastTheLastStep = 24;

using testing::count_step;
using testing::g_kill_at;
using testing::g_names;
using testing::g_steps;

// Which restore the undo undoes: one that finished, or one that stopped right
// after its first move (its plan still waits, and the undo withdraws it).
enum class Undone { Finished, Stopped };

class RestoreUndoKilled : public RestoreUndo {
 protected:
  static inline fs::path library_folder;

  // Puts a folder where the next file goes right after the first file moved.
  static void break_after_first_move(std::string_view step) {
    if (step != "moved a.txt") return;
    fs::remove(library_folder / "docs/s.pdf");
    testing::write_file(library_folder / "docs/s.pdf/in-the-way.txt", "x");
  }

  // The backup holds a.txt and docs/s.pdf; before the restore the library had
  // both of today and added.txt. Its restore stops after moving a.txt; the
  // person then clears the folder away.
  void restore_stopped_part_way() {
    put("a.txt", "backup");
    put("docs/s.pdf", "backup");
    ASSERT_TRUE(make(backup_path()).ok());
    put("a.txt", "today");
    put("docs/s.pdf", "today");
    put("added.txt", "today");
    before_ = state_of(library());
    ASSERT_TRUE(prepare(backup_path()).ok());
    library_folder = library();
    TEST_set_restore_step_hook(&break_after_first_move);
    auto applied = backup_restore_apply(app());
    TEST_set_restore_step_hook(nullptr);
    ASSERT_FALSE(applied.ok());
    ASSERT_TRUE(exists(data() / kPlanFileName));
    fs::remove_all(library() / "docs/s.pdf");
    restored_ = state_of(library());
    ASSERT_EQ(restored_.files, (std::map<std::string, std::string>{{"a.txt", "backup"}, {"added.txt", "today"}}));
  }

  void set_up(Undone undone) {
    if (undone == Undone::Finished)
      restore_a_backup();
    else
      restore_stopped_part_way();
  }

  // The undo, with a note written after the restore, run in a child that
  // dies at step `kill_at` (0: never). Answers true when it was killed.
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

  void reopen() {
    auto conn = open_and_migrate(app(), &made_.db_key);
    ASSERT_TRUE(conn.ok()) << conn.error();
    ASSERT_TRUE(set_connection(db(), std::move(*conn)).ok());
  }
};

class UndoSteps : public RestoreUndoKilled, public ::testing::WithParamInterface<Undone> {};

TEST_P(UndoSteps, IncludeTrashingAndTheEnd) {
  ASSERT_NO_FATAL_FAILURE(set_up(GetParam()));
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
  EXPECT_EQ(undone->trashed, 1u);
  std::vector<const char*> wanted = {"under way recorded", "merging",          "plan written",
                                     "trashed note.md",    "database swapped", "before plan deleted"};
  if (GetParam() == Undone::Stopped) wanted.push_back("plan withdrawn");
  for (const char* step : wanted) EXPECT_NE(std::find(names.begin(), names.end(), step), names.end()) << step;
  // The table below reaches past the last step.
  EXPECT_LT(names.size(), static_cast<size_t>(kPastTheLastStep));
}

INSTANTIATE_TEST_SUITE_P(Undo, UndoSteps, ::testing::Values(Undone::Finished, Undone::Stopped),
                         [](const ::testing::TestParamInfo<Undone>& info) {
                           return std::string(info.param == Undone::Finished ? "OfAFinishedRestore"
                                                                             : "OfAStoppedRestore");
                         });

// Every kill point of an undo, and what the next start says beside what the
// disk holds. Whatever the start says, nothing the person had is lost: the
// undo copy stays while the library is not back as it was, and an undo then
// brings it back with the note in the trash.
class UndoKilledAt : public RestoreUndoKilled, public ::testing::WithParamInterface<std::tuple<Undone, int>> {};

TEST_P(UndoKilledAt, TheNextStartSaysWhatTheDiskHolds) {
  const auto [undone, kill_at] = GetParam();
  ASSERT_NO_FATAL_FAILURE(set_up(undone));
  put("note.md", "my note");
  const bool killed = undo_in_child(kill_at);
  if (kill_at == kPastTheLastStep) EXPECT_FALSE(killed);
  // What the kill left: a plan (the restore's own, or the undo's) or none.
  std::optional<bool> plan_is_undo;
  if (auto plan = read_restore_plan(data()); plan.ok() && *plan) plan_is_undo = (*plan)->undo;
  const LibraryState left = state_of(library());
  const RestoreStart start = restore_at_start(data(), granted());
  ASSERT_TRUE(start.finishing.ok()) << start.finishing.error();
  ASSERT_NO_FATAL_FAILURE(reopen());
  const LibraryState now = state_of(library());
  auto with_note = [](std::map<std::string, std::string> files) {
    files["note.md"] = "my note";
    return files;
  };
  const std::map<std::string, std::string> note_trashed{{"note.md", "my note"}};
  const int64_t undo_rows = count("SELECT count(*) FROM action_log WHERE detail = 'undid the last restore'");
  for (const fs::path& gone : {data() / kPlanFileName, data() / kDatabaseStagingName, library() / kLibraryStagingName})
    EXPECT_FALSE(exists(gone)) << gone;

  bool back_as_before = false;
  if (!killed) {
    EXPECT_FALSE(start.found.has_value());
    back_as_before = true;
  } else {
    ASSERT_TRUE(start.found.has_value());
    const RestoreAtStart& found = *start.found;
    EXPECT_TRUE(exists(undo_copy())) << "the way back stays for this run";
    if (plan_is_undo == true) {
      // The undo's plan was finished: as before the restore, the note in the
      // trash and counted even when the killed run had moved it there.
      EXPECT_EQ(found.outcome, "finished");
      EXPECT_TRUE(found.undo) << "an undo is never told as the restore itself";
      EXPECT_FALSE(found.partly);
      EXPECT_EQ(found.trashed, 1u) << (left.trashed.empty() ? "trashed at the start" : "trashed before the kill");
      back_as_before = true;
    } else if (plan_is_undo == false) {
      // Killed before the undo gave up the stopped restore's plan: the start
      // finishes that restore, and says so.
      EXPECT_EQ(found.outcome, "finished");
      EXPECT_FALSE(found.undo);
      EXPECT_FALSE(found.partly);
      EXPECT_EQ(found.trashed, 0u);
      auto expected = with_note({{"a.txt", "backup"}, {"docs/s.pdf", "backup"}});
      EXPECT_EQ(now.files, expected);
      EXPECT_TRUE(now.trashed.empty());
      EXPECT_FALSE(exists(data() / kUnderWayName));
    } else {
      // No plan: nothing of the undo was done, the library as the restore
      // left it and the note where it was written.
      EXPECT_EQ(found.outcome, "stopped");
      EXPECT_TRUE(found.undo);
      EXPECT_EQ(found.trashed, 0u);
      EXPECT_EQ(now.files, with_note(restored_.files));
      EXPECT_TRUE(now.trashed.empty());
      // A stopped restore's plan had been given up: the library is partly
      // restored, and the record says so at every later start.
      const bool partly = undone == Undone::Stopped;
      EXPECT_EQ(found.partly, partly);
      EXPECT_EQ(exists(data() / kUnderWayName), partly);
      if (partly) {
        const RestoreStart again = restore_at_start(data(), granted());
        ASSERT_TRUE(again.found.has_value());
        EXPECT_TRUE(again.found->partly);
      }
    }
  }
  if (back_as_before) {
    EXPECT_EQ(now.files, before_.files);
    EXPECT_EQ(now.trashed, note_trashed);
    EXPECT_EQ(undo_rows, 1);
    EXPECT_FALSE(exists(data() / kUnderWayName));
    return;
  }
  EXPECT_EQ(undo_rows, 0);
  // The way back still works from here.
  auto undo = prepare(undo_copy());
  ASSERT_TRUE(undo.ok()) << undo.error();
  EXPECT_EQ(undo->to_trash, 1u);
  auto done = backup_restore_apply(app());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->trashed, 1u);
  const LibraryState after = state_of(library());
  EXPECT_EQ(after.files, before_.files);
  EXPECT_EQ(after.trashed, note_trashed);
  EXPECT_FALSE(exists(data() / kUnderWayName));
}

// Dies right after the undo moved the note to the trash, before its first move.
void die_after_trashing_the_note(std::string_view step) {
  if (step == "trashed note.md") ::raise(SIGKILL);
}

TEST_F(RestoreUndoKilled, AStartAfterOnlyTheTrashPassSaysPartWasDoneWhenAMoveIsThenBlocked) {
  ASSERT_NO_FATAL_FAILURE(set_up(Undone::Finished));
  put("note.md", "my note");
  ASSERT_TRUE(set_connection(db(), std::nullopt).ok());
  const pid_t pid = ::fork();
  if (pid == 0) {
    TEST_set_restore_step_hook(&die_after_trashing_the_note);
    auto conn = open_and_migrate(app(), &made_.db_key);
    if (!conn.ok() || !set_connection(db(), std::move(*conn)).ok()) ::_exit(2);
    if (!prepare(undo_copy()).ok()) ::_exit(3);
    ::_exit(backup_restore_apply(app()).ok() ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the undo was to die after its trash pass";
  ASSERT_EQ(state_of(library()).trashed, (std::map<std::string, std::string>{{"note.md", "my note"}}));
  // Then a folder appears where the undo puts t.txt back.
  put("t.txt/in-the-way.txt", "x");

  const RestoreStart start = restore_at_start(data(), granted());
  ASSERT_TRUE(start.found.has_value());
  EXPECT_EQ(start.found->outcome, "unfinished") << "the note's move to the trash was a step of the undo";
  EXPECT_TRUE(start.found->undo);
  EXPECT_EQ(start.found->trashed, 1u);
  EXPECT_NE(start.found->error.find("\"t.txt\""), std::string::npos) << start.found->error;
  EXPECT_TRUE(exists(data() / kPlanFileName));
  EXPECT_TRUE(exists(undo_copy()));
  EXPECT_EQ(state_of(library()).trashed, (std::map<std::string, std::string>{{"note.md", "my note"}}));

  // Once the folder is out of the way, the next start finishes the undo.
  fs::remove_all(library() / "t.txt");
  const RestoreStart again = restore_at_start(data(), granted());
  ASSERT_TRUE(again.found.has_value());
  EXPECT_EQ(again.found->outcome, "finished");
  EXPECT_EQ(again.found->trashed, 1u);
  ASSERT_NO_FATAL_FAILURE(reopen());
  const LibraryState now = state_of(library());
  EXPECT_EQ(now.files, before_.files);
  EXPECT_EQ(now.trashed, (std::map<std::string, std::string>{{"note.md", "my note"}}));
}

TEST_F(RestoreUndo, AnUndoWhoseTrashCannotTakeALaterFileIsRefusedWithNothingChanged) {
  ASSERT_NO_FATAL_FAILURE(restore_a_backup());
  put("notes/new.md", "my note");
  // The trash holds a file where the note's folder would go.
  put(".trash/notes", "a file in the way");
  const LibraryState restored = state_of(library());
  ASSERT_TRUE(prepare(undo_copy()).ok());
  auto undone = backup_restore_apply(app());
  ASSERT_FALSE(undone.ok());
  EXPECT_EQ(undone.error(),
            "Your library's trash has a file \".trash/notes\" where Quillomere needs a folder to keep "
            "\"notes/new.md\" safe, so nothing was undone. Move or rename it, then use Undo the last restore again.");
  const LibraryState now = state_of(library());
  EXPECT_EQ(now.files, restored.files);
  EXPECT_EQ(now.trashed, restored.trashed);
  EXPECT_EQ(count("SELECT count(*) FROM action_log WHERE detail = 'undid the last restore'"), 0);
  for (const fs::path& gone : {data() / kPlanFileName, data() / kUnderWayName, library() / kLibraryStagingName})
    EXPECT_FALSE(exists(gone)) << gone;
  EXPECT_TRUE(exists(undo_copy())) << "the way back stays";
  const RestoreStart start = restore_at_start(data(), granted());
  EXPECT_FALSE(start.found.has_value());

  // Done as the sentence says, the undo goes through.
  fs::remove(library() / ".trash/notes");
  ASSERT_TRUE(prepare(undo_copy()).ok());
  auto again = backup_restore_apply(app());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->trashed, 1u);
  EXPECT_EQ(state_of(library()).files, before_.files);
  EXPECT_EQ(state_of(library()).trashed, (std::map<std::string, std::string>{{"notes/new.md", "my note"}}));
}

INSTANTIATE_TEST_SUITE_P(EveryStep, UndoKilledAt,
                         ::testing::Combine(::testing::Values(Undone::Finished, Undone::Stopped),
                                            ::testing::Range(1, kPastTheLastStep + 1)),
                         [](const ::testing::TestParamInfo<std::tuple<Undone, int>>& info) {
                           return std::string(std::get<0>(info.param) == Undone::Finished ? "OfAFinishedRestore"
                                                                                          : "OfAStoppedRestore") +
                                  "_Step" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace quill
