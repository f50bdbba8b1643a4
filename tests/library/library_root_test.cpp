#include "library/library_root.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/dispatcher.h"
#include "library_fixture.h"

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

TEST_F(LibraryFreshAppTest, FirstRunProposesDocumentsWithoutMakingIt) {
  auto first = library_first_run(app());
  ASSERT_TRUE(first.ok()) << first.error();
  const fs::path expected = t.dir.path() / "home" / "Documents" / "Quillomere";
  EXPECT_FALSE(first->chosen);
  EXPECT_EQ(first->proposed, expected.string());
  EXPECT_FALSE(first->cloud_provider.has_value());
  EXPECT_FALSE(fs::exists(expected));

  auto root = library_root(app());
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(root->path, expected.string());
  EXPECT_TRUE(fs::is_directory(expected));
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
    auto first = library_first_run(app());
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
    auto again = library_first_run(app());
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
  EXPECT_EQ(answers[1].text, "{\"chosen\":true,\"proposed\":\"" + lib.string() + "\",\"cloud_provider\":null}");
}

}  // namespace
}  // namespace quill::testing
