// Finishing a restore plan on its own: what each step does to the disk, what
// it refuses before touching anything, and that running it again after a
// stop completes it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "restore_fixture.h"
#include "vault/backup_lock.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// A test here writes a restore.json by hand into the records' folder, stages files under
// .restoring in the library, and calls finish_pending_restore directly, so no backup has to be
// made or read. The plan's moves are taken out of .restoring, its removals are deleted from the
// library, and a database waiting in the restoring folder replaces the live one. What is left on
// the disk is then checked, and above all whether restore.json is still there, since its presence
// marks a restore as unfinished. The last test checks only the text of a plan, through encode_plan
// and parse_plan.
class FinishPlan : public testing::RestoreApp {
 protected:
  // The text goes to the disk as given, not through encode_plan, so a test can use plans with
  // missing keys, unknown keys or no JSON at all.
  void plan(const std::string& json) { write_file(data() / "restore.json", json); }
  void stage(const std::string& rel, const std::string& bytes) { put(".restoring/" + rel, bytes); }
  Result<bool> finish() { return finish_pending_restore(data(), granted()); }
};

TEST_F(FinishPlan, WithoutAPlanClearsLeftoversOfAPreparation) {
  stage("a.txt", "x");
  fs::create_directories(data() / "restoring");
  write_file(data() / "restoring/quillomere.db", "staged");
  // This is not whole JSON, so the call would fail if it took the leftover for a plan.
  write_file(data() / "restore.json.part", "{");
  auto done = finish();
  ASSERT_TRUE(done.ok()) << done.error();
  // Success with false means there was no plan to finish; a plan carried out gives true.
  EXPECT_FALSE(*done);
  EXPECT_FALSE(exists(library() / ".restoring"));
  EXPECT_FALSE(exists(data() / "restoring"));
  EXPECT_FALSE(exists(data() / "restore.json.part"));
}

TEST_F(FinishPlan, MovesIntoNewFoldersSkipsWhatIsDoneAndPrunesEmptiedFolders) {
  stage("new/deep/a.txt", "moved");
  stage("over.txt", "replacement");
  put("over.txt", "old");
  put("a/b/c.pdf", "gone");
  put("x/y/z.pdf", "gone");
  put("x/keep.pdf", "stays");
  // never/staged.txt was not staged and already/gone.pdf is not in the library. A step already
  // done by an earlier run looks just like that, so both are passed over instead of failing. The
  // unknown key "extra" is ignored.
  plan(R"({"made_at":"m","moves":["new/deep/a.txt","over.txt","never/staged.txt"],)"
       R"("removals":["a/b/c.pdf","x/y/z.pdf","already/gone.pdf"],"vault":null,"extra":1})");
  auto done = finish();
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_TRUE(*done);
  EXPECT_EQ(read_text(library() / "new/deep/a.txt"), "moved");
  EXPECT_EQ(read_text(library() / "over.txt"), "replacement");
  // A move that is passed over must not leave its parent folder behind either.
  EXPECT_FALSE(exists(library() / "never"));
  EXPECT_FALSE(exists(library() / "a")) << "a/b and a are emptied and pruned";
  // Pruning climbs only while folders are empty: x/y goes with z.pdf, but x stops it because
  // keep.pdf is still there.
  EXPECT_FALSE(exists(library() / "x/y"));
  EXPECT_TRUE(exists(library() / "x/keep.pdf"));
  EXPECT_TRUE(exists(library()));
  EXPECT_FALSE(exists(data() / "restore.json"));
  struct stat st {};
  ASSERT_EQ(::stat((library() / "new/deep").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds. Folders new to the library are open
  // to their owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FinishPlan, APlanStoppedInItsRemovalsCompletesOnTheNextRun) {
  stage("a.txt", "moved");
  put("b.txt", "remove");
  put("c.txt", "remove");
  plan(R"({"made_at":"m","moves":["a.txt"],"removals":["b.txt","c.txt"],"vault":null})");
  // The first run moved a.txt and removed b.txt, then stopped.
  fs::rename(library() / ".restoring/a.txt", library() / "a.txt");
  fs::remove(library() / "b.txt");
  // a.txt is no longer staged and b.txt is already gone, so this run passes over both, removes
  // c.txt and then deletes the plan.
  auto done = finish();
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(read_text(library() / "a.txt"), "moved");
  EXPECT_FALSE(exists(library() / "c.txt"));
  EXPECT_FALSE(exists(data() / "restore.json"));
}

// Plans whose paths are not plain library paths are refused whole, before
// anything is touched.
class FinishPlanRefuses : public FinishPlan, public ::testing::WithParamInterface<const char*> {};

// The move of a.txt is sound and only the removal is bad, so a.txt still being staged shows that
// the removals are checked before the first move.
TEST_P(FinishPlanRefuses, PathsThatAreNotPlainNames) {
  stage("a.txt", "staged");
  put("victim.txt", "stays");
  plan(std::string(R"({"made_at":"m","moves":["a.txt"],"removals":[")") + GetParam() + R"("],"vault":null})");
  auto done = finish();
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().rfind("could not read the restore plan: ", 0), 0u) << done.error();
  EXPECT_TRUE(exists(library() / ".restoring/a.txt")) << "nothing moved";
  // An unreadable plan stays on the disk, unlike one refused because of a link, which is
  // withdrawn.
  EXPECT_TRUE(exists(data() / "restore.json"));
}

INSTANTIATE_TEST_SUITE_P(Paths, FinishPlanRefuses,
                         ::testing::Values("../victim.txt", "a/../../victim.txt", "/etc/hostname", "a//b", "./a", "",
                                           "a/.", "a/\\u0000b"));

TEST_F(FinishPlan, RefusesAPlanWithoutItsLists) {
  // In turn: no made_at, no moves, a number where a path belongs, text that is not JSON, and JSON
  // that is not an object.
  for (const char* text : {R"({"moves":[],"removals":[]})", R"({"made_at":"m","removals":[]})",
                           R"({"made_at":"m","moves":[1],"removals":[]})", "not json", "[]"}) {
    plan(text);
    auto done = finish();
    ASSERT_FALSE(done.ok()) << text;
    EXPECT_EQ(done.error().rfind("could not read the restore plan: ", 0), 0u) << done.error();
  }
}

TEST_F(FinishPlan, NeverFollowsALinkOutOfTheLibrary) {
  const fs::path elsewhere = outside() / "elsewhere";
  fs::create_directories(elsewhere);
  write_file(elsewhere / "precious.txt", "outside");
  fs::create_symlink(elsewhere, library() / "link");
  fs::create_symlink(elsewhere / "precious.txt", library() / "file-link.txt");
  stage("link/planted.txt", "in");
  // The first removal passes through a linked folder and is skipped without failing the plan; the
  // second names a link itself.
  plan(R"({"made_at":"m","moves":[],"removals":["link/precious.txt","file-link.txt"],"vault":null})");
  auto done = finish();
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(read_text(elsewhere / "precious.txt"), "outside");
  // A link the plan names is removed as the link, never what it points to.
  EXPECT_FALSE(exists(library() / "file-link.txt"));

  // A move cannot be skipped like that without losing a file of the backup, so a link in its way
  // refuses the plan.
  plan(R"({"made_at":"m","moves":["link/planted.txt"],"removals":[],"vault":null})");
  stage("link/planted.txt", "in");
  auto refused = finish();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "The backup has a folder \"link\" where your library now has a link, so nothing was restored. Move or "
            "rename it, then restore again.");
  EXPECT_FALSE(exists(elsewhere / "planted.txt"));
  EXPECT_FALSE(exists(data() / "restore.json")) << "withdrawn before its first step";
}

TEST_F(FinishPlan, ARemovalNeverDeletesTheFileAMovePlaced) {
  // On a file system that ignores letter case "Report.pdf" and "report.pdf"
  // are one file; a hard link plays that part here.
  stage("Report.pdf", "from the backup");
  plan(R"({"made_at":"m","moves":["Report.pdf"],"removals":["report.pdf"],"vault":null})");
  // The lambda captures nothing, so it needs a static to reach the path. The assignment is
  // separate because a static's initializer runs only once.
  static fs::path lib;
  lib = library();
  TEST_set_restore_step_hook([](std::string_view step) {
    if (step == "moved Report.pdf") fs::create_hard_link(lib / "Report.pdf", lib / "report.pdf");
  });
  auto done = finish();
  // The hook is cleared before the assertions, because a failing ASSERT returns at once and would
  // leave it set for later tests.
  TEST_set_restore_step_hook(nullptr);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(read_text(library() / "Report.pdf"), "from the backup");
}

TEST_F(FinishPlan, ADamagedVaultRecordIsRefusedBeforeAnythingIsSwapped) {
  stage("a.txt", "staged");
  fs::create_directories(data() / "restoring");
  write_file(data() / "restoring/quillomere.db", "incoming");
  const std::string live = read_text(data() / "quillomere.db");
  for (const auto& [vault, sentence] :
       std::vector<std::pair<std::string, std::string>>{{R"({"nonsense":true})", kBackupLockDamaged},
                                                        {R"({"version":2,"settings":{"memory_kib":64,"iterations":1,)"
                                                         R"("parallelism":1},"passphrase":null,"recovery":null})",
                                                         kBackupLockNewer}}) {
    plan(R"({"made_at":"m","moves":["a.txt"],"removals":[],"vault":)" + vault + "}");
    auto done = finish();
    ASSERT_FALSE(done.ok());
    EXPECT_TRUE(done.error() == kBackupLockDamaged || done.error() == sentence) << done.error();
    // Both cases share one set of staged files, which works only because a refusal uses none of
    // them up.
    EXPECT_TRUE(exists(library() / ".restoring/a.txt"));
    EXPECT_TRUE(exists(data() / "restoring/quillomere.db"));
    EXPECT_EQ(read_text(data() / "quillomere.db"), live);
  }
}

TEST_F(FinishPlan, SwapsTheDatabaseAfterRemovingTheLiveCompanions) {
  fs::create_directories(data() / "restoring");
  write_file(data() / "restoring/quillomere.db", "incoming");
  // The live connection is let go first, since SQLite manages the -wal and -shm files itself while
  // a database is open.
  ASSERT_TRUE(set_connection(db(), std::nullopt).ok());
  // A log left from the old database does not match the incoming one, and SQLite could apply it to
  // the wrong file.
  write_file(data() / "quillomere.db-wal", "old log");
  write_file(data() / "quillomere.db-shm", "old index");
  plan(R"({"made_at":"m","moves":[],"removals":[],"vault":null})");
  auto done = finish();
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(read_text(data() / "quillomere.db"), "incoming");
  EXPECT_FALSE(exists(data() / "quillomere.db-wal"));
  EXPECT_FALSE(exists(data() / "quillomere.db-shm"));
}

TEST_F(FinishPlan, TheUndoCopyIsKeptWhileAPlanWaits) {
  write_file(data() / "before-restore.quilbackup", "undo");
  // The vault is a string instead of a record, so finishing fails and restore.json stays.
  plan(R"({"made_at":"m","moves":[],"removals":[],"vault":"not a vault"})");
  ASSERT_FALSE(finish().ok());
  tidy_undo_copy(app());
  EXPECT_TRUE(exists(data() / "before-restore.quilbackup")) << "the only way back while the plan is unfinished";
  // Nothing else changes between the two calls of tidy_undo_copy, so it was the waiting plan that
  // kept the copy.
  fs::remove(data() / "restore.json");
  tidy_undo_copy(app());
  EXPECT_FALSE(exists(data() / "before-restore.quilbackup"));
}

TEST(RestorePlanText, IsCompactWithItsKeysInOrder) {
  Plan p;
  p.made_at = "2026-06-30T08:05:09Z";
  p.moves = {"a/b.pdf"};
  p.removals = {"c.pdf"};
  // The whole text is compared, so key order and spacing count. An absent vault or keep is written
  // as null, not left out, and reads back as an empty optional.
  EXPECT_EQ(encode_plan(p),
            R"({"made_at":"2026-06-30T08:05:09Z","moves":["a/b.pdf"],"removals":["c.pdf"],"vault":null,"undo":false,)"
            R"("keep":null})");
  auto back = parse_plan(encode_plan(p));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->moves, p.moves);
  EXPECT_FALSE(back->vault);
  EXPECT_FALSE(back->undo);
  EXPECT_FALSE(back->keep);

  // An undo's plan says so, and carries the digests it may drop.
  p.undo = true;
  p.keep = std::vector<std::string>{"ab"};
  auto undo = parse_plan(encode_plan(p));
  ASSERT_TRUE(undo.ok());
  EXPECT_TRUE(undo->undo);
  EXPECT_EQ(undo->keep, p.keep);
}

}  // namespace
}  // namespace quill
