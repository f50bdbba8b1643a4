// Making a backup: the library listing, the command's refusals, what a
// success leaves behind, and what a failure does not.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/writer.h"
#include "backup_fixture.h"
#include "base/clock.h"
#include "base/sync.h"
#include "db/action_log.h"
#include "db/migrations.h"
#include "library/granted_folder.h"
#include "vault/backup_lock.h"
#include "vault/unlock.h"

namespace quill {
namespace {

class BackupMake : public testing::BackupApp {
 protected:
  std::vector<std::string> listing() {
    auto folder = grant_folder("library", library());
    EXPECT_TRUE(folder.ok());
    std::vector<BackupFile> files;
    Status s = list_library_for_backup(*folder, folder->root(), false, files);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back((f.kind == EntryKind::Trash ? "trash:" : "") + f.path);
    return out;
  }

  // Leftovers of any backup or check in the data folder and beside `dest`.
  std::vector<std::string> leftovers(const std::filesystem::path& dest) {
    std::vector<std::string> out;
    for (const auto& n : names_in(data()))
      if (n.rfind("backup-", 0) == 0 || n.rfind("check-", 0) == 0) out.push_back(n);
    for (const auto& n : names_in(dest.parent_path()))
      if (n.size() > 5 && n.substr(n.size() - 5) == ".part") out.push_back(n);
    return out;
  }

  int64_t backup_rows() {
    auto guard = with_database(db());
    return *guard->connection().query_int64("SELECT count(*) FROM action_log WHERE action = 'backup'");
  }
};

TEST_F(BackupMake, ListsDepthFirstInByteOrder) {
  put("B.txt", "1");
  put("a/x.txt", "2");
  put("a.txt", "3");
  put("c.txt", "4");
  std::filesystem::create_directories(library() / "empty");
  EXPECT_EQ(listing(), (std::vector<std::string>{"B.txt", "a/x.txt", "a.txt", "c.txt"}));
}

TEST_F(BackupMake, SkipsDotNamesLinksAndSpecialFilesButWalksTheRootTrash) {
  put("keep.txt", "k");
  put(".hidden", "h");
  put(".restoring/staged.txt", "s");
  put("sub/.trash/not-trash.txt", "n");
  put("sub/.dot", "d");
  put(".trash/gone.txt", "g");
  put(".trash/.dotted", "d");
  put(".trash/deep/er.txt", "e");
  std::filesystem::create_symlink(library() / "keep.txt", library() / "link.txt");
  std::filesystem::create_directory_symlink(library() / "sub", library() / "linkdir");
  ASSERT_EQ(::mkfifo((library() / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(listing(), (std::vector<std::string>{"trash:.trash/.dotted", "trash:.trash/deep/er.txt",
                                                 "trash:.trash/gone.txt", "keep.txt"}));
}

TEST_F(BackupMake, RootTrashThatIsALinkOrAFileIsSkipped) {
  put("elsewhere/t.txt", "t");
  std::filesystem::create_directory_symlink(library() / "elsewhere", library() / ".trash");
  EXPECT_EQ(listing(), (std::vector<std::string>{"elsewhere/t.txt"}));
  std::filesystem::remove(library() / ".trash");
  put(".trash", "a file");
  EXPECT_EQ(listing(), (std::vector<std::string>{"elsewhere/t.txt"}));
}

TEST_F(BackupMake, ASuccessLeavesOneProvenFileAndOneLogRow) {
  put("statements/march.pdf", std::string(3000, 'm'));
  put(".trash/old.pdf", "old");
  add_document("d1", false);
  add_document("d2", false);
  add_document("d3", true);
  const auto dest = outside() / "mine.quilbackup";
  auto report = make(dest);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->documents, 2);
  EXPECT_EQ(report->files, 1u);
  EXPECT_EQ(report->in_trash, 1u);
  EXPECT_TRUE(report->missing.empty());
  EXPECT_EQ(report->schema_version, kSchemaVersion);
  EXPECT_EQ(report->app_version, "0.6.0");
  EXPECT_EQ(report->bytes, std::filesystem::file_size(dest));
  EXPECT_TRUE(leftovers(dest).empty());
  EXPECT_EQ(backup_rows(), 1);
  {
    auto guard = with_database(db());
    EXPECT_EQ(*guard->connection().query_text("SELECT detail FROM action_log WHERE action = 'backup'"),
              "Saved a backup to " + dest.string());
  }
  EXPECT_TRUE(t_.platform->events().empty()) << "a backup sends no change event";
}

TEST_F(BackupMake, Refusals) {
  // The clock stands still, so the wait after a wrong try is still running at the next.
  TEST_ScopedClock clock([] { return uint64_t{1'782'806'709}; });
  const auto dest = outside() / "r.quilbackup";
  auto recovery = backup_make(app(), dest.string(), "!!!!", true);
  EXPECT_EQ(recovery.error(), "that recovery key has a character that is not part of one");
  auto wrong = backup_make(app(), dest.string(), "not the passphrase", false);
  EXPECT_EQ(wrong.error(), kWrongPassphrase);
  EXPECT_EQ(read_vault_file(data())->attempts.failures, 1u);
  EXPECT_EQ(make(dest).error(), "Too many wrong tries. Wait 1 second and try again.");
  ASSERT_TRUE(write_vault_file(data(), made_.vault).ok());  // the wait is over

  EXPECT_EQ(make(library() / "inside.quilbackup").error(), kBackupInsideLibrary);
  std::filesystem::create_directories(library() / "deeper");
  EXPECT_EQ(make(library() / "deeper" / ".." / "deeper" / "x.quilbackup").error(), kBackupInsideLibrary);
  // A sibling whose name begins with the library's name is outside it.
  const auto sibling = library().string() + "2";
  std::filesystem::create_directories(sibling);
  EXPECT_TRUE(make(std::filesystem::path(sibling) / "ok.quilbackup").ok());
  // The same folder reached through a link.
  std::filesystem::create_directory_symlink(library(), outside() / "lib-link");
  EXPECT_EQ(make(outside() / "lib-link" / "x.quilbackup").error(), kBackupInsideLibrary);

  EXPECT_EQ(make("").error(), "give the backup a destination");
  auto nowhere = make(outside() / "no" / "such" / "x.quilbackup");
  EXPECT_EQ(nowhere.error(), "That folder is not there any more. Choose another folder for the backup.");
  EXPECT_TRUE(leftovers(outside() / "x").empty());
}

TEST_F(BackupMake, NeedsAVaultAndAnOpenDatabase) {
  std::filesystem::remove(data() / "vault.json");
  EXPECT_EQ(make(outside() / "a.quilbackup").error(), kBackupNeedsPassphrase);
  ASSERT_TRUE(write_vault_file(data(), made_.vault).ok());
  made_.vault.attempts = {3, 0};
  ASSERT_TRUE(write_vault_file(data(), made_.vault).ok());
  ASSERT_TRUE(set_connection(db(), std::nullopt).ok());
  EXPECT_EQ(make(outside() / "a.quilbackup").error(), kLockedSentence);
  EXPECT_EQ(read_vault_file(data())->attempts.failures, 0u) << "the right secret cleared the count";
  EXPECT_TRUE(leftovers(outside() / "a.quilbackup").empty());
}

// A file system that cannot sync a folder at all (EINVAL) takes a whole
// backup; one whose folder sync fails for a real reason keeps the earlier one.
TEST_F(BackupMake, AFolderSyncTheFileSystemCannotDoStillFinishesTheBackup) {
  struct Case {
    int err;
    bool finishes;
  };
  put("kept.pdf", "k");
  for (const Case c : {Case{EINVAL, true}, Case{EIO, false}}) {
    SCOPED_TRACE(std::strerror(c.err));
    const auto dest = outside() / "synced.quilbackup";
    testing::write_file(dest, "the earlier backup");
    static int g_err = 0;
    g_err = c.err;
    TEST_set_folder_fsync([](int) {
      errno = g_err;
      return -1;
    });
    auto r = make(dest);
    TEST_set_folder_fsync(nullptr);
    EXPECT_EQ(r.ok(), c.finishes) << (r.ok() ? "" : r.error());
    EXPECT_EQ(testing::read_file(dest) == "the earlier backup", !c.finishes);
    if (c.finishes) EXPECT_FALSE(manifest_of(dest).entries.empty());
    EXPECT_TRUE(leftovers(dest).empty());
  }
}

TEST_F(BackupMake, ReplacesAnEarlierBackupOnlyOnSuccess) {
  const auto dest = outside() / "same.quilbackup";
  testing::write_file(dest, "the earlier backup");
  EXPECT_EQ(make(library() / "x.quilbackup").error(), kBackupInsideLibrary);
  EXPECT_EQ(testing::read_file(dest), "the earlier backup");
  ASSERT_TRUE(make(dest).ok());
  EXPECT_NE(testing::read_file(dest), "the earlier backup");
  EXPECT_TRUE(leftovers(dest).empty());
}

// The file system takes names of up to 255 bytes; the working name beside the
// destination does not grow with it.
TEST_F(BackupMake, TakesAnyNameTheFileSystemTakes) {
  put("a.txt", "a");
  for (size_t length : {213u, 214u, 254u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 11, 'n') + ".quilbackup";
    ASSERT_EQ(name.size(), length);
    auto made = make(outside() / name);
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_TRUE(std::filesystem::is_regular_file(outside() / name));
    EXPECT_EQ(leftovers(outside() / name), std::vector<std::string>{});
  }
}

TEST_F(BackupMake, WhatStandsAtTheDestinationsNameWithPartAddedIsThePersonsAndStays) {
  // Beside each destination, something of the person's under the name with
  // ".part" added: a file, a link to a file elsewhere, a folder. The last
  // destination is itself a folder, so that backup fails at its very end.
  const auto target = outside() / "elsewhere.txt";
  testing::write_file(target, "a file the link leads to");
  testing::write_file(outside() / "plan.part", "my plan");
  std::filesystem::create_symlink(target, outside() / "link.quilbackup.part");
  testing::write_file(outside() / "folder.quilbackup.part" / "inside.txt", "in my folder");
  std::filesystem::create_directories(outside() / "taken.quilbackup");
  testing::write_file(outside() / "taken.quilbackup.part", "mine too");
  struct Case {
    const char* destination;
    const char* answer;
  };
  for (const Case& c :
       {Case{"plan", "ok"}, Case{"link.quilbackup", "ok"}, Case{"folder.quilbackup", "ok"},
        Case{"taken.quilbackup", "A folder already has that name. Choose another name for the backup."}}) {
    auto r = make(outside() / c.destination);
    EXPECT_EQ(r.ok() ? std::string("ok") : r.error(), c.answer) << c.destination;
  }
  // Nothing else: no working file of any of the four is left either.
  EXPECT_EQ(names_in(outside()),
            (std::vector<std::string>{"elsewhere.txt", "folder.quilbackup", "folder.quilbackup.part", "link.quilbackup",
                                      "link.quilbackup.part", "plan", "plan.part", "taken.quilbackup",
                                      "taken.quilbackup.part"}));
  EXPECT_EQ(testing::read_file(outside() / "plan.part"), "my plan");
  EXPECT_TRUE(std::filesystem::is_symlink(outside() / "link.quilbackup.part"));
  EXPECT_EQ(testing::read_file(target), "a file the link leads to");
  EXPECT_EQ(testing::read_file(outside() / "folder.quilbackup.part" / "inside.txt"), "in my folder");
  EXPECT_EQ(testing::read_file(outside() / "taken.quilbackup.part"), "mine too");
  EXPECT_EQ(backup_rows(), 3);
}

TEST_F(BackupMake, AFileGoneBeforeItsTurnIsListedMissing) {
  put("stays.txt", "s");
  auto folder = grant_folder("library", library());
  ASSERT_TRUE(folder.ok());
  auto guard = with_database(db());
  ASSERT_TRUE(guard.ok());
  auto source = copy_database_for_backup(guard->connection(), data(), *folder, nullptr);
  ASSERT_TRUE(source.ok()) << source.error();
  source->files().push_back(
      BackupFile{std::nullopt, "vanished.txt", library() / "vanished.txt", EntryKind::File, std::nullopt});
  const auto copy = source->database_copy();
  const auto dest = outside() / "m.quilbackup";
  auto lock = vault_for_backup(data());
  auto report = write_backup(std::move(*source), *lock, made_.db_key, dest, std::nullopt, data());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->missing, (std::vector<std::string>{"vanished.txt"}));
  EXPECT_EQ(report->files, 1u);
  EXPECT_FALSE(report->device);
  EXPECT_FALSE(std::filesystem::exists(copy));
  const Manifest m = manifest_of(dest);
  ASSERT_EQ(m.entries.size(), 3u);
  EXPECT_FALSE(m.entries[2].piece);
  EXPECT_FALSE(m.entries[2].sha256);
  EXPECT_EQ(m.entries[2].size, 0u);
}

TEST_F(BackupMake, AFileWhoseNameIsNotUtf8IsLeftOutAndNamedNotTheWholeBackup) {
  // Latin-1 names, as an old archive or another system leaves them.
  put("caf\xE9.pdf", "one");
  put("ok.pdf", "two");
  put("old\xFF/inside.txt", "three");
  add_document("d1", false);
  const auto dest = outside() / "odd.quilbackup";
  auto report = make(dest);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->files, 1u);
  EXPECT_EQ(report->left_out, (std::vector<std::string>{"caf\\xE9.pdf", "old\\xFF/inside.txt"}));
  EXPECT_EQ(backup_rows(), 1);
  // The command's reply names them with the odd bytes escaped.
  const std::string reply = nlohmann::ordered_json(*report).dump();
  EXPECT_NE(reply.find(R"("left_out":["caf\\xE9.pdf","old\\xFF/inside.txt"])"), std::string::npos) << reply;
  const Manifest m = manifest_of(dest);
  ASSERT_EQ(m.entries.size(), 2u);
  EXPECT_EQ(m.entries[1].path, "ok.pdf");

  // The backup checks whole; a check has nothing left out to tell.
  auto checked = backup_check(app(), dest.string(), testing::kTestPassphrase, false);
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_EQ(checked->files, 1u);
  EXPECT_TRUE(checked->left_out.empty());

  // The undo copy a restore writes goes through the same writer.
  auto folder = grant_folder("library", library());
  std::optional<BackupSource> source;
  {
    auto guard = with_database(db());
    auto copied = copy_database_for_backup(guard->connection(), data(), *folder, &made_.db_key);
    ASSERT_TRUE(copied.ok()) << copied.error();
    source.emplace(std::move(*copied));
  }
  auto undo = write_backup(std::move(*source), *vault_for_backup(data()), made_.db_key,
                           data() / "before-restore.quilbackup", device_name(), data());
  ASSERT_TRUE(undo.ok()) << undo.error();
  EXPECT_EQ(undo->left_out.size(), 2u);
}

TEST_F(BackupMake, AFileThatCannotBeOpenedFailsTheBackupWithItsPath) {
  // Listed as a file, then replaced by a link before its turn: the link is not
  // followed, and the open's refusal names the file.
  put("statement.pdf", "pdf");
  auto folder = grant_folder("library", library());
  auto guard = with_database(db());
  auto source = copy_database_for_backup(guard->connection(), data(), *folder, nullptr);
  ASSERT_TRUE(source.ok());
  std::filesystem::remove(library() / "statement.pdf");
  put("elsewhere.pdf", "other");
  std::filesystem::create_symlink(library() / "elsewhere.pdf", library() / "statement.pdf");
  const auto dest = outside() / "u.quilbackup";
  auto r = write_backup(std::move(*source), *vault_for_backup(data()), made_.db_key, dest, std::nullopt, data());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "could not read statement.pdf for the backup: Too many levels of symbolic links");
  EXPECT_FALSE(std::filesystem::exists(dest));
  EXPECT_TRUE(leftovers(dest).empty());
}

// A file or a folder of the library that Quillomere may not read is named in
// a sentence that says what to do, never the system's bare text.
TEST_F(BackupMake, WhatCannotBeReadIsSaidInWordsThatSayWhatToDo) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads anything";
  namespace fs = std::filesystem;
  struct Case {
    const char* path;
    fs::path locked;
    std::string sentence;
  };
  put("private/kept.txt", "k");
  put("secret.pdf", "s");
  const std::vector<Case> cases = {
      {"secret.pdf", library() / "secret.pdf",
       "Quillomere is not allowed to read secret.pdf in your library, so nothing was backed up. Let Quillomere read "
       "it, or move it out of your library, then back up again."},
      {"private", library() / "private",
       "Quillomere is not allowed to open the folder " + (library() / "private").string() +
           ", so nothing was done. Let Quillomere read it, or move it out of your library, then try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fs::permissions(c.locked, fs::perms::none);
    const auto dest = outside() / "locked.quilbackup";
    auto r = make(dest);
    fs::permissions(c.locked, fs::perms::owner_all);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.sentence);
    EXPECT_EQ(r.error().find("Permission denied"), std::string::npos);
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_TRUE(leftovers(dest).empty());
  }
}

TEST_F(BackupMake, AWriteThatCannotCompleteLeavesNothingBehind) {
  // The file-size limit makes the real write fail part way (EFBIG), the way a
  // full disk would; the database copy, smaller than the limit, still gets made.
  put("big.bin", std::string(3 * kPieceBytes, 'z'));
  const auto dest = outside() / "full.quilbackup";
  testing::write_file(dest, "the earlier backup");
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 2 * kPieceBytes;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = make(dest);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previous);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "The backup is larger than the drive it is going to can take in one file. Choose another place for it.");
  EXPECT_EQ(testing::read_file(dest), "the earlier backup");
  EXPECT_TRUE(leftovers(dest).empty());
  EXPECT_EQ(backup_rows(), 0);
}

TEST_F(BackupMake, ACopyUnderAnotherKeyKeepsTheVersion) {
  auto folder = grant_folder("library", library());
  auto guard = with_database(db());
  const DatabaseKey other = testing::make_test_vault("another passphrase").recovery_key;
  auto source = copy_database_for_backup(guard->connection(), data(), *folder, &other);
  ASSERT_TRUE(source.ok()) << source.error();
  auto conn = open_database(source->database_copy(), &other);
  ASSERT_TRUE(conn.ok()) << conn.error();
  EXPECT_EQ(*read_user_version(*conn), kSchemaVersion);
  EXPECT_FALSE(open_database(source->database_copy(), &made_.db_key).ok());
}

TEST(BackupDevice, ComputerNameThenHostName) {
  const char* saved_computer = std::getenv("COMPUTERNAME");
  const char* saved_host = std::getenv("HOSTNAME");
  const std::string keep_computer = saved_computer ? saved_computer : "";
  const std::string keep_host = saved_host ? saved_host : "";
  ::setenv("COMPUTERNAME", "", 1);
  ::setenv("HOSTNAME", "box", 1);
  EXPECT_FALSE(device_name());
  ::setenv("COMPUTERNAME", "desk", 1);
  EXPECT_EQ(device_name(), "desk");
  ::unsetenv("COMPUTERNAME");
  EXPECT_EQ(device_name(), "box");
  ::unsetenv("HOSTNAME");
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(device_name().value_or(""), std::string(host));
  if (saved_computer) ::setenv("COMPUTERNAME", keep_computer.c_str(), 1);
  if (saved_host) ::setenv("HOSTNAME", keep_host.c_str(), 1);
}

}  // namespace
}  // namespace quill
