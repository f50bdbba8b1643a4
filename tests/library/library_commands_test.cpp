/*
 * Sends library commands through the dispatcher with JSON arguments, mostly names that must be
 * refused, and checks that a refusal changes nothing. call() hands one command to the table and
 * returns its answer. The tests of names holding a NUL compare a snapshot of the files taken
 * before the cases with one taken after, while a CommitRecorder watches the database, so one case
 * that slipped through shows at the end. They cover the commands and the functions below them
 * separately, because either can be the way in. The last test follows accepted commands in
 * sequence, where the steps depend on what earlier ones left behind.
 */
#include "library/library_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "base/nul_name.h"
#include "hazards.h"
#include "library/forget.h"
#include "library/import.h"
#include "library/notes.h"
#include "library/open_rename.h"
#include "library/trash.h"
#include "library_fixture.h"

namespace quill::testing {
namespace {

class LibraryCommandsTest : public LibraryTest {
 protected:
  // The reply is written into a local through the callback, so a command has to answer before
  // dispatch_command returns. The optional tells a command that gave no answer from one that gave
  // an empty one; in the first case the test fails and goes on with a default Answer.
  Answer call(const std::string& name, nlohmann::json args) {
    std::optional<Answer> got;
    EXPECT_TRUE(dispatch_command(app(), table, name, std::move(args), [&](Answer a) { got = std::move(a); }));
    EXPECT_TRUE(got.has_value()) << name;
    return got.value_or(Answer{});
  }
  CommandTable table = build_command_table();
};

// Turns an outcome of whatever result type into text, with "" for success. A call that wrongly
// went through then differs from the expected sentence and fails the same comparison.
template <class R>
std::string refusal(const R& outcome) {
  return outcome.ok() ? std::string() : outcome.error();
}

// A library holding plan.md, keep.md, a trashed note and a document row, a
// file to import beside it and a folder to write backups and exports into;
// the names below are those same names with a NUL and more after it, which
// the system would read only up to the NUL.
class NulNameTest : public LibraryCommandsTest {
 protected:
  NulNameTest() {
    put("plan.md", "# Plan\n");
    put("keep.md", "# Keep\n");
    put("old.md", "# Old\n");
    auto trashed = library_trash(app(), db(), "old.md");
    // A fatal assertion cannot be used in a constructor, so a failure is recorded here and
    // trash_id stays empty.
    EXPECT_TRUE(trashed.ok());
    trash_id = trashed.ok() ? *trashed : "";
    put("s.pdf", "%PDF-1.4");
    add_document("s.pdf");
    // Has the same bytes as s.pdf, so importing it without allowing duplicates would stop at the
    // duplicate answer.
    write_file(t.dir.path() / "in" / "a.pdf", "%PDF-1.4");
    fs::create_directories(t.dir.path() / "out");
  }
  // The NUL is added as a counted string because a "\0" literal would be read as an empty one.
  // nul("plan.md", ".txt") is 7 + 1 + 4 = 12 bytes long, yet its c_str() reads as plan.md.
  static std::string nul(const std::string& before, const std::string& after) {
    return before + std::string(1, '\0') + after;
  }
  // Unlike the library's relative names, these are absolute paths below the test's folder, for
  // commands that take a source or a destination.
  std::string outside(const std::string& name, const std::string& after = "x") {
    return nul((t.dir.path() / name).string(), after);
  }
  // Every file and folder of the test but the application's data folder,
  // whose database the tests watch through its commits instead.
  std::map<std::string, std::string> files() {
    auto all = snapshot(t.dir.path());
    // rfind with position 0 tests for a prefix. It drops every entry whose relative path begins
    // with "data", so a test file with such a name at the top would go unwatched.
    std::erase_if(all, [](const auto& entry) { return entry.first.rfind("data", 0) == 0; });
    return all;
  }
  std::string trash_id;
};

TEST_F(NulNameTest, EveryCommandTakingANameRefusesANulBeforeTouchingAnything) {
  const std::string secret = "correct horse battery staple";
  // Cut at the NUL, many of these names are real: the first row would overwrite plan.md, the
  // second would trash keep.md. In queue_add and attachments_link a good name comes before the bad
  // one, so the whole list has to be checked before its first entry is acted on.
  struct Case {
    const char* command;
    nlohmann::json args;
  } cases[] = {
      {"library_write_text", {{"relative", nul("plan.md", ".txt")}, {"contents", "replaced"}}},
      {"library_trash", {{"relative", nul("keep.md", "x")}}},
      {"library_write_copy", {{"relative", nul("plan.md", ".txt")}, {"contents", "copy"}}},
      {"library_read_text", {{"relative", nul("plan.md", ".txt")}}},
      {"library_open", {{"relative", nul("keep.md", "x")}}},
      {"library_reveal", {{"relative", nul("keep.md", "x")}}},
      {"library_rename", {{"relative", nul("keep.md", "x")}, {"newStem", "kept"}}},
      {"library_rename", {{"relative", "keep.md"}, {"newStem", nul("plan", "x")}}},
      {"library_restore", {{"trashId", nul(trash_id, "x")}}},
      {"library_trash_delete", {{"trashId", nul(trash_id, "x")}, {"keepFigures", false}}},
      {"library_forget", {{"relative", nul("s.pdf", "x")}}},
      {"library_import_file", {{"source", outside("in/a.pdf")}, {"onConflict", "replace"}}},
      {"library_choose_root", {{"path", outside("chosen")}}},
      {"library_set_root", {{"newRoot", outside("moved")}}},
      {"documents_read", {{"relative", nul("s.pdf", "x")}}},
      {"documents_unlock", {{"relative", nul("s.pdf", "x")}, {"password", "pw"}}},
      {"documents_set_type", {{"relative", nul("s.pdf", "x")}, {"docType", "invoice"}}},
      {"documents_confirm", {{"relative", nul("s.pdf", "x")}}},
      {"documents_discard", {{"relative", nul("s.pdf", "x")}}},
      {"documents_restore", {{"relative", nul("s.pdf", "x")}}},
      {"documents_edit_row",
       {{"relative", nul("s.pdf", "x")},
        {"position", 0},
        {"occurredOn", "2026-01-02"},
        {"description", "x"},
        {"amount", "1.00"},
        {"direction", "debit"}}},
      {"documents_remove_row", {{"relative", nul("s.pdf", "x")}, {"position", 0}}},
      {"documents_detail", {{"relative", nul("s.pdf", "x")}}},
      {"documents_set_account", {{"relative", nul("s.pdf", "x")}, {"accountId", nullptr}}},
      {"documents_account_suggestion", {{"relative", nul("s.pdf", "x")}}},
      {"queue_add", {{"paths", {(lib / "keep.md").string(), nul((lib / "s.pdf").string(), "x")}}}},
      {"attachments_check", {{"sources", {outside("in/a.pdf")}}}},
      {"attachments_link", {{"relatives", {"keep.md", nul("s.pdf", "x")}}, {"transactionIds", {"t1"}}}},
      {"attachments_linked", {{"relative", nul("s.pdf", "x")}}},
      {"attachments_unlink", {{"relative", nul("s.pdf", "x")}, {"transactionId", "t1"}}},
      {"attachments_preview", {{"relative", nul("s.pdf", "x")}}},
      {"backup_make", {{"destination", outside("out/plan", ".qbk")}, {"secret", secret}, {"recovery", false}}},
      {"backup_check", {{"source", outside("in/a.pdf")}, {"secret", secret}, {"recovery", false}}},
      {"backup_inspect", {{"source", outside("in/a.pdf")}}},
      {"backup_restore_prepare", {{"source", outside("in/a.pdf")}, {"secret", secret}, {"recovery", false}}},
      {"export_data", {{"folder", outside("out")}, {"choices", {{"transactions", true}}}}},
  };
  // The fixture has already trashed a file, so whatever that announced is dropped before the cases
  // run.
  t.platform->clear_events();
  const auto files_before = files();
  // Created after the setup so that only commits made by the cases are recorded. SQLite keeps one
  // hook of each kind per connection, so a second recorder on this connection would displace this
  // one.
  CommitRecorder commits(conn());
  for (const Case& c : cases) {
    Answer a = call(c.command, c.args);
    // Checks that are not fatal let the remaining commands run, and the printed arguments tell
    // apart the rows that share a command.
    EXPECT_EQ(a.kind, CommandReply::Kind::Error) << c.command << " " << c.args.dump();
    EXPECT_EQ(a.text, kNulInNameSentence) << c.command << " " << c.args.dump();
  }
  EXPECT_EQ(files(), files_before);
  // The recorder leaves out commits that changed no row, so a transaction that only read would not
  // fail this.
  EXPECT_TRUE(commits.commits().empty());
  EXPECT_TRUE(t.platform->opened().empty());
  EXPECT_TRUE(t.platform->events().empty());

  // A NUL in what is not a name is the person's own text and is kept.
  const std::string body = nul("# Plan", "\n");
  // The contents are 6 + 1 + 1 = 8 bytes with the NUL in the middle. They must pass through the
  // JSON arguments and onto the disk uncut, which shows that the refusal looks at names and not at
  // each string argument.
  EXPECT_EQ(call("library_write_text", {{"relative", "plan.md"}, {"contents", body}}).text, "null");
  EXPECT_EQ(read("plan.md"), body);
}

// The library's own functions refuse such a name too, whoever calls them.
TEST_F(NulNameTest, LibraryFunctionsRefuseANulThemselves) {
  // These calls go around the dispatcher, so a check made only there would not be enough. Each
  // call is wrapped in a function and runs in the loop, after the snapshot and the recorder are in
  // place. The import row replaces and allows duplicates, so neither a taken name nor equal
  // content can stop it before the NUL does.
  struct Case {
    const char* what;
    std::function<std::string()> run;  // the refusal, or "" when it went through
  } cases[] = {
      {"write_text", [&] { return refusal(library_write_text(app(), nul("plan.md", ".txt"), "replaced")); }},
      {"trash", [&] { return refusal(library_trash(app(), db(), nul("keep.md", "x"))); }},
      {"write_copy", [&] { return refusal(library_write_copy(app(), nul("plan.md", ".txt"), "copy")); }},
      {"read_text", [&] { return refusal(library_read_text(app(), nul("plan.md", ".txt"))); }},
      {"reveal", [&] { return refusal(library_reveal(app(), nul("keep.md", "x"))); }},
      {"rename", [&] { return refusal(library_rename(app(), db(), nul("keep.md", "x"), "kept")); }},
      {"rename to", [&] { return refusal(library_rename(app(), db(), "keep.md", nul("plan", "x"))); }},
      {"restore", [&] { return refusal(library_restore(app(), db(), nul(trash_id, "x"))); }},
      {"trash_delete", [&] { return refusal(library_trash_delete(app(), db(), nul(trash_id, "x"), false)); }},
      {"import",
       [&] { return refusal(library_import_file(app(), db(), outside("in/a.pdf"), OnConflict::Replace, true)); }},
      {"choose_root", [&] { return refusal(library_choose_root(app(), db(), outside("chosen"))); }},
      {"set_root", [&] { return refusal(library_set_root(app(), outside("moved"))); }},
  };
  const auto files_before = files();
  CommitRecorder commits(conn());
  for (const Case& c : cases) {
    // A call that succeeded yields "", which is not the sentence, so it fails here under its
    // label.
    EXPECT_EQ(c.run(), kNulInNameSentence) << c.what;
  }
  EXPECT_EQ(files(), files_before);
  EXPECT_TRUE(commits.commits().empty());
  EXPECT_TRUE(t.platform->opened().empty());
}

TEST_F(LibraryCommandsTest, EveryPathFromThePageStaysInsideTheLibrary) {
  const fs::path secret = t.dir.path() / "secret.txt";
  write_file(secret, "secret");
  fs::create_symlink(secret, lib / "escape.txt");
  // Leads to the folder that holds secret.txt, so escape-folder/secret.txt reaches the same file
  // as ../secret.txt without any ".." in the name.
  fs::create_symlink(t.dir.path(), lib / "escape-folder");
  put(".trash/1__hidden.txt", "hidden");
  const std::string outside = "path is outside the granted folder";
  // The paths leave the library through a linked file, a linked folder, "..", an absolute path or
  // the hidden trash. The targets exist on purpose, since a missing one can be answered with "path
  // does not exist" instead. A trash id counts from inside .trash, so ../../secret.txt climbs
  // first to the library and then to the folder around it.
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
  // The write cases carry the contents "x", so a write that got through by any of the routes would
  // show here.
  EXPECT_EQ(read_file(secret), "secret");
  EXPECT_TRUE(t.platform->opened().empty());
}

TEST_F(LibraryCommandsTest, ArgumentsArriveByTheirKeys) {
  write_file(t.dir.path() / "in" / "a.pdf", "a");
  // Differs in content from the file to import, so the duplicate check finds nothing and the taken
  // name is reached; keep_both then gives a (2).pdf. A null allowDuplicate is accepted like one
  // left out.
  put("a.pdf", "old");
  Answer imported = call(
      "library_import_file",
      {{"source", (t.dir.path() / "in" / "a.pdf").string()}, {"onConflict", "keep_both"}, {"allowDuplicate", nullptr}});
  EXPECT_EQ(imported.text, R"({"status":"imported","name":"a (2).pdf"})");
  // "overwrite" is not one of the known answers to a conflict, and it has to be an error rather
  // than fall back to a default.
  Answer refused = call("library_import_file", {{"source", "x"}, {"onConflict", "overwrite"}});
  EXPECT_EQ(refused.kind, CommandReply::Kind::Error);

  // Successful answers are JSON text: a name arrives in quotes, and a command with nothing to
  // return answers null.
  EXPECT_EQ(call("library_new_note", {{"title", "Plan"}}).text, "\"plan.md\"");
  EXPECT_EQ(call("library_write_text", {{"relative", "plan.md"}, {"contents", "# New\n"}}).text, "null");
  EXPECT_EQ(call("library_read_text", {{"relative", "plan.md"}}).text, "\"# New\\n\"");
  // plan.md exists, so the copy goes beside it as plan (2).md and the original keeps its contents.
  EXPECT_EQ(call("library_write_copy", {{"relative", "plan.md"}, {"contents", "# Old\n"}}).text, "\"plan (2).md\"");
  EXPECT_EQ(read("plan (2).md"), "# Old\n");
  // Removed directly so that the count of files at the end stays at two.
  fs::remove(lib / "plan (2).md");
  EXPECT_EQ(call("library_rename", {{"relative", "plan.md"}, {"newStem", "Plan B"}}).text, "\"Plan B.md\"");
  Answer trashed = call("library_trash", {{"relative", "Plan B.md"}});
  // Fatal, because an error answer is a plain sentence, and parsing that as JSON would throw.
  ASSERT_EQ(trashed.kind, CommandReply::Kind::Json);
  // Parsing takes off the JSON quotes, since the later commands expect the bare id.
  const std::string id = nlohmann::json::parse(trashed.text).get<std::string>();
  Answer listed = call("library_trash_list", nlohmann::json::object());
  // nlohmann::json sorts its keys, so this text matches only while the command also puts id before
  // original_name.
  EXPECT_EQ(listed.text, nlohmann::json::array({{{"id", id}, {"original_name", "Plan B.md"}}}).dump());
  EXPECT_EQ(call("library_trash_delete", {{"trashId", id}, {"keepFigures", true}}).text, "\"Plan B.md\"");
  // The only entry was deleted for good in the step before, so there is nothing left to count.
  EXPECT_EQ(call("library_trash_empty", nlohmann::json::object()).text, "0");
  // No document goes by that name. The refusal is a bare sentence, without the quotes of a JSON
  // answer.
  EXPECT_EQ(call("library_forget", {{"relative", "nothing"}}).text, "there is no such document in your library");
  Answer files = call("library_list_files", nlohmann::json::object());
  // a.pdf and a (2).pdf remain: the note was renamed, trashed and deleted, and its copy was
  // removed by hand.
  EXPECT_EQ(nlohmann::json::parse(files.text).size(), 2u);
}

}  // namespace
}  // namespace quill::testing
