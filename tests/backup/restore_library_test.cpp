// Restoring onto a library that changed in ways the backup cannot follow: a
// folder that became a file or a link, a file that became a folder, a name
// that is not UTF-8, and a plan that stops part-way. A restore that cannot be
// carried out whole is refused with nothing changed; one that stops part-way
// keeps the undo copy usable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "backup/restore_startup.h"
#include "base/sync.h"
#include "library/trash.h"
#include "library_state.h"
#include "restore_fixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// How the library changed since the backup: `turn` makes the change.
struct Change {
  const char* name;
  void (*turn)(const fs::path& library, const fs::path& outside);
  const char* sentence;
};

void folder_into_file(const fs::path& library, const fs::path&) {
  fs::remove_all(library / "docs");
  write_file(library / "docs", "now a file");
}
void folder_into_link(const fs::path& library, const fs::path& outside) {
  fs::remove_all(library / "docs");
  fs::create_directories(outside / "elsewhere");
  fs::create_directory_symlink(outside / "elsewhere", library / "docs");
}
void file_into_folder(const fs::path& library, const fs::path&) {
  fs::remove(library / "docs/s.pdf");
  write_file(library / "docs/s.pdf/inside.txt", "a folder now");
}

const Change kChanges[] = {
    {"FolderIntoFile", folder_into_file,
     "The backup has a folder \"docs\" where your library now has a file, so nothing was restored. Move or rename "
     "it, then restore again."},
    {"FolderIntoLink", folder_into_link,
     "The backup has a folder \"docs\" where your library now has a link, so nothing was restored. Move or rename "
     "it, then restore again."},
    {"FileIntoFolder", file_into_folder,
     "The backup has a file \"docs/s.pdf\" where your library now has a folder, so nothing was restored. Move or "
     "rename the folder, then restore again."},
};

// A library of a.txt and docs/s.pdf, backed up, then changed.
class ChangedLibrary : public testing::RestoreApp {
 protected:
  fs::path backup_path() const { return outside() / "b.quilbackup"; }

  // The backup holds a.txt and docs/s.pdf; today both were edited, a file
  // was added and a document deleted.
  void make_backup_then_edit() {
    put("a.txt", "backup");
    put("docs/s.pdf", "backup");
    add_document("d1", false);
    auto made = make(backup_path());
    ASSERT_TRUE(made.ok()) << made.error();
    put("a.txt", "today");
    put("docs/s.pdf", "today");
    put("added.txt", "today");
    exec("DELETE FROM documents");
  }

  // Nothing of the restore took effect and nothing of it waits.
  void expect_as_it_was() {
    EXPECT_EQ(read_text(library() / "a.txt"), "today");
    EXPECT_EQ(read_text(library() / "added.txt"), "today");
    EXPECT_EQ(count("SELECT count(*) FROM documents"), 0);
    EXPECT_FALSE(exists(data() / "restore.json"));
    EXPECT_FALSE(exists(data() / "restoring"));
    EXPECT_FALSE(exists(library() / ".restoring"));
  }
};

class RestoreOntoChangedLibrary : public ChangedLibrary, public ::testing::WithParamInterface<Change> {};

TEST_P(RestoreOntoChangedLibrary, IsRefusedWhenPreparedWithNothingChanged) {
  ASSERT_NO_FATAL_FAILURE(make_backup_then_edit());
  GetParam().turn(library(), outside());
  auto prepared = prepare(backup_path());
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error(), GetParam().sentence);
  expect_as_it_was();
}

TEST_P(RestoreOntoChangedLibrary, ChangedAfterThePrepareIsRefusedWhenAppliedWithNothingChanged) {
  ASSERT_NO_FATAL_FAILURE(make_backup_then_edit());
  ASSERT_TRUE(prepare(backup_path()).ok());
  GetParam().turn(library(), outside());
  auto applied = backup_restore_apply(app());
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error(), GetParam().sentence);
  expect_as_it_was();
  // The database is open and unchanged.
  EXPECT_EQ(count("SELECT count(*) FROM action_log WHERE action = 'restore_backup'"), 0);
}

TEST_P(RestoreOntoChangedLibrary, ChangedAfterThePlanIsWithdrawnBeforeItsFirstStep) {
  // A plan written by a run that stopped before finishing, met at the next
  // start by a library that changed meanwhile.
  ASSERT_NO_FATAL_FAILURE(make_backup_then_edit());
  put(".restoring/a.txt", "backup");
  put(".restoring/docs/s.pdf", "backup");
  write_file(data() / "restore.json",
             R"({"made_at":"m","moves":["a.txt","docs/s.pdf"],"removals":["added.txt"],"vault":null})");
  GetParam().turn(library(), outside());
  bool withdrawn = false;
  auto done = finish_pending_restore(data(), granted(), &withdrawn);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), GetParam().sentence);
  EXPECT_TRUE(withdrawn);
  expect_as_it_was();
  // The next start finds nothing waiting.
  auto again = finish_pending_restore(data(), granted());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_FALSE(*again);
}

INSTANTIATE_TEST_SUITE_P(Changes, RestoreOntoChangedLibrary, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// A file the restore must replace or remove, or that an undo must move to
// the trash, that no one may change (marked immutable or append-only, as
// chattr +i or +a does): the look before the first step finds it, and the
// restore is refused naming it, with nothing changed and nothing left for a
// start to finish.
struct Unchangeable {
  const char* name;
  const char* path;  // in the library
  int mark;
  bool undo;
  const char* sentence;
};

const Unchangeable kUnchangeable[] = {
    {"ReplacedImmutable", "a.txt", FS_IMMUTABLE_FL, false,
     "Quillomere may not replace or remove \"a.txt\" in your library (it is marked so that nothing may change it), "
     "so nothing was restored. Let that file be changed, then restore again."},
    {"ReplacedAppendOnly", "docs/s.pdf", FS_APPEND_FL, false,
     "Quillomere may not replace or remove \"docs/s.pdf\" in your library (it is marked so that it may only be "
     "added to), so nothing was restored. Let that file be changed, then restore again."},
    {"RemovedImmutable", "added.txt", FS_IMMUTABLE_FL, false,
     "Quillomere may not replace or remove \"added.txt\" in your library (it is marked so that nothing may change "
     "it), so nothing was restored. Let that file be changed, then restore again."},
    {"TrashedByTheUndo", "later.txt", FS_IMMUTABLE_FL, true,
     "Quillomere may not replace or remove \"later.txt\" in your library (it is marked so that nothing may change "
     "it), so nothing was undone. Let that file be changed, then use Undo the last restore again."},
};

// Sets the file's marks to `mark` (0 clears them); false where the file
// system or the rights do not allow it.
bool mark_file(const fs::path& path, int mark) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  int flags = 0;
  if (fd.get() < 0 || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags = (flags & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | mark;
  return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

class RestoreOntoUnchangeableFile : public ChangedLibrary, public ::testing::WithParamInterface<Unchangeable> {
 protected:
  void TearDown() override {
    // An unchangeable file would outlive the test's folder.
    if (!marked_.empty()) (void)mark_file(marked_, 0);
  }
  fs::path marked_;
};

TEST_P(RestoreOntoUnchangeableFile, IsRefusedBeforeTheFirstStepNamingTheFile) {
  const Unchangeable& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(make_backup_then_edit());
  if (c.undo) {
    ASSERT_TRUE(prepare(backup_path()).ok());
    auto restored = backup_restore_apply(app());
    ASSERT_TRUE(restored.ok()) << restored.error();
    put(c.path, "made after the restore");
  }
  const testing::LibraryState before = testing::state_of(library());
  const int64_t log_rows = count("SELECT count(*) FROM action_log");
  ASSERT_TRUE(prepare(c.undo ? data() / kUndoCopyName : backup_path()).ok());
  if (!mark_file(library() / c.path, c.mark)) GTEST_SKIP() << "files cannot be marked unchangeable here";
  marked_ = library() / c.path;
  auto applied = backup_restore_apply(app());
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error(), c.sentence);
  EXPECT_EQ(testing::state_of(library()), before) << "nothing was moved, removed or trashed";
  EXPECT_EQ(count("SELECT count(*) FROM action_log"), log_rows) << "the records are today's";
  for (const fs::path& gone :
       {data() / kPlanFileName, data() / kUnderWayName, data() / kDatabaseStagingName, library() / kLibraryStagingName})
    EXPECT_FALSE(exists(gone)) << gone;
  EXPECT_FALSE(restore_at_start(data(), granted()).found) << "no start finds a restore to finish or tell of";
  // Changeable again, the same restore goes through.
  ASSERT_TRUE(mark_file(marked_, 0));
  marked_.clear();
  ASSERT_TRUE(prepare(c.undo ? data() / kUndoCopyName : backup_path()).ok());
  auto again = backup_restore_apply(app());
  EXPECT_TRUE(again.ok()) << again.error();
}

INSTANTIATE_TEST_SUITE_P(Files, RestoreOntoUnchangeableFile, ::testing::ValuesIn(kUnchangeable),
                         [](const ::testing::TestParamInfo<Unchangeable>& info) {
                           return std::string(info.param.name);
                         });

class RestoreStoppedPartWay : public testing::RestoreApp {
 protected:
  static inline fs::path library_folder;

  // Puts a folder where the next file goes right after the first file moved,
  // so finishing fails half way through.
  static void break_after_first_move(std::string_view step) {
    if (step != "moved a.txt") return;
    fs::remove(library_folder / "docs/s.pdf");
    write_file(library_folder / "docs/s.pdf/in-the-way.txt", "x");
  }

  // The drive fills up right after the first file moved: from then on every
  // folder it is asked to force to the disk is refused for want of room, as
  // fsync refuses it where writing back what was changed needs room.
  static int no_room(int) {
    errno = ENOSPC;
    return -1;
  }
  static void fill_drive_after_first_move(std::string_view step) {
    if (step == "moved a.txt") TEST_set_folder_fsync(&no_room);
  }

  // A backup of a.txt and docs/s.pdf; today both changed, added.txt is new
  // and the log has a row of today; the backup's restore then stops right
  // after its first move, as `stop` makes it. `why` takes the apply's failure.
  void restore_stopped_after_first_move(Failure* why = nullptr, RestoreStepHook stop = &break_after_first_move) {
    const fs::path backup = outside() / "b.quilbackup";
    put("a.txt", "backup");
    put("docs/s.pdf", "backup");
    ASSERT_TRUE(make(backup).ok());
    put("a.txt", "today");
    put("docs/s.pdf", "today");
    put("added.txt", "today");
    add_log("log-today");
    ASSERT_TRUE(prepare(backup).ok());
    library_folder = library();
    TEST_set_restore_step_hook(stop);
    auto applied = backup_restore_apply(app());
    TEST_set_restore_step_hook(nullptr);
    TEST_set_folder_fsync(nullptr);
    ASSERT_FALSE(applied.ok());
    if (why != nullptr) *why = applied.failure();
    ASSERT_TRUE(exists(data() / "restore.json"));
  }

  // Prepares and applies the undo copy at `copy`; every file is as it was
  // before the restore.
  void undo_brings_back_today(const fs::path& copy) {
    ASSERT_TRUE(prepare(copy).ok());
    auto undone = backup_restore_apply(app());
    ASSERT_TRUE(undone.ok()) << undone.error();
    EXPECT_EQ(read_text(library() / "a.txt"), "today");
    EXPECT_EQ(read_text(library() / "docs/s.pdf"), "today");
    EXPECT_EQ(read_text(library() / "added.txt"), "today");
  }
};

TEST_F(RestoreStoppedPartWay, SaysSoTruthfullyAndTheUndoCopyStillTakesEverythingBack) {
  const fs::path backup = outside() / "b.quilbackup";
  Failure why;
  ASSERT_NO_FATAL_FAILURE(restore_stopped_after_first_move(&why));
  const std::string& error = why.message;
  EXPECT_EQ(error.rfind(kRestoreNotFinished, 0), 0u) << error;
  EXPECT_EQ(error.find("it will finish then"), std::string::npos);
  EXPECT_TRUE(exists(data() / "restore.json"));
  EXPECT_EQ(read_text(library() / "a.txt"), "backup") << "the first move was done";

  // The person clears the folder away; another backup is refused while the
  // plan waits, and the sentence names the way back.
  fs::remove_all(library() / "docs/s.pdf");
  auto other = prepare(backup);
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), kRestoreStillFinishing);
  // Starting again does not delete the undo copy while the plan waits.
  tidy_undo_copy(app());
  auto undo_copy = backup_undo_copy(app());
  ASSERT_TRUE(undo_copy.ok() && undo_copy->has_value());

  auto undo = prepare(**undo_copy);
  ASSERT_TRUE(undo.ok()) << undo.error();
  EXPECT_TRUE(undo->undo);
  auto undone = backup_restore_apply(app());
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_EQ(read_text(library() / "a.txt"), "today");
  EXPECT_EQ(read_text(library() / "docs/s.pdf"), "today");
  EXPECT_EQ(read_text(library() / "added.txt"), "today");
  EXPECT_EQ(count("SELECT count(*) FROM action_log WHERE id = 'log-today'"), 1);
  EXPECT_FALSE(exists(data() / "restore.json"));
  EXPECT_FALSE(exists(library() / ".restoring"));
  auto started = finish_pending_restore(data(), granted());
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_FALSE(*started) << "nothing waits for the next start";
}

// A drive that fills up once the first file has moved stops the restore
// part-way: the person is told so, in the words of a full drive and of its
// kind, and nothing is lost: the plan waits, the next start with room again
// finishes it, and the undo copy still brings back every file of today.
TEST_F(RestoreStoppedPartWay, ADriveThatFillsAfterTheFirstMoveIsToldAsFullAndLosesNothing) {
  Failure why;
  ASSERT_NO_FATAL_FAILURE(restore_stopped_after_first_move(&why, &fill_drive_after_first_move));
  EXPECT_EQ(why.code, ErrorCode::no_room) << why.message;
  EXPECT_EQ(why.message,
            std::string(kRestoreNotFinished) + " (could not finish the restore: " + std::strerror(ENOSPC) + ")");
  EXPECT_TRUE(exists(data() / "restore.json")) << "the plan waits for the next start";
  tidy_undo_copy(app());
  auto undo_copy = backup_undo_copy(app());
  ASSERT_TRUE(undo_copy.ok() && undo_copy->has_value()) << "the undo copy stays while the plan waits";

  auto started = finish_pending_restore(data(), granted());
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_TRUE(*started) << "the next start finishes the restore";
  EXPECT_EQ(read_text(library() / "a.txt"), "backup");
  EXPECT_EQ(read_text(library() / "docs/s.pdf"), "backup");
  EXPECT_FALSE(exists(data() / "restore.json"));
  ASSERT_NO_FATAL_FAILURE(undo_brings_back_today(**undo_copy));
  EXPECT_EQ(count("SELECT count(*) FROM action_log WHERE id = 'log-today'"), 1);
}

// Preparing the undo of a restore that stopped part-way, then cancelling it,
// gives up neither way: the plan still waits with its staged files and the
// undo copy stays, through a start too. The undo then brings back every file,
// whether a start finished the restore first or the plan still waits.
struct UndoneAfter {
  const char* name;
  bool restart;
};

class UndoOfAStoppedRestore : public RestoreStoppedPartWay, public ::testing::WithParamInterface<UndoneAfter> {
 protected:
  // The next start as the window mode runs it: finishing, then the tidy of
  // the undo copy; the same tidy runs again when the application exits.
  void start_again() {
    StartupHooks hooks;
    install_restore_startup(hooks);
    Status s = hooks.finish_pending_restore(app(), data(), library());
    EXPECT_TRUE(s.ok()) << s.error();
    hooks.tidy_undo_copy(app());
  }
};

TEST_P(UndoOfAStoppedRestore, CancellingThePreparedUndoKeepsThePlanAndTheUndoCopy) {
  ASSERT_NO_FATAL_FAILURE(restore_stopped_after_first_move());
  auto undo_copy = backup_undo_copy(app());
  ASSERT_TRUE(undo_copy.ok() && undo_copy->has_value());
  const fs::path copy = **undo_copy;

  // With the folder still in the way the undo is refused and gives nothing up.
  auto blocked = prepare(copy);
  ASSERT_FALSE(blocked.ok());
  EXPECT_NE(blocked.error().find("\"docs/s.pdf\" where your library now has a folder"), std::string::npos)
      << blocked.error();

  fs::remove_all(library() / "docs/s.pdf");
  auto undo = prepare(copy);
  ASSERT_TRUE(undo.ok()) << undo.error();
  EXPECT_TRUE(undo->undo);
  backup_restore_cancel(app());
  EXPECT_TRUE(exists(data() / "restore.json")) << "the plan still waits";
  EXPECT_EQ(read_text(library() / ".restoring/docs/s.pdf"), "backup") << "with its staged file";
  EXPECT_TRUE(exists(data() / "restoring/quillomere.db"));
  EXPECT_TRUE(exists(copy));

  if (GetParam().restart) {
    start_again();
    EXPECT_TRUE(exists(copy)) << "the way back stays for the run that finished the restore";
    EXPECT_FALSE(exists(data() / "restore.json"));
    EXPECT_EQ(read_text(library() / "a.txt"), "backup");
    EXPECT_EQ(read_text(library() / "docs/s.pdf"), "backup");
  }

  undo = prepare(copy);
  ASSERT_TRUE(undo.ok()) << undo.error();
  auto undone = backup_restore_apply(app());
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_TRUE(undone->undo);
  EXPECT_EQ(read_text(library() / "a.txt"), "today");
  EXPECT_EQ(read_text(library() / "docs/s.pdf"), "today");
  EXPECT_EQ(read_text(library() / "added.txt"), "today");
  for (const fs::path& gone : {data() / "restore.json", data() / "restore-under-way.json", data() / "restoring",
                               library() / ".restoring", copy})
    EXPECT_FALSE(exists(gone)) << gone;
}

INSTANTIATE_TEST_SUITE_P(Undo, UndoOfAStoppedRestore,
                         ::testing::Values(UndoneAfter{"AfterAStart", true}, UndoneAfter{"WhileThePlanWaits", false}),
                         [](const ::testing::TestParamInfo<UndoneAfter>& info) {
                           return std::string(info.param.name);
                         });

// The one moment a library is partly restored with no plan on the disk: an
// undo has withdrawn the plan it undoes and has not written its own. A
// process killed there leaves the next start able to say so and to keep the
// way back.
TEST_F(RestoreStoppedPartWay, AnUndoKilledRightAfterItWithdrewThePlanIsToldAtTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(restore_stopped_after_first_move());
  fs::remove_all(library() / "docs/s.pdf");
  const fs::path copy = data() / "before-restore.quilbackup";

  const pid_t pid = ::fork();
  if (pid == 0) {
    TEST_set_restore_step_hook([](std::string_view step) {
      if (step == "plan withdrawn") ::raise(SIGKILL);
    });
    if (!prepare(copy).ok()) ::_exit(3);
    (void)backup_restore_apply(app());
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << WEXITSTATUS(status);
  EXPECT_FALSE(exists(data() / "restore.json"));
  EXPECT_EQ(read_text(library() / "a.txt"), "backup") << "partly restored";

  const RestoreStart start = restore_at_start(data(), granted());
  ASSERT_TRUE(start.finishing.ok()) << start.finishing.error();
  ASSERT_TRUE(start.found.has_value());
  EXPECT_EQ(start.found->outcome, "stopped");
  EXPECT_TRUE(start.found->undo);
  EXPECT_TRUE(start.found->partly);
  EXPECT_TRUE(exists(data() / "restore-under-way.json")) << "the library is still partly restored";
  ASSERT_TRUE(exists(copy));

  ASSERT_NO_FATAL_FAILURE(undo_brings_back_today(copy));
}

using RestoreLibraryUtf8 = testing::RestoreApp;

TEST_F(RestoreLibraryUtf8, AFileWhoseNameIsNotUtf8IsLeftWhereItIs) {
  // The library does not list such a file and no backup can hold its name.
  const fs::path backup = outside() / "b.quilbackup";
  put("a.txt", "backup");
  ASSERT_TRUE(make(backup).ok());
  put("a.txt", "today");
  const std::string odd = "odd-\xff\xfe.txt";
  write_file(library() / odd, "kept");
  ASSERT_TRUE(prepare(backup).ok());
  std::string plan;
  {
    auto held = app().state<Pending>().slot().try_lock_unbroken();
    ASSERT_TRUE(held && (*held)->has_value());
    EXPECT_EQ((**held)->plan.removals, std::vector<std::string>{});
    EXPECT_EQ((**held)->plan.moves, std::vector<std::string>{"a.txt"});
    plan = encode_plan((**held)->plan);
  }
  write_file(data() / "restore.json", plan);
  auto done = finish_pending_restore(data(), granted());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(read_text(library() / "a.txt"), "backup");
  EXPECT_EQ(read_text(library() / odd), "kept");
}

TEST_F(RestoreLibraryUtf8, ANameThatIsNotUtf8StaysThroughARestoreAndItsUndo) {
  const fs::path backup = outside() / "b.quilbackup";
  const std::string odd = "odd-\xff\xfe.txt";
  put("a.txt", "backup");
  write_file(library() / odd, "kept");
  ASSERT_TRUE(make(backup).ok());
  put("a.txt", "today");

  ASSERT_TRUE(prepare(backup).ok());
  auto applied = backup_restore_apply(app());
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(read_text(library() / "a.txt"), "backup");
  EXPECT_EQ(read_text(library() / odd), "kept");

  auto undo = prepare(data() / "before-restore.quilbackup");
  ASSERT_TRUE(undo.ok()) << undo.error();
  EXPECT_TRUE(undo->undo);
  auto undone = backup_restore_apply(app());
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_EQ(read_text(library() / "a.txt"), "today");
  EXPECT_EQ(read_text(library() / odd), "kept");
  EXPECT_FALSE(exists(data() / "restore.json"));
}

// The folder that stopped a restore holds a file of the person's; moved out
// of the way, it is not in the undo copy, and the undo puts it in the trash
// rather than deleting it.
TEST_F(RestoreStoppedPartWay, TheUndoTrashesThePersonsFileFromTheFolderThatStoppedIt) {
  ASSERT_NO_FATAL_FAILURE(restore_stopped_after_first_move());
  fs::rename(library() / "docs/s.pdf", library() / "docs/moved");
  auto undo = prepare(data() / kUndoCopyName);
  ASSERT_TRUE(undo.ok()) << undo.error();
  EXPECT_EQ(undo->to_trash, 1u);
  auto undone = backup_restore_apply(app());
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_EQ(undone->trashed, 1u);
  EXPECT_EQ(read_text(library() / "docs/s.pdf"), "today");
  EXPECT_FALSE(exists(library() / "docs/moved/in-the-way.txt"));
  auto trashed = list_trash(library());
  ASSERT_TRUE(trashed.ok()) << trashed.error();
  ASSERT_EQ(trashed->size(), 1u);
  EXPECT_EQ((*trashed)[0].original_name, "docs/moved/in-the-way.txt");
  EXPECT_EQ(read_text(library() / ".trash" / (*trashed)[0].id), "x");
}

// A library left partly restored stays so marked, with its undo copy, through
// any number of starts, whichever way the way back was interrupted: a run
// killed before the person acted, or the person's next undo killed before it
// wrote its plan. Another backup is refused meanwhile, as its undo copy would
// take the place of the only way back.
struct Interruption {
  const char* name;
  const char* undo_killed_at;  // the person's next undo dies at this step; none: nobody acts
};

class PartlyRestoredThroughStarts : public RestoreStoppedPartWay, public ::testing::WithParamInterface<Interruption> {
 protected:
  // Prepares and applies the undo in a child that dies at `step`.
  void undo_killed_at(const char* step) {
    static const char* kill_step = nullptr;
    kill_step = step;
    const pid_t pid = ::fork();
    if (pid == 0) {
      TEST_set_restore_step_hook([](std::string_view at) {
        if (at == kill_step) ::raise(SIGKILL);
      });
      if (!prepare(data() / kUndoCopyName).ok()) ::_exit(3);
      (void)backup_restore_apply(app());
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << WEXITSTATUS(status);
  }

  void expect_partly_told(const RestoreStart& start) {
    ASSERT_TRUE(start.finishing.ok()) << start.finishing.error();
    ASSERT_TRUE(start.found.has_value());
    EXPECT_EQ(start.found->outcome, "stopped");
    EXPECT_TRUE(start.found->partly);
  }
};

TEST_P(PartlyRestoredThroughStarts, KeepsTheRecordAndTheUndoCopyUntilTheUndoFinishes) {
  ASSERT_NO_FATAL_FAILURE(restore_stopped_after_first_move());
  fs::remove_all(library() / "docs/s.pdf");
  const fs::path copy = data() / kUndoCopyName;
  ASSERT_NO_FATAL_FAILURE(undo_killed_at("plan withdrawn"));

  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("start " + std::to_string(run + 1));
    StartupHooks hooks;
    install_restore_startup(hooks);
    ASSERT_TRUE(hooks.finish_pending_restore(app(), data(), library()).ok());
    hooks.tidy_undo_copy(app());
    ASSERT_NO_FATAL_FAILURE(expect_partly_told(restore_at_start(data(), granted())));
    hooks.tidy_undo_copy(app());  // the run ends, or is killed, before the person acts
    EXPECT_TRUE(exists(copy));
    EXPECT_TRUE(exists(data() / kUnderWayName));
    EXPECT_EQ(read_text(library() / "a.txt"), "backup") << "still partly restored";
    if (GetParam().undo_killed_at != nullptr) ASSERT_NO_FATAL_FAILURE(undo_killed_at(GetParam().undo_killed_at));
  }
  auto other = prepare(outside() / "b.quilbackup");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), kRestorePartly);
  EXPECT_TRUE(exists(copy));

  ASSERT_NO_FATAL_FAILURE(undo_brings_back_today(copy));
  EXPECT_FALSE(exists(data() / kUnderWayName));
  EXPECT_FALSE(exists(copy));
  const RestoreStart after = restore_at_start(data(), granted());
  EXPECT_FALSE(after.found.has_value()) << "nothing is left to tell";
}

INSTANTIATE_TEST_SUITE_P(Kills, PartlyRestoredThroughStarts,
                         ::testing::Values(Interruption{"RunKilledBeforeThePersonActs", nullptr},
                                           Interruption{"NextUndoKilledBeforeItsPlan", "merged"}),
                         [](const ::testing::TestParamInfo<Interruption>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quill
