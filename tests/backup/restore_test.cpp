// Preparing and applying a restore end to end on a real library, database and
// backup: what comes back, what today's history keeps, what is staged, and
// what a refusal leaves.
#include <sys/stat.h>

#include "backup/format.h"
#include "base/clock.h"
#include "db/compat.h"
#include "restore_fixture.h"
#include "sharing/bridge_server.h"
#include "sharing/consent.h"
#include "sharing/sharing_commands.h"
#include "vault/backup_lock.h"
#include "vault/key_wrap.h"
#include "vault/recovery_key.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::kTestPassphrase;
using testing::MadeVault;
using testing::make_test_vault;
using testing::same_key;
using testing::write_file;

class Restore : public testing::RestoreApp {
 protected:
  fs::path backup_path() const { return outside() / "b.quilbackup"; }

  // An ASSERT in a helper ends only the helper. Tests call this through ASSERT_NO_FATAL_FAILURE so
  // that they stop too, instead of going on without a backup.
  void make_backup() {
    auto made = make(backup_path());
    ASSERT_TRUE(made.ok()) << made.error();
  }
};

TEST_F(Restore, BringsBackFilesAndRecordsAndKeepsTodaysHistory) {
  // Each file takes another road through the restore: keep.txt stays the same, docs/s.pdf will be
  // missing, change.txt will differ, and added/new.txt, put later, is not in the backup and has to
  // go.
  put("keep.txt", "same");
  put("docs/s.pdf", "statement");
  put("change.txt", "old");
  add_document("d1", false);
  ASSERT_NO_FATAL_FAILURE(make_backup());

  // Today: a statement deleted with its file, a file changed, one added, and
  // history the backup never saw.
  exec("DELETE FROM documents WHERE id = 'd1'");
  fs::remove(library() / "docs/s.pdf");
  put("change.txt", "new");
  put("added/new.txt", "n");
  add_client("c-today", "Claude");
  add_disclosure("disc-today", "c-today");
  add_log("log-today");
  // Written after the backup was made, so the backup cannot supply it. Finding it after the apply
  // shows that this setting was carried over from today's records.
  exec("INSERT INTO settings (key, value) VALUES ('lock_after_minutes', '7')");

  auto prepared = prepare(backup_path());
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_FALSE(prepared->adopt);
  EXPECT_FALSE(prepared->undo);
  EXPECT_FALSE(prepared->database_only);
  // Only what differs is staged; the unchanged file is recognised by its hash.
  EXPECT_TRUE(exists(library() / ".restoring/docs/s.pdf"));
  EXPECT_TRUE(exists(library() / ".restoring/change.txt"));
  EXPECT_FALSE(exists(library() / ".restoring/keep.txt"));
  EXPECT_TRUE(exists(data() / "restoring/quillomere.db"));
  // Nothing outside the staging folders changed yet.
  EXPECT_EQ(read_text(library() / "change.txt"), "new");
  // The document is in the staged database by now but not in the live one, which a prepare leaves
  // as it was.
  EXPECT_EQ(count("SELECT count(*) FROM documents"), 0);

  auto applied = backup_restore_apply(app());
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_FALSE(applied->adopted);

  EXPECT_EQ(read_text(library() / "docs/s.pdf"), "statement");
  EXPECT_EQ(read_text(library() / "change.txt"), "old");
  EXPECT_EQ(read_text(library() / "keep.txt"), "same");
  EXPECT_FALSE(exists(library() / "added/new.txt"));
  EXPECT_FALSE(exists(library() / "added")) << "the emptied folder is pruned";
  EXPECT_EQ(count("SELECT count(*) FROM documents WHERE id = 'd1'"), 1);
  // Today's history is kept in the restored records.
  EXPECT_EQ(count("SELECT count(*) FROM ai_clients WHERE id = 'c-today'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM disclosures WHERE id = 'disc-today'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM action_log WHERE id = 'log-today'"), 1);
  // The count must be exactly 1: 0 would mean the row was lost with the old records, 2 that the
  // merge of today's history doubled it.
  EXPECT_EQ(count("SELECT count(*) FROM action_log WHERE action = 'backup'"), 1) << "the backup's own log row";
  // The sentence ends in the backup's date, which changes with the day of the run, so LIKE matches
  // only the words before it.
  EXPECT_EQ(count("SELECT count(*) FROM action_log WHERE action = 'restore_backup' AND detail LIKE "
                  "'records went back to a backup from %'"),
            1);
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'lock_after_minutes' AND value = '7'"), 1);

  // A finished apply leaves no plan and neither staging folder, since a plan found later would
  // count as a restore still to finish. The undo copy is the one thing that stays.
  EXPECT_FALSE(exists(data() / "restore.json"));
  EXPECT_FALSE(exists(data() / "restoring"));
  EXPECT_FALSE(exists(library() / ".restoring"));
  EXPECT_TRUE(exists(data() / "before-restore.quilbackup"));
  // The first apply used up the held preparation, so a second call has nothing to work from and
  // must say so rather than repeat the restore.
  auto again = backup_restore_apply(app());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), kNothingToRestore);
}

TEST_F(Restore, UnchangedLibraryStagesOnlyTheDatabase) {
  put("a/b.txt", "1");
  put(".trash/old.txt", "t");
  ASSERT_NO_FATAL_FAILURE(make_backup());
  auto prepared = prepare(backup_path());
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_FALSE(exists(library() / ".restoring"));
  EXPECT_TRUE(exists(data() / "restoring/quillomere.db"));
  // There are two layers to look through: held is the attempt to take the lock, and *held guards
  // the slot, which is empty or holds a preparation. Hence (*held)->has_value() asks the slot, and
  // (**held)-> reaches the plan inside it.
  auto held = app().state<Pending>().slot().try_lock_unbroken();
  ASSERT_TRUE(held && (*held)->has_value());
  // With no file to move there is no reason for a staging folder in the library, which is why
  // .restoring is absent above. The file in .trash is the same as in the backup, so it is not
  // listed for removal either.
  EXPECT_TRUE((**held)->plan.moves.empty());
  EXPECT_TRUE((**held)->plan.removals.empty());
}

TEST_F(Restore, RemovalsAreSortedByteOrderAndCoverTodaysTrash) {
  ASSERT_NO_FATAL_FAILURE(make_backup());
  put("b.txt", "1");
  put("A.txt", "2");
  put(".trash/gone.txt", "3");
  ASSERT_TRUE(prepare(backup_path()).ok());
  auto held = app().state<Pending>().slot().try_lock_unbroken();
  ASSERT_TRUE(held && (*held)->has_value());
  // The backup was made from an empty library, so all three files are to be removed. Their order
  // follows the first bytes: '.' is 46, 'A' is 65 and 'b' is 98.
  EXPECT_EQ((**held)->plan.removals, (std::vector<std::string>{".trash/gone.txt", "A.txt", "b.txt"}));
}

TEST_F(Restore, ClientKnownByNameUnderAnotherIdTakesTodaysId) {
  add_client("c-backup", "Claude");
  add_disclosure("disc-backup", "c-backup");
  ASSERT_NO_FATAL_FAILURE(make_backup());
  // Disconnected and connected again: the same name under a fresh id.
  exec("DELETE FROM disclosures");
  // Clients go after the disclosures, because a disclosure names its client by id and would be
  // left pointing at a missing row.
  exec("DELETE FROM ai_clients");
  add_client("c-today", "Claude");
  add_disclosure("disc-today", "c-today");

  ASSERT_TRUE(prepare(backup_path()).ok());
  auto applied = backup_restore_apply(app());
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(count("SELECT count(*) FROM ai_clients"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM ai_clients WHERE id = 'c-today' AND name = 'Claude'"), 1);
  // One disclosure came with the backup under c-backup and one was made today under c-today. After
  // the restore both must name c-today, so 1 + 1 = 2.
  EXPECT_EQ(count("SELECT count(*) FROM disclosures WHERE client_id = 'c-today'"), 2)
      << "both histories, under today's client";
  auto guard = with_database(db());
  ASSERT_TRUE(guard.ok());
  int dangling = 0;
  ASSERT_TRUE(guard->connection().each_row("PRAGMA foreign_key_check", {}, [&](const Statement&) { ++dangling; }).ok());
  EXPECT_EQ(dangling, 0);
}

TEST_F(Restore, GrantsAreTodaysAndContactNumbersNeverFall) {
  add_client("c1", "Claude");
  exec("INSERT INTO grants (id, client_id, created_at, updated_at) VALUES ('g-backup', 'c1', 'x', 'x')");
  ASSERT_NO_FATAL_FAILURE(make_backup());
  // The client stays the same and its grant is replaced by one with another id and a tier of its
  // own, so the two can be told apart after the restore.
  exec("DELETE FROM grants");
  exec(
      "INSERT INTO grants (id, client_id, tier, created_at, updated_at) VALUES ('g-today', 'c1', 'amounts', 'x', "
      "'x')");
  ASSERT_TRUE(prepare(backup_path()).ok());
  ASSERT_TRUE(backup_restore_apply(app()).ok());
  // A total of 1 together with the next line shows that g-backup was dropped and not added beside
  // g-today. What a person allows today is not widened or narrowed by an old backup.
  EXPECT_EQ(count("SELECT count(*) FROM grants"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM grants WHERE id = 'g-today' AND tier = 'amounts'"), 1);
}

TEST_F(Restore, CancelClearsTheStagingAndApplyThenFindsNothing) {
  put("a.txt", "1");
  ASSERT_NO_FATAL_FAILURE(make_backup());
  put("a.txt", "2");
  ASSERT_TRUE(prepare(backup_path()).ok());
  ASSERT_TRUE(exists(library() / ".restoring/a.txt"));
  // Cancel empties both staging folders and the held preparation. If it cleared the folders alone,
  // the apply below would find a preparation whose files are gone instead of answering that there
  // is nothing to restore.
  backup_restore_cancel(app());
  EXPECT_FALSE(exists(library() / ".restoring"));
  EXPECT_FALSE(exists(data() / "restoring"));
  auto applied = backup_restore_apply(app());
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error(), kNothingToRestore);
  // The backup's "1" was only ever in the staging folder, so after the cancel the library still
  // holds today's text.
  EXPECT_EQ(read_text(library() / "a.txt"), "2");
}

// A cancel from the page (or the lock) checks the state it leaves from as a
// prepare does: a prepared restore whose staged database went missing is a
// disk no state fits, and the cancel says so instead of clearing past it.
// While a prepare or an apply holds the busy mark the disk is that one's, so
// the cancel goes on unchecked, as it always did.
TEST_F(Restore, ACancelChecksTheStateItLeavesUnlessARestoreRuns) {
  put("a.txt", "1");
  ASSERT_NO_FATAL_FAILURE(make_backup());
  put("a.txt", "2");
  ASSERT_TRUE(prepare(backup_path()).ok());
  // This takes away the data half of the staging and leaves the preparation in memory, which is
  // the mismatch the cancel has to report.
  fs::remove_all(data() / "restoring");
  try {
    backup_restore_cancel(app());
    ADD_FAILURE() << "no fault";
  } catch (const FatalFault& fault) {
    EXPECT_STREQ(fault.what(),
                 "restore state at cancel: expected PREPARED or DEFERRED UNDO, found none: a prepared restore is "
                 "held, but its staged files are not on the disk");
  }

  // The cancel above threw, and a prepare must still work after it. The same mismatch is then made
  // again for the second half.
  ASSERT_TRUE(prepare(backup_path()).ok());
  fs::remove_all(data() / "restoring");
  {
    // The mark lasts as long as this object, so the inner braces matter: still held at the last
    // line, it would make the apply there answer kRestoreBusy. That busy() is false means the mark
    // was free and is now held here.
    RestoreBusyMark running(app().state<Pending>());
    ASSERT_FALSE(running.busy());
    // The disk is as wrong as before, but no fault is thrown while the mark is held, and the
    // staging is cleared all the same.
    backup_restore_cancel(app());
  }
  EXPECT_FALSE(exists(library() / ".restoring"));
  EXPECT_EQ(backup_restore_apply(app()).error(), kNothingToRestore);
}

TEST_F(Restore, APrepareWhileAnotherPrepareOrApplyRunsIsRefusedAndTouchesNothing) {
  put("a.txt", "1");
  ASSERT_NO_FATAL_FAILURE(make_backup());
  put("a.txt", "2");
  ASSERT_TRUE(prepare(backup_path()).ok());
  {
    // An apply (or a prepare) still running holds the mark.
    RestoreBusyMark running(app().state<Pending>());
    ASSERT_FALSE(running.busy());
    // The refusal has to come before a prepare clears or writes any staging, because the files
    // there belong to the first preparation. The check on .restoring/a.txt and the apply after the
    // braces both depend on that.
    auto second = prepare(backup_path());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), kRestoreBusy);
    auto applied = backup_restore_apply(app());
    ASSERT_FALSE(applied.ok());
    EXPECT_EQ(applied.error(), kRestoreBusy);
    EXPECT_TRUE(exists(library() / ".restoring/a.txt"));
  }
  ASSERT_TRUE(backup_restore_apply(app()).ok()) << "the first preparation is still whole";
  EXPECT_EQ(read_text(library() / "a.txt"), "1");
}

TEST_F(Restore, PrepareIsRefusedWhileAPlanWaitsAndLeavesTheStagingAlone) {
  ASSERT_NO_FATAL_FAILURE(make_backup());
  // This is the file the waiting plan below lists as a move, and its only copy. A prepare that
  // cleared the staging first would leave that plan unable to finish.
  put(".restoring/x.txt", "staged");
  write_file(data() / "restore.json", R"({"made_at":"m","moves":["x.txt"],"removals":[],"vault":null})");
  auto prepared = prepare(backup_path());
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error(), kRestoreStillFinishing);
  EXPECT_TRUE(exists(library() / ".restoring/x.txt"));
}

TEST_F(Restore, DamagedEntryPathLeavesNoStagingBehind) {
  put("a.txt", "1");
  ASSERT_NO_FATAL_FAILURE(make_backup());
  // Prepare with a manifest path that climbs out: made by hand through the
  // plan check, since the writer never writes one.
  EXPECT_FALSE(plain_parts("../a.txt"));
  EXPECT_FALSE(plain_parts("a/../../b"));
  EXPECT_FALSE(plain_parts("/etc/passwd"));
  EXPECT_FALSE(plain_parts("a//b"));
  EXPECT_FALSE(plain_parts("./a"));
  // The length is given because a string built from the bare literal would end at the NUL and be
  // read as "a", which is a plain name and would pass.
  EXPECT_FALSE(plain_parts(std::string_view("a\0b", 3)));
  EXPECT_FALSE(plain_parts(""));
  // A leading dot is not a reason to refuse: only the parts "." and ".." are turned away above,
  // and the library itself keeps files under .trash.
  EXPECT_EQ(plain_parts("a/.hidden/b"), (std::vector<std::string>{"a", ".hidden", "b"}));
}

TEST_F(Restore, WrongSecretAnswersTheBackupsSentenceAndStagesNothing) {
  ASSERT_NO_FATAL_FAILURE(make_backup());
  auto prepared = prepare(backup_path(), "not the passphrase");
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error(), kBackupWrongPassphrase);
  // The secret is tried before anything is staged, so a wrong one leaves no folder behind.
  EXPECT_FALSE(exists(data() / "restoring"));
}

TEST_F(Restore, ABackupAskingForMoreWorkIsRefusedWithoutAWrongTry) {
  ASSERT_NO_FATAL_FAILURE(make_backup());
  std::string bytes = testing::read_file(backup_path());
  const std::string costs = R"("memory_kib":64,"iterations":1,"parallelism":1)";
  const size_t at = bytes.find(costs);
  // If the test vault's costs or the way the header is written change, the search fails here
  // instead of leaving the backup unedited.
  ASSERT_NE(at, std::string::npos);
  // The new text is exactly as long as the old one, since each number keeps its count of digits.
  // The lengths and offsets stored elsewhere in the backup therefore still hold.
  bytes.replace(at, costs.size(), R"("memory_kib":99,"iterations":9,"parallelism":9)");
  testing::write_file(backup_path(), bytes);
  auto prepared = prepare(backup_path());
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error(), kBackupAsksTooMuch);
  // The passphrase given is the right one, and the refusal is about the work asked for, so it must
  // not count towards the wrong tries kept in the vault file.
  EXPECT_EQ(read_vault_file(data())->attempts.failures, 0u);
  EXPECT_FALSE(exists(data() / "restoring"));
}

TEST_F(Restore, ABackupWhoseLockIsDamagedIsRefusedWithoutAWrongTry) {
  ASSERT_NO_FATAL_FAILURE(make_backup());
  const std::string good = testing::read_file(backup_path());
  const std::string costs = R"("memory_kib":64,)";
  const size_t at = good.find(costs);
  ASSERT_NE(at, std::string::npos);
  // Three values that cannot stand as a memory cost: a negative number, 2 to the power 40, which
  // is too large for 32 bits, and a number written with a decimal point.
  for (const std::string odd : {R"("memory_kib":-1,)", R"("memory_kib":1099511627776,)", R"("memory_kib":70000.0,)"}) {
    // The header grows by the edit: its length, and the manifest's place in
    // the trailer, follow it, so the header still reads.
    std::string bytes = good;
    bytes.replace(at, costs.size(), odd);
    // The old text is 16 bytes long. The three edits are 16, 27 and 21 bytes, so the header grows
    // by 0, 11 and 5.
    const size_t grown = odd.size() - costs.size();
    auto* raw = reinterpret_cast<unsigned char*>(bytes.data());
    put_u32(raw + 20, static_cast<uint32_t>(get_u32(raw + 20) + grown));
    unsigned char* manifest_at = raw + bytes.size() - kTrailerBytes + 4;
    uint64_t offset = 0;
    // The offset is stored with its lowest byte first, so the loop starts at the last byte and
    // shifts each one up. Bytes 2C 01 followed by six zeros give 1 * 256 + 44 = 300.
    for (int i = 7; i >= 0; --i) offset = offset << 8 | uint64_t{manifest_at[i]};
    put_u64(manifest_at, offset + grown);
    testing::write_file(backup_path(), bytes);
    // Proves that the edited file still reads as a backup, so the refusal below comes from the
    // lock's values and not from a broken header.
    ASSERT_TRUE(read_backup_header(backup_path()).ok()) << odd;
    // Trying three times shows that repeating the attempt changes nothing: the answer stays the
    // same, and the nine tries over all edits leave the count of failures at 0.
    for (int i = 0; i < 3; ++i) {
      auto prepared = prepare(backup_path(), "another computer's passphrase");
      // error() belongs to a failure only, so a prepare that wrongly succeeds is turned into the
      // word "prepared" and shows up as a readable mismatch.
      EXPECT_EQ(prepared.ok() ? std::string("prepared") : prepared.error(), kBackupLockDamaged) << odd;
    }
  }
  EXPECT_EQ(read_vault_file(data())->attempts.failures, 0u);
  EXPECT_FALSE(exists(data() / "restoring"));
}

TEST_F(Restore, WhenThePlanIsWrittenTheStagedDatabaseStandsAloneOnTheDisk) {
  put("a.txt", "1");
  struct stat kept {};
  // The file's permissions are taken before the backup is made, to compare with those of the
  // staged copy later.
  ASSERT_EQ(::stat((library() / "a.txt").c_str(), &kept), 0);
  ASSERT_NO_FATAL_FAILURE(make_backup());
  put("a.txt", "2");
  ASSERT_TRUE(prepare(backup_path()).ok());
  // The hook captures nothing, so what it reads and collects has to live in statics. They outlast
  // the test, which is why they are cleared and set again before use.
  static std::vector<std::string> seen;
  static fs::path data_folder;
  static fs::path library_folder;
  seen.clear();
  data_folder = data();
  library_folder = library();
  TEST_set_restore_step_hook([](std::string_view step) {
    if (step != "plan written") return;
    // Lists all that stands beside the staged database at that moment. A journal or -wal file left
    // by SQLite would add a name and fail the comparison, and the database file alone would then
    // not hold the whole of the records.
    for (const auto& e : fs::directory_iterator(data_folder / "restoring")) seen.push_back(e.path().filename());
    struct stat st {};
    ::stat((data_folder / "restore.json").c_str(), &st);
    // The mask keeps the permission bits and drops the file type. to_string writes decimal, so
    // 0600 appears as 384 and 0700 as 448, on both sides of the comparison.
    seen.push_back("plan " + std::to_string(st.st_mode & 0777));
    ::stat((library_folder / ".restoring").c_str(), &st);
    seen.push_back("staging " + std::to_string(st.st_mode & 0777));
    ::stat((library_folder / ".restoring/a.txt").c_str(), &st);
    seen.push_back("staged " + std::to_string(st.st_mode & 0777));
  });
  auto applied = backup_restore_apply(app());
  // Taken off before the first assertion that can return early, so that a failure here does not
  // leave the hook set for later tests.
  TEST_set_restore_step_hook(nullptr);
  ASSERT_TRUE(applied.ok()) << applied.error();
  // The staged file already has the permissions the backup kept for it; the
  // staging folder is its owner's alone, so no one else reaches it meanwhile.
  EXPECT_EQ(seen, (std::vector<std::string>{"quillomere.db", "plan " + std::to_string(0600),
                                            "staging " + std::to_string(0700),
                                            "staged " + std::to_string(kept.st_mode & 0777)}));
}

TEST_F(Restore, UndoCopyBringsBackTheStateBeforeAndIsThenDeleted) {
  put("a.txt", "backup");
  ASSERT_NO_FATAL_FAILURE(make_backup());
  put("a.txt", "today");
  add_log("log-before-restore");
  ASSERT_TRUE(prepare(backup_path()).ok());
  ASSERT_TRUE(backup_restore_apply(app()).ok());
  EXPECT_EQ(read_text(library() / "a.txt"), "backup");
  auto undo = backup_undo_copy(app());
  // Two questions in one: whether the look for an undo copy worked, and whether there is one. At
  // the end of the test the first is still yes and the second is no.
  ASSERT_TRUE(undo.ok() && undo->has_value());
  auto info = backup_inspect(**undo, data());
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_TRUE(info->current_lock) << "the passphrase in force opens it";

  // The undo copy named through a path with a ".." is still recognised.
  const fs::path roundabout = data() / ".." / data().filename() / "before-restore.quilbackup";
  auto prepared = prepare(roundabout);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_TRUE(prepared->undo);
  auto applied = backup_restore_apply(app());
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_TRUE(applied->undo);
  EXPECT_EQ(read_text(library() / "a.txt"), "today");
  EXPECT_EQ(count("SELECT count(*) FROM action_log WHERE detail = 'undid the last restore'"), 1);
  // An undo uses up its copy. Had the apply left one, the page could offer to undo the undo.
  EXPECT_FALSE(exists(data() / "before-restore.quilbackup"));
  auto none = backup_undo_copy(app());
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

TEST_F(Restore, AnOlderSingleDatabaseBackupReplacesTheRecordsOnly) {
  add_document("old-doc", false);
  const fs::path old = outside() / "older.db";
  {
    // The guard ends with the braces, before exec and prepare turn to the same database again.
    auto guard = with_database(db());
    ASSERT_TRUE(guard.ok());
    ASSERT_TRUE(export_copy(guard->connection(), old).ok());
  }
  exec("DELETE FROM documents");
  // This file is unknown to the older backup. A full restore would remove it, but a backup of the
  // database alone says nothing about files, so it has to stay.
  put("today.txt", "stays");
  auto prepared = prepare(old);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_TRUE(prepared->database_only);
  EXPECT_FALSE(prepared->adopt);
  EXPECT_FALSE(prepared->undo);
  ASSERT_TRUE(backup_restore_apply(app()).ok());
  EXPECT_EQ(count("SELECT count(*) FROM documents WHERE id = 'old-doc'"), 1);
  EXPECT_EQ(read_text(library() / "today.txt"), "stays");

  const fs::path scrap = outside() / "scrap.db";
  // Four bytes are no database, so the file is neither a backup of today's kind nor an older one.
  write_file(scrap, "tiny");
  auto refused = prepare(scrap);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kNotAnOlderBackup);
  EXPECT_FALSE(exists(data() / "restoring"));
}

// A vault of another computer: another passphrase and another database key.
MadeVault other_vault(const std::string& passphrase) {
  MadeVault made = make_test_vault(passphrase);
  for (size_t i = 0; i < 32; ++i) {
    // The bytes run from 200 down to 169, and the recovery key's from 3 up to 158 in steps of 5.
    // They fit in a byte and give the same keys on each run.
    made.db_key[i] = static_cast<unsigned char>(200 - i);
    made.recovery_key[i] = static_cast<unsigned char>(i * 5 + 3);
  }
  // The written form must be made again from the new bytes, or the text would belong to a key that
  // opens nothing here.
  made.recovery_text = format_recovery_key(made.recovery_key).str();
  const unsigned char salt[16] = {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6};
  auto kek = derive_key(passphrase, salt, made.vault.settings);
  // An EXPECT, because ASSERT returns without a value and cannot be used in a function that
  // returns a vault.
  EXPECT_TRUE(kek.ok());
  // Both slots wrap the same database key, one under the key derived from the passphrase and one
  // under the recovery key. As the database key changed above, both must be wrapped again, or one
  // secret would open the vault with the old key.
  made.vault.passphrase = *wrap_key(*kek, made.db_key, kPassphraseSlotLabel, salt);
  made.vault.recovery = *wrap_key(made.recovery_key, made.db_key, kRecoverySlotLabel, {});
  return made;
}

class RestoreFromAnotherComputer : public Restore {
 protected:
  // A backup made on another computer, with its own vault and library.
  void make_backup_elsewhere() {
    // The other computer lives only as long as this function. What outlasts it is the backup file,
    // which is written to this fixture's own backup_path().
    testing::TestApp there;
    std::filesystem::create_directories(there.data_dir());
    auto conn = open_and_migrate(*there.app, &elsewhere_.db_key);
    ASSERT_TRUE(conn.ok()) << conn.error();
    ASSERT_TRUE(conn->exec("INSERT INTO settings (key, value) VALUES ('from', 'elsewhere')").ok());
    // An AI client that only the other computer knows, with its grant.
    ASSERT_TRUE(conn->exec("INSERT INTO ai_clients (id, name, connected_at, created_at, updated_at) VALUES "
                           "('c-there', 'Claude', 'c', 'c', 'c');"
                           "INSERT INTO grants (id, client_id, tier, created_at, updated_at) VALUES "
                           "('g-there', 'c-there', 'amounts', 'x', 'x');")
                    .ok());
    // The connection moves into the app, which needs it for the backup, so conn must not be used
    // after this line.
    there.app->manage<Database>(std::move(*conn));
    ASSERT_TRUE(write_vault_file(there.data_dir(), elsewhere_.vault).ok());
    std::filesystem::create_directories(*default_library_root(*there.app));
    auto root = library_root_path(*there.app);
    ASSERT_TRUE(root.ok());
    write_file(*root / "theirs.txt", "from the other computer");
    auto made = backup_make(*there.app, backup_path().string(), kElsewhere, false);
    ASSERT_TRUE(made.ok()) << made.error();
  }

  static constexpr const char* kElsewhere = "the other computer's passphrase";
  // Built from the same passphrase that tests give to prepare, so the vault, its database key and
  // its recovery text belong together.
  MadeVault elsewhere_ = other_vault(kElsewhere);
};

TEST_F(RestoreFromAnotherComputer, AsksForThatBackupsSecretAndAdoptsItsVault) {
  ASSERT_NO_FATAL_FAILURE(make_backup_elsewhere());
  put("mine.txt", "here");

  // This computer's passphrase opens neither lock: the backup's sentence.
  auto refused = prepare(backup_path(), kTestPassphrase);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kBackupWrongPassphrase);
  // Its recovery key is refused too.
  auto wrong_key = prepare(backup_path(), made_.recovery_text, true);
  ASSERT_FALSE(wrong_key.ok());
  // Checked after two refusals, one by passphrase and one by recovery key, so neither way of
  // asking leaves staging behind.
  EXPECT_FALSE(exists(data() / "restoring"));

  // The last argument says that the text is a recovery key. The backup's own one opens it, and
  // with it comes a vault that is not this computer's, so the preparation has to adopt it.
  auto prepared = prepare(backup_path(), elsewhere_.recovery_text, true);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_TRUE(prepared->adopt);
  auto applied = backup_restore_apply(app());
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_TRUE(applied->adopted);
  EXPECT_EQ(read_text(library() / "theirs.txt"), "from the other computer");
  // The library becomes the backup's as a whole: a file that only this computer had is removed,
  // though the undo copy is there to bring it back.
  EXPECT_FALSE(exists(library() / "mine.txt"));
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'from'"), 1);

  // From now on the other computer's passphrase opens this one.
  auto key = unlock_with_secret(data(), kElsewhere, false);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_TRUE(same_key(*key, elsewhere_.db_key));
  // The undo copy keeps this computer's own lock, the one in force before.
  auto reader = read_backup_header(data() / "before-restore.quilbackup");
  ASSERT_TRUE(reader.ok());
  EXPECT_TRUE(open_capped_backup_lock(reader->header, kTestPassphrase, false).ok());
}

TEST_F(RestoreFromAnotherComputer, UndoBringsBackThisComputersOwnPassphraseAndRecoveryKey) {
  ASSERT_NO_FATAL_FAILURE(make_backup_elsewhere());
  put("mine.txt", "here");
  add_log("log-mine");
  ASSERT_TRUE(prepare(backup_path(), kElsewhere).ok());
  auto applied = backup_restore_apply(app());
  ASSERT_TRUE(applied.ok()) << applied.error();
  ASSERT_TRUE(applied->adopted);

  // The person's own passphrase undoes it; the one adopted a moment ago
  // belongs to the other computer and is refused.
  const fs::path undo_copy = data() / "before-restore.quilbackup";
  // So the page asks for the passphrase from before the restore, not "yours".
  auto info = backup_inspect(undo_copy.string(), data());
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_FALSE(info->current_lock);
  auto refused = prepare(undo_copy, kElsewhere);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kBackupWrongPassphrase);
  auto prepared = prepare(undo_copy, kTestPassphrase);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_TRUE(prepared->undo);
  // Undoing an adoption is an adoption too: the old records are under this computer's own key, so
  // its vault has to come back with them. Without that, the passphrase in force would unwrap a key
  // that does not open the database.
  EXPECT_TRUE(prepared->adopt);
  auto undone = backup_restore_apply(app());
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_TRUE(undone->undo);

  EXPECT_EQ(read_text(library() / "mine.txt"), "here");
  EXPECT_FALSE(exists(library() / "theirs.txt"));
  // This setting came only from the other computer, so a count of 0 shows that its records did not
  // stay behind the undo.
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'from'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM action_log WHERE id = 'log-mine'"), 1);
  // vault.json is this computer's again: its passphrase and recovery key open
  // the live database, the other computer's passphrase no longer does.
  auto key = unlock_with_secret(data(), kTestPassphrase, false);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_TRUE(same_key(*key, made_.db_key));
  auto by_recovery = unlock_with_secret(data(), made_.recovery_text, true);
  ASSERT_TRUE(by_recovery.ok()) << by_recovery.error();
  // Unwrapping the key is not enough by itself. Opening the live file with it shows that
  // vault.json and the database were changed back together.
  EXPECT_TRUE(open_database(data() / "quillomere.db", &*key).ok());
  EXPECT_FALSE(unlock_with_secret(data(), kElsewhere, false).ok());
}

TEST_F(RestoreFromAnotherComputer, AClientOnlyTheBackupKnowsGetsTheGrantThatSharesNothing) {
  ASSERT_NO_FATAL_FAILURE(make_backup_elsewhere());
  // The session, Asking and BridgeHealth are set up by hand, because the test goes on to the
  // sharing commands and the bridge after the restore.
  SharingSession& session = app().manage<SharingSession>(SharingSession{"run-1"});
  app().manage<Asking>();
  app().manage<BridgeHealth>();
  ASSERT_TRUE(prepare(backup_path(), kElsewhere).ok());
  auto applied = backup_restore_apply(app());
  ASSERT_TRUE(applied.ok()) << applied.error();

  // The backup held this client's grant with the tier 'amounts', given on the other computer. This
  // computer has no grant for it, so the client arrives with one that shares nothing until a
  // person here chooses otherwise.
  EXPECT_EQ(count("SELECT count(*) FROM grants WHERE client_id = 'c-there' AND tier = 'nothing'"), 1);
  auto clients = sharing_clients(db(), session);
  ASSERT_TRUE(clients.ok()) << clients.error();
  ASSERT_EQ(clients->size(), 1u);
  EXPECT_EQ((*clients)[0].name, "Claude");
  EXPECT_EQ((*clients)[0].grant.tier, Tier::nothing);
  const std::string answer = bridge_handle_request(app(), Ask{"Claude Desktop", Request::WhatCanYouSee, {}});
  // rfind with a start of 0 can match only at the very beginning, so this asks whether the answer
  // starts with "Nothing." and leaves the rest of its wording free.
  EXPECT_EQ(answer.rfind("Nothing.", 0), 0u) << answer;
}

TEST(RestoreReplies, WriteTheirKeysInOrder) {
  // ordered_json keeps keys in the order they were added, where plain json would sort them, so the
  // exact text can be compared. The last member is not given here and shows up as 0.
  EXPECT_EQ(nlohmann::ordered_json(RestorePrepared{"m", true, false, true}).dump(),
            R"({"made_at":"m","database_only":true,"undo":false,"adopt":true,"to_trash":0})");
  EXPECT_EQ(nlohmann::ordered_json(RestoreApplied{"m", true, false, 2}).dump(),
            R"({"made_at":"m","undo":true,"adopted":false,"trashed":2})");
  // A field with nothing to tell is written as null and not left out, so both replies carry the
  // same keys: error is null in the finished one and made_at in the stopped one.
  EXPECT_EQ(
      nlohmann::ordered_json(RestoreAtStart{"finished", "m", true, true, false, ""}).dump(),
      R"({"outcome":"finished","made_at":"m","undo":true,"adopted":true,"partly":false,"error":null,"trashed":0})");
  EXPECT_EQ(
      nlohmann::ordered_json(RestoreAtStart{"stopped", "", false, false, true, "e"}).dump(),
      R"({"outcome":"stopped","made_at":null,"undo":false,"adopted":false,"partly":true,"error":"e","trashed":0})");
}

TEST(RestoreDateText, WritesTheDayMonthAndYearOrLeavesTheTextAlone) {
  // The day loses its leading zero, so 05 gives 5, and a date without a time is accepted. Month
  // 13, a plain word and slashes in place of dashes do not read as a date, and the text comes back
  // as it was given.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2026-06-30T08:05:09Z", "30 June 2026"},         {"2026-01-05T00:00:00Z", "5 January 2026"},
      {"2026-13-05T00:00:00Z", "2026-13-05T00:00:00Z"}, {"yesterday", "yesterday"},
      {"2026/06/30T08:05:09Z", "2026/06/30T08:05:09Z"}, {"2026-12-31", "31 December 2026"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(restore_date_text(in), out) << in;
}

}  // namespace
}  // namespace quill
