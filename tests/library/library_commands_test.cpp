#include "library/library_commands.h"

#include <gtest/gtest.h>

#include "library_fixture.h"

namespace quill::testing {
namespace {

class LibraryCommandsTest : public LibraryTest {
 protected:
  Answer call(const std::string& name, nlohmann::json args) {
    std::optional<Answer> got;
    EXPECT_TRUE(dispatch_command(app(), table, name, std::move(args), [&](Answer a) { got = std::move(a); }));
    EXPECT_TRUE(got.has_value()) << name;
    return got.value_or(Answer{});
  }
  CommandTable table = build_command_table();
};

TEST_F(LibraryCommandsTest, EveryPathFromThePageStaysInsideTheLibrary) {
  const fs::path secret = t.dir.path() / "secret.txt";
  write_file(secret, "secret");
  fs::create_symlink(secret, lib / "escape.txt");
  fs::create_symlink(t.dir.path(), lib / "escape-folder");
  put(".trash/1__hidden.txt", "hidden");
  const std::string outside = "path is outside the granted folder";
  struct Case {
    const char* command;
    nlohmann::json args;
  } cases[] = {
      {"library_read_text", {{"relative", "escape.txt"}}},
      {"library_read_text", {{"relative", "../secret.txt"}}},
      {"library_read_text", {{"relative", secret.string()}}},
      {"library_read_text", {{"relative", "escape-folder/secret.txt"}}},
      {"library_read_text", {{"relative", ".trash/1__hidden.txt"}}},
      {"library_write_text", {{"relative", "escape.txt"}, {"contents", "x"}}},
      {"library_write_text", {{"relative", "escape-folder/secret.txt"}, {"contents", "x"}}},
      {"library_write_text", {{"relative", "../secret.txt"}, {"contents", "x"}}},
      {"library_write_copy", {{"relative", "escape-folder/secret.txt"}, {"contents", "x"}}},
      {"library_write_copy", {{"relative", "../secret.txt"}, {"contents", "x"}}},
      {"library_open", {{"relative", "escape.txt"}}},
      {"library_reveal", {{"relative", "../secret.txt"}}},
      {"library_rename", {{"relative", "escape-folder/secret.txt"}, {"newStem", "x"}}},
      {"library_trash", {{"relative", "../secret.txt"}}},
      {"library_trash", {{"relative", "escape-folder/secret.txt"}}},
      {"library_restore", {{"trashId", "../../secret.txt"}}},
      {"library_trash_delete", {{"trashId", "../../secret.txt"}, {"keepFigures", false}}},
  };
  for (const Case& c : cases) {
    Answer a = call(c.command, c.args);
    EXPECT_EQ(a.kind, CommandReply::Kind::Error) << c.command << " " << c.args.dump();
    EXPECT_EQ(a.text, outside) << c.command << " " << c.args.dump();
  }
  EXPECT_EQ(read_file(secret), "secret");
  EXPECT_TRUE(t.platform->opened().empty());
}

TEST_F(LibraryCommandsTest, ArgumentsArriveByTheirKeys) {
  write_file(t.dir.path() / "in" / "a.pdf", "a");
  put("a.pdf", "old");
  Answer imported = call(
      "library_import_file",
      {{"source", (t.dir.path() / "in" / "a.pdf").string()}, {"onConflict", "keep_both"}, {"allowDuplicate", nullptr}});
  EXPECT_EQ(imported.text, R"({"status":"imported","name":"a (2).pdf"})");
  Answer refused = call("library_import_file", {{"source", "x"}, {"onConflict", "overwrite"}});
  EXPECT_EQ(refused.kind, CommandReply::Kind::Error);

  EXPECT_EQ(call("library_new_note", {{"title", "Plan"}}).text, "\"plan.md\"");
  EXPECT_EQ(call("library_write_text", {{"relative", "plan.md"}, {"contents", "# New\n"}}).text, "null");
  EXPECT_EQ(call("library_read_text", {{"relative", "plan.md"}}).text, "\"# New\\n\"");
  EXPECT_EQ(call("library_write_copy", {{"relative", "plan.md"}, {"contents", "# Old\n"}}).text, "\"plan (2).md\"");
  EXPECT_EQ(read("plan (2).md"), "# Old\n");
  fs::remove(lib / "plan (2).md");
  EXPECT_EQ(call("library_rename", {{"relative", "plan.md"}, {"newStem", "Plan B"}}).text, "\"Plan B.md\"");
  Answer trashed = call("library_trash", {{"relative", "Plan B.md"}});
  ASSERT_EQ(trashed.kind, CommandReply::Kind::Json);
  const std::string id = nlohmann::json::parse(trashed.text).get<std::string>();
  Answer listed = call("library_trash_list", nlohmann::json::object());
  EXPECT_EQ(listed.text, nlohmann::json::array({{{"id", id}, {"original_name", "Plan B.md"}}}).dump());
  EXPECT_EQ(call("library_trash_delete", {{"trashId", id}, {"keepFigures", true}}).text, "\"Plan B.md\"");
  EXPECT_EQ(call("library_trash_empty", nlohmann::json::object()).text, "0");
  EXPECT_EQ(call("library_forget", {{"relative", "nothing"}}).text, "there is no such document in your library");
  Answer files = call("library_list_files", nlohmann::json::object());
  EXPECT_EQ(nlohmann::json::parse(files.text).size(), 2u);
}

}  // namespace
}  // namespace quill::testing
