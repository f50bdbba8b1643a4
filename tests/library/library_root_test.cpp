#include "library/library_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "app/dispatcher.h"
#include "db/action_log.h"
#include "db/open.h"
#include "library/listing.h"
#include "library_fixture.h"
#include "vault/vault_test_util.h"

namespace quill::testing {
namespace {

class LibraryFreshAppTest : public ::testing::Test {
 protected:
  LibraryFreshAppTest() {
    t.app->manage<Database>();
    t.app->manage<LibraryWatcher>();
  }
  App& app() { return *t.app; }
  TestApp t;
};

// Before the person has chosen a folder nothing makes one: every call the
// page and the start make to find the library looks and leaves no folder
// behind that a later question could offer as if it held the library. The
// lists are empty, what needs a folder says it has none, and the first run's
// own choice makes it.
TEST_F(LibraryFreshAppTest, NothingMakesTheLibraryFolderBeforeItIsChosen) {
  const fs::path expected = t.dir.path() / "home" / "Documents" / "Quillomere";
  auto first = library_first_run(app(), app().state<Database>());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_FALSE(first->chosen);
  EXPECT_EQ(first->proposed, expected.string());
  EXPECT_FALSE(first->cloud_provider.has_value());

  CommandTable table = build_command_table();
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* answer;  // the reply's text, or the sentence it was refused with
  } cases[] = {
      {"library_first_run", nlohmann::json::object(), nullptr},
      {"library_root", nlohmann::json::object(), kNoLibrarySentence},
      {"library_list_files", nlohmann::json::object(), "[]"},
      {"library_trash_list", nlohmann::json::object(), "[]"},
      {"library_new_note", {{"title", "A note"}}, kNoLibrarySentence},
      {"library_check_root", {{"path", expected.string()}}, "{\"holds_none\":false}"},
  };
  for (const Case& c : cases) {
    std::vector<Answer> answers;
    ASSERT_TRUE(dispatch_command(app(), table, c.command, c.args, [&](Answer a) { answers.push_back(std::move(a)); }))
        << c.command;
    ASSERT_EQ(answers.size(), 1u) << c.command;
    if (c.answer != nullptr)
      EXPECT_NE(answers[0].text.find(c.answer), std::string::npos) << c.command << ": " << answers[0].text;
    EXPECT_FALSE(fs::exists(expected)) << c.command << " made the folder";
  }
  auto folder = library_folder(app());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), kNoLibrarySentence);
  EXPECT_FALSE(fs::exists(expected));

  auto chosen = library_choose_root(app(), app().state<Database>(), expected.string());
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  EXPECT_TRUE(fs::is_directory(expected));
  auto root = library_root(app());
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(root->path, expected.string());
}

// A default folder made by an earlier version, with no config.json, is still
// the library it always was: found, never made.
TEST_F(LibraryFreshAppTest, ADefaultFolderAlreadyThereIsUsed) {
  const fs::path made = t.dir.path() / "home" / "Documents" / "Quillomere";
  fs::create_directories(made);
  write_file(made / "a.pdf", "a");
  auto root = library_root(app());
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(root->path, made.string());
  auto files = library_list_files(app(), app().state<Database>());
  ASSERT_TRUE(files.ok()) << files.error();
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].path, "a.pdf");
}

TEST_F(LibraryFreshAppTest, ConfigFileForms) {
  auto path = library_config_path(app());
  ASSERT_TRUE(path.ok());
  struct Case {
    std::string text;
    std::string expected;  // "" = no root, "!" prefix = an error containing the rest
  } cases[] = {
      {R"({"root": null})", ""},
      {R"({"other": 1})", ""},
      {R"({"root": "/srv/lib", "other": true})", "/srv/lib"},
      {R"({"root": "/a", "root": "/b"})", "!duplicate field `root`"},
      {R"({"root": 3})", "!invalid type"},
      {"not json", "!parse error"},
  };
  for (const Case& c : cases) {
    write_file(*path, c.text);
    auto r = read_config(app());
    if (c.expected.starts_with("!")) {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_NE(r.error().find(c.expected.substr(1)), std::string::npos) << r.error();
    } else {
      ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
      EXPECT_EQ(r->value_or(fs::path()).string(), c.expected) << c.text;
    }
  }
  // A broken config fails every library operation until it is removed.
  write_file(*path, "{");
  EXPECT_FALSE(library_root(app()).ok());
  EXPECT_FALSE(library_folder(app()).ok());
  fs::remove(*path);
  auto unchosen = library_root(app());
  ASSERT_FALSE(unchosen.ok());
  EXPECT_EQ(unchosen.error(), kNoLibrarySentence);
  fs::create_directories(*default_library_root(app()));
  EXPECT_TRUE(library_root(app()).ok());
}

// The start asks library_first_run first: a config.json it cannot read is
// named with its folder and the reader's own text, with what mending or
// removing it does; once removed, the first run proposes a folder again.
TEST_F(LibraryFreshAppTest, FirstRunNamesAnUnreadableConfigAndTheWayOn) {
  auto path = library_config_path(app());
  ASSERT_TRUE(path.ok());
  struct Case {
    const char* text;  // nullptr: a folder stands where the file should be
    const char* reason;
  } cases[] = {
      {"{ this is not what was written", "[json.exception.parse_error.101] parse error at line 1, column 4"},
      {R"({"root": "/a", "root": "/b"})", "duplicate field `root`"},
      {R"({"root": 3})", "invalid type"},
      {nullptr, "Is a directory"},
  };
  for (const Case& c : cases) {
    if (c.text == nullptr) {
      fs::create_directory(*path);
    } else {
      write_file(*path, c.text);
    }
    auto first = library_first_run(app(), app().state<Database>());
    ASSERT_FALSE(first.ok()) << (c.text ? c.text : "a folder");
    const std::string& sentence = first.error();
    EXPECT_TRUE(sentence.starts_with("Quillomere cannot read config.json in " + path->parent_path().string() +
                                     ", the file that says where your library folder is: "))
        << sentence;
    EXPECT_NE(sentence.find(c.reason), std::string::npos) << sentence;
    EXPECT_TRUE(sentence.ends_with(
        ". Mend that file, or remove it and try again: Quillomere will then ask for your library folder again. "
        "Your records, your library and the lock on your records stay as they are."))
        << sentence;
    // Every other operation keeps the reader's text alone.
    auto root = library_root(app());
    ASSERT_FALSE(root.ok());
    EXPECT_NE(root.error().find(c.reason), std::string::npos) << root.error();
    fs::remove(*path);
    auto again = library_first_run(app(), app().state<Database>());
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_FALSE(again->chosen);
  }
}

TEST_F(LibraryFreshAppTest, ConfigIsWrittenPrettyWithoutTemporaryLeftovers) {
  ASSERT_TRUE(write_config(app(), fs::path("/srv/my \"lib\"")).ok());
  auto path = library_config_path(app());
  EXPECT_EQ(read_file(*path), "{\n  \"root\": \"/srv/my \\\"lib\\\"\"\n}");
  int entries = 0;
  for (auto& e : fs::directory_iterator(path->parent_path())) entries += e.path().filename() != "config.json";
  EXPECT_EQ(entries, 0);
}

TEST(LibraryCloudProvider, RecognisesFoldersAndVariables) {
  ::setenv("OneDrive", "/home/me/OneDrive", 1);
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/home/me/OneDrive/Documents/Quillomere", "OneDrive"},
      {"/home/me/OneDrive/Dropbox/Lib", "OneDrive"},
      {"/home/me/OneDrive2/Lib", nullptr},
      {"/data/Dropbox (Personal)/Library", "Dropbox"},
      {"/data/MyGoogleDrive", "Google Drive"},
      {"/data/Google Drive/x", "Google Drive"},
      {"/data/iCloudDrive", "iCloud Drive"},
      {"/data/Nextcloud/Lib", "Nextcloud"},
      {"/data/pCloud Drive", "pCloud"},
      {"/data/Library", nullptr},
  };
  for (const Case& c : cases) {
    auto got = cloud_provider_of(c.path);
    if (c.expected == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.path;
    } else {
      EXPECT_EQ(got.value_or("(none)"), c.expected) << c.path;
    }
  }
  ::unsetenv("OneDrive");
}

TEST_F(LibraryTest, ChoosingAFolderAdoptsItLogsAndAnnounces) {
  const fs::path chosen = t.dir.path() / "new" / "place";
  auto r = library_choose_root(app(), db(), chosen.string());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, chosen.string());
  EXPECT_EQ(read_config(app())->value(), chosen);
  auto rows = log_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].action, "write");
  EXPECT_FALSE(rows[0].target.has_value());
  EXPECT_EQ(rows[0].detail, "chose the library folder: " + chosen.string());
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(changes()[0], nlohmann::json({"files", "documents"}));
}

TEST_F(LockedLibraryTest, ChoosingWhileLockedStillSucceeds) {
  auto r = library_choose_root(app(), db(), (t.dir.path() / "other").string());
  ASSERT_TRUE(r.ok()) << r.error();
}

TEST_F(LibraryTest, ChoosingARefusedFolderLeavesItBehindEmpty) {
  const char* saved = std::getenv("HOME");
  const std::string old = saved ? saved : "";
  ::setenv("HOME", (t.dir.path() / "h").c_str(), 1);
  auto r = library_choose_root(app(), db(), (t.dir.path() / "h").string());
  if (saved)
    ::setenv("HOME", old.c_str(), 1);
  else
    ::unsetenv("HOME");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), (t.dir.path() / "h").string() + " cannot be granted — pick a specific folder instead");
  EXPECT_TRUE(fs::is_directory(t.dir.path() / "h"));
  EXPECT_EQ(read_config(app())->value(), lib);
}

TEST_F(LibraryTest, MovingCopiesEverythingThenRemovesTheOldRoot) {
  put("a.pdf", "a");
  put("sub/b.pdf", "b");
  put(".trash/1__c.pdf", "c");
  const fs::path target = t.dir.path() / "moved";
  auto r = library_set_root(app(), target.string());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, target.string());
  EXPECT_EQ(read_file(target / "a.pdf"), "a");
  EXPECT_EQ(read_file(target / "sub" / "b.pdf"), "b");
  EXPECT_EQ(read_file(target / ".trash" / "1__c.pdf"), "c");
  EXPECT_FALSE(fs::exists(lib));
  EXPECT_EQ(read_config(app())->value(), target);
  EXPECT_TRUE(log_rows().empty());
  EXPECT_EQ(changes().back(), nlohmann::json({"files", "documents"}));
}

// The move copies a link as the link (never what it leads to, inside the
// library or out of it) and each file with the permissions it had.
TEST_F(LibraryTest, MovingKeepsLinksAsLinksAndFilesWithTheirPermissions) {
  put("private.pdf", "p");
  ASSERT_EQ(::chmod((lib / "private.pdf").c_str(), 0640), 0);
  put("sub/b.pdf", "b");
  const fs::path outside = t.dir.path() / "outside";
  write_file(outside / "secret.pdf", "s");
  fs::create_directory_symlink(outside, lib / "out-link");
  fs::create_symlink("sub/b.pdf", lib / "b-link.pdf");
  const fs::path target = t.dir.path() / "moved";
  auto r = library_set_root(app(), target.string());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(fs::status(target / "private.pdf").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(fs::is_symlink(target / "out-link"));
  EXPECT_EQ(fs::read_symlink(target / "out-link"), outside);
  ASSERT_TRUE(fs::is_symlink(target / "b-link.pdf"));
  EXPECT_EQ(fs::read_symlink(target / "b-link.pdf"), "sub/b.pdf");
  EXPECT_EQ(read_file(target / "b-link.pdf"), "b");
  EXPECT_EQ(read_file(outside / "secret.pdf"), "s");
}

TEST_F(LibraryTest, MovingRefusesFoldersThatAreNotEmptyOrInsideTheLibrary) {
  put("a.pdf", "a");
  write_file(t.dir.path() / "busy" / ".hidden", "x");
  auto busy = library_set_root(app(), (t.dir.path() / "busy").string());
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), kNotEmptySentence);

  auto inside = library_set_root(app(), (lib / "deeper").string());
  ASSERT_FALSE(inside.ok());
  EXPECT_EQ(inside.error(), "That folder is inside the library — choose a folder outside it.");
  EXPECT_EQ(read("a.pdf"), "a");
  EXPECT_EQ(read_config(app())->value(), lib);
}

TEST_F(LibraryTest, MovingIntoTheCurrentRootDoesNothing) {
  put("a.pdf", "a");
  auto r = library_set_root(app(), (t.dir.path() / "lib" / ".").string());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, lib.string());
  EXPECT_EQ(read("a.pdf"), "a");
  EXPECT_TRUE(changes().empty());
}

TEST_F(LibraryTest, RootCommandsThroughTheTable) {
  CommandTable table = build_command_table();
  std::vector<Answer> answers;
  ASSERT_TRUE(dispatch_command(app(), table, "library_root", nlohmann::json::object(),
                               [&](Answer a) { answers.push_back(std::move(a)); }));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].text, "{\"path\":\"" + lib.string() + "\",\"cloud_provider\":null}");
  ASSERT_TRUE(dispatch_command(app(), table, "library_first_run", nlohmann::json::object(),
                               [&](Answer a) { answers.push_back(std::move(a)); }));
  EXPECT_EQ(answers[1].text,
            "{\"chosen\":true,\"proposed\":\"" + lib.string() +
                "\",\"cloud_provider\":null,\"missing\":false,\"records\":false,\"holds_none\":false}");
}

// A chosen library folder that went away is reported, never made again empty:
// every operation names it, and the start offers to take the folder where the
// library is now as it stands, or to start an empty one where it was.
TEST_F(LibraryTest, AMissingLibraryFolderIsReportedAndNotMadeAgain) {
  put("statements/a.pdf", "a");
  put(".trash/1__c.pdf", "c");
  const fs::path now = t.dir.path() / "moved by hand";
  fs::rename(lib, now);

  auto first = library_first_run(app(), db());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->chosen);
  EXPECT_TRUE(first->missing);
  EXPECT_EQ(first->proposed, lib.string());
  const std::string sentence = "Quillomere cannot find your library folder at " + lib.string() + ".";
  auto root = library_root(app());
  auto root_path = library_root_path(app());
  auto folder = library_folder(app());
  ASSERT_FALSE(root.ok());
  ASSERT_FALSE(root_path.ok());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(root.error(), sentence);
  EXPECT_EQ(root_path.error(), sentence);
  EXPECT_EQ(folder.error(), sentence);
  EXPECT_FALSE(fs::exists(lib));

  // Choosing where it is now takes that folder whole; nothing is copied or moved.
  auto chosen = library_choose_root(app(), db(), now.string());
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  EXPECT_EQ(read_file(now / "statements" / "a.pdf"), "a");
  EXPECT_EQ(read_file(now / ".trash" / "1__c.pdf"), "c");
  EXPECT_FALSE(fs::exists(lib));
  auto after = library_first_run(app(), db());
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE(after->missing);
  EXPECT_EQ(after->proposed, now.string());
  EXPECT_EQ(library_root(app())->path, now.string());
}

TEST_F(LibraryTest, StartingAnEmptyLibraryWhereTheMissingOneWas) {
  put("a.pdf", "a");
  fs::remove_all(lib);
  ASSERT_TRUE(library_first_run(app(), db())->missing);
  auto again = library_choose_root(app(), db(), lib.string());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(fs::is_directory(lib));
  EXPECT_TRUE(fs::is_empty(lib));
  EXPECT_FALSE(library_first_run(app(), db())->missing);
  EXPECT_TRUE(library_root(app()).ok());
}

// Without config.json the start tells a computer that already holds records
// (a vault, or documents in the open database) from a fresh one, so it asks
// where their library is instead of starting over.
TEST_F(LibraryFreshAppTest, FirstRunWithoutConfigTellsWhetherRecordsExist) {
  auto fresh = library_first_run(app(), app().state<Database>());
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_FALSE(fresh->records);
  EXPECT_FALSE(fresh->missing);

  // A plain database: no records until something was done in it.
  testing::TestApp plain;
  fs::create_directories(plain.data_dir());
  auto conn = open_and_migrate(*plain.app, nullptr);
  ASSERT_TRUE(conn.ok()) << conn.error();
  plain.app->manage<Database>(std::move(*conn));
  EXPECT_FALSE(library_first_run(*plain.app, plain.app->state<Database>())->records);
  {
    auto guard = with_database(plain.app->state<Database>());
    ASSERT_TRUE(guard.ok());
    ASSERT_TRUE(guard->connection()
                    .exec("INSERT INTO documents (id, path, doc_type, created_at, updated_at) "
                          "VALUES ('d', 'a.pdf', 'bank_statement', 'x', 'x')")
                    .ok());
  }
  auto with_documents = library_first_run(*plain.app, plain.app->state<Database>());
  ASSERT_TRUE(with_documents.ok()) << with_documents.error();
  EXPECT_FALSE(with_documents->chosen);
  EXPECT_TRUE(with_documents->records);

  // Only a reminder made, its row in the action log: records all the same.
  testing::TestApp reminded;
  fs::create_directories(reminded.data_dir());
  auto used = open_and_migrate(*reminded.app, nullptr);
  ASSERT_TRUE(used.ok()) << used.error();
  log_action(*used, ActionKind::Write, std::nullopt, "made a reminder");
  reminded.app->manage<Database>(std::move(*used));
  EXPECT_TRUE(library_first_run(*reminded.app, reminded.app->state<Database>())->records);

  // Records locked under a passphrase: the database is closed, the vault says so.
  testing::TestApp locked;
  MadeVault made = make_test_vault();
  fs::create_directories(locked.data_dir());
  {
    auto encrypted = open_and_migrate(*locked.app, &made.db_key);
    ASSERT_TRUE(encrypted.ok()) << encrypted.error();
  }
  ASSERT_TRUE(write_vault_file(locked.data_dir(), made.vault).ok());
  locked.app->manage<Database>();
  auto protected_first = library_first_run(*locked.app, locked.app->state<Database>());
  ASSERT_TRUE(protected_first.ok()) << protected_first.error();
  EXPECT_FALSE(protected_first->chosen);
  EXPECT_TRUE(protected_first->records);
  EXPECT_EQ(protected_first->proposed, (locked.dir.path() / "home" / "Documents" / "Quillomere").string());
}

// Records that name files, and a folder offered as their library that holds
// none of them: the start and the question of where the library is say so
// before the folder is taken, whether it is empty, holds other files, is not
// there, or holds the files only elsewhere than their recorded paths. One file
// there is enough to be the library (the others show as removed, as always).
TEST_F(LibraryTest, AFolderHoldingNoneOfTheRecordsFilesIsToldApart) {
  add_document("statements/a.pdf");
  add_document("statements/b.pdf");
  add_document("gone.pdf", "", "2026-02-01T00:00:00Z");                   // its file put away: not looked for
  add_document("removed.pdf", "", std::nullopt, "2026-02-01T00:00:00Z");  // forgotten

  auto first = library_first_run(app(), db());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->records);
  EXPECT_FALSE(first->missing);
  EXPECT_TRUE(first->holds_none) << "an empty library folder";

  const fs::path other = t.dir.path() / "other";
  write_file(other / "letter.pdf", "x");
  write_file(other / "gone.pdf", "x");
  write_file(other / "removed.pdf", "x");
  write_file(other / "a.pdf", "x");  // the name, not at its recorded path
  struct Case {
    fs::path folder;
    bool holds_none;
  } cases[] = {
      {lib, true},
      {other, true},
      {t.dir.path() / "not there", true},
  };
  for (const Case& c : cases) {
    auto checked = library_check_root(db(), c.folder.string());
    ASSERT_TRUE(checked.ok()) << checked.error();
    EXPECT_EQ(checked->holds_none, c.holds_none) << c.folder;
  }
  EXPECT_FALSE(fs::exists(t.dir.path() / "not there")) << "asking makes nothing";

  put("statements/b.pdf", "b");
  EXPECT_FALSE(library_check_root(db(), lib.string())->holds_none);
  EXPECT_FALSE(library_first_run(app(), db())->holds_none);

  // A missing folder is its own question.
  fs::remove_all(lib);
  auto missing = library_first_run(app(), db());
  EXPECT_TRUE(missing->missing);
  EXPECT_FALSE(missing->holds_none);
}

TEST_F(LibraryTest, RecordsThatNameNoFilesFitAnyFolder) {
  log_action(conn(), ActionKind::Write, std::nullopt, "made a reminder");
  add_document("../outside.pdf");
  auto first = library_first_run(app(), db());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->records);
  EXPECT_FALSE(first->holds_none);
  EXPECT_FALSE(library_check_root(db(), (t.dir.path() / "anywhere").string())->holds_none);
}

// Locked records cannot be read: nothing is claimed about any folder until
// they are open, when the page asks again.
class LockedRootTest : public LibraryTest {
 protected:
  LockedRootTest() : LibraryTest(Start::Locked) {}
};

TEST_F(LockedRootTest, LockedRecordsClaimNothingAboutAFolder) {
  EXPECT_FALSE(holds_none_of_the_records(db(), lib));
  auto checked = library_check_root(db(), lib.string());
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_FALSE(checked->holds_none);
}

}  // namespace
}  // namespace quill::testing
