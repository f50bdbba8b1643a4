// The AI clients' settings files on real files in a temporary home: adding,
// replacing and removing our entry, leaving everything else as written, and
// refusing damaged files without writing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "app/change_events.h"
#include "connect/connect_targets.h"
#include "connect/disconnect.h"
#include "db/action_log.h"
#include "db/database.h"
#include "db/open.h"
#include "platform/xdg_paths.h"
#include "support/fake_platform.h"

namespace quill {
namespace {

using quill::testing::read_file;
using quill::testing::TestApp;
using quill::testing::write_file;

// Sets an environment variable, or removes it when given no value, and puts the former state back
// at the end of the scope. Guards of the same variable may be nested, because they unwind in
// reverse order. The name is kept as a pointer, so it must outlive the guard, as a literal does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied at once: the text getenv points to may not survive the setenv or unsetenv below.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Points HOME into a temporary folder and removes the two variables that could lead elsewhere, so
// the settings files the tests read and write are those under that folder and not the user's own.
class Connect : public ::testing::Test {
 protected:
  Connect()
      : home_("HOME", (t_.dir.path() / "home").string()),
        config_("XDG_CONFIG_HOME", std::nullopt),
        codex_("CODEX_HOME", std::nullopt) {
    // The entry written for a client runs the program that wrote it, which here is the test's own
    // executable.
    exe_ = own_executable().value().string();
  }
  std::filesystem::path claude() { return t_.dir.path() / "home/.config/Claude/claude_desktop_config.json"; }
  std::filesystem::path codex() { return t_.dir.path() / "home/.codex/config.toml"; }
  // For the tests that read the activity log; the others manage a Database that was never opened.
  // A failed ASSERT leaves only this helper, not the test that called it.
  void open_database() {
    auto conn = open_and_migrate(*t_.app, nullptr);
    ASSERT_TRUE(conn.ok()) << conn.error();
    t_.app->manage<Database>(std::move(*conn));
  }
  // The detail text of each recent log row, with an empty string standing for a row that has none.
  std::vector<std::string> log_details() {
    auto rows = activity_recent(t_.app->state<Database>(), std::nullopt);
    std::vector<std::string> out;
    for (auto& r : rows.value()) out.push_back(r.detail.value_or(""));
    return out;
  }
  // Adds quotes but escapes nothing, so it gives the right JSON or TOML text only for paths
  // without quotes, backslashes or control characters.
  std::string q(const std::string& s) { return "\"" + s + "\""; }

  // The order matters: t_ must exist before home_ takes its folder's path, and being destroyed in
  // reverse, the variables are restored before t_ goes away.
  TestApp t_;
  ScopedEnv home_, config_, codex_;
  std::string exe_;
};

// Follows one connect to all its effects: the path it answers, the exact bytes of the new file,
// one line in the activity log and a change event telling the page that sharing changed.
TEST_F(Connect, NewJsonFileHoldsOnlyOurEntry) {
  open_database();
  auto path = connect_client(*t_.app, t_.app->state<Database>(), "claude_desktop");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, claude().string());
  EXPECT_EQ(read_file(claude()), "{\n  \"mcpServers\": {\n    \"quillomere\": {\n      \"command\": " + q(exe_) +
                                     ",\n      \"args\": [\n        \"--mcp\"\n      ]\n    }\n  }\n}\n");
  EXPECT_EQ(log_details(), std::vector<std::string>{"added Quillomere in Claude app's settings"});
  auto events = t_.platform->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "data://changed");
  EXPECT_EQ(events.back().payload.dump(), R"(["sharing"])");
}

// The byte order mark goes and the layout is made uniform, but the other members keep their values
// and order. Our entry stays between "a" and "b" while its content is replaced whole, so the old
// env is gone.
TEST_F(Connect, JsonKeepsOtherMembersAndReplacesOurEntryWhole) {
  open_database();
  write_file(claude(),
             "\xEF\xBB\xBF{\"z\":1,\"mcpServers\":{\"a\":{\"command\":\"x\"},\"quillomere\":{\"command\":\"old\","
             "\"env\":{\"K\":\"v\"}},\"b\":{}},\"y\":[1,2.5]}");
  ASSERT_TRUE(connect_client(*t_.app, t_.app->state<Database>(), "claude_desktop").ok());
  std::string first = read_file(claude());
  EXPECT_EQ(first,
            "{\n  \"z\": 1,\n  \"mcpServers\": {\n    \"a\": {\n      \"command\": \"x\"\n    },\n"
            "    \"quillomere\": {\n      \"command\": " +
                q(exe_) +
                ",\n      \"args\": [\n        \"--mcp\"\n"
                "      ]\n    },\n    \"b\": {}\n  },\n  \"y\": [\n    1,\n    2.5\n  ]\n}\n");
  // Connecting again must leave the same bytes: no second entry and no drift in the layout.
  ASSERT_TRUE(connect_client(*t_.app, t_.app->state<Database>(), "claude_desktop").ok());
  EXPECT_EQ(read_file(claude()), first);
  // Our key was in the file before the first call, so the log says updated, where a new file makes
  // it say added.
  EXPECT_EQ(log_details()[0], "updated Quillomere in Claude app's settings");
}

// Each text is refused for a different reason, and the file must hold the same text afterwards.
// The messages are compared from the start only, because the JSON error's own wording follows the
// bracket.
TEST_F(Connect, RefusalsLeaveTheFileAsItWas) {
  t_.app->manage<Database>();
  struct Case {
    std::string text;
    std::string message;  // after the path
  } cases[] = {
      {"[1,2]", " is JSON but not an object, so Quillomere has not touched it."},
      {"{\"mcpServers\":[]}", " has an mcpServers that is not a list of servers, so Quillomere has not touched it."},
      {"{\"mcpServers\":", " is not valid JSON ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(claude(), c.text);
    auto r = connect_client(*t_.app, t_.app->state<Database>(), "claude_desktop");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind(claude().string() + c.message, 0), 0u) << r.error();
    EXPECT_EQ(read_file(claude()), c.text);
  }
  // A file of white space alone is taken as empty, not as damaged JSON, and gets our entry.
  write_file(claude(), " \n\t");
  EXPECT_TRUE(connect_client(*t_.app, t_.app->state<Database>(), "claude_desktop").ok());
  // The client's key is "chatgpt", though its settings lie in the .codex folder; the folder's name
  // is not accepted in its place.
  auto unknown = connect_client(*t_.app, t_.app->state<Database>(), "codex");
  EXPECT_EQ(unknown.error(), "no client called codex");
}

// With a Database that was never opened, the settings file is still written and an event still
// sent, so neither may be made to depend on the log entry.
TEST_F(Connect, LockedApplicationStillWritesAndAnnounces) {
  t_.app->manage<Database>();
  ASSERT_TRUE(connect_client(*t_.app, t_.app->state<Database>(), "chatgpt").ok());
  EXPECT_TRUE(std::filesystem::exists(codex()));
  ASSERT_FALSE(t_.platform->events().empty());
}

const char* const kCodexOriginal =
    "# Codex settings\n"
    "model = \"o3\"  # the default\n"
    "\n"
    "[mcp_servers.other]\n"
    "command = \"npx\"\n"
    "args = [\n"
    "  \"-y\",   # keep\n"
    "  \"thing\",\n"
    "]\n"
    "\n"
    "# profiles below\n"
    "[profiles.fast]\n"
    "model = \"o4-mini\"\n";

// Adding appends our table after a blank line and alters no earlier byte; removing takes that
// blank line away too, so the file ends exactly as it began, comments and the array over several
// lines included.
TEST_F(Connect, TomlGoldenAddAndRemove) {
  t_.app->manage<Database>();
  write_file(codex(), kCodexOriginal);
  ::chmod(codex().c_str(), 0640);
  ASSERT_TRUE(connect_client(*t_.app, t_.app->state<Database>(), "chatgpt").ok());
  EXPECT_EQ(read_file(codex()), std::string(kCodexOriginal) + "\n[mcp_servers.quillomere]\ncommand = " + q(exe_) +
                                    "\nargs = [\"--mcp\"]\n");
  // The mode set before the edit must survive it: a settings file rewritten with default
  // permissions could become readable to more users or fewer.
  struct stat st {};
  ASSERT_EQ(::stat(codex().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Takes no app and no database: the files are found through the environment alone. There is one
  // line for each client, Claude first, and a client without a settings file still gets its line.
  auto lines = disconnect_all_clients();
  EXPECT_EQ(lines, (std::vector<std::string>{"Claude app: nothing of ours to remove",
                                             "removed Quillomere from ChatGPT's settings"}));
  EXPECT_EQ(read_file(codex()), kCodexOriginal);
}

// Unlike the JSON entry, which is replaced whole, this one is edited key by key. The command
// changes in front of its comment, enabled = false becomes true, and the missing args go after the
// last key but before the blank line, so they stay in our table. The env is left alone.
TEST_F(Connect, TomlExistingEntryKeepsItsOtherKeysAndComments) {
  t_.app->manage<Database>();
  const std::string before =
      "[mcp_servers.quillomere]\n"
      "# ours\n"
      "command = 'old'   # was here\n"
      "enabled = false\n"
      "env = { A = \"1\" }\n"
      "\n"
      "[other]\n"
      "x = 1\n";
  write_file(codex(), before);
  ASSERT_TRUE(connect_client(*t_.app, t_.app->state<Database>(), "chatgpt").ok());
  EXPECT_EQ(read_file(codex()),
            "[mcp_servers.quillomere]\n"
            "# ours\n"
            "command = " +
                q(exe_) +
                "   # was here\n"
                "enabled = true\n"
                "env = { A = \"1\" }\n"
                "args = [\"--mcp\"]\n"
                "\n"
                "[other]\n"
                "x = 1\n");

  // An inline entry is edited inside its braces; no enabled key appears.
  write_file(codex(), "[mcp_servers]\nquillomere = { command = \"old\", cwd = \"/tmp\" }\n");
  ASSERT_TRUE(connect_client(*t_.app, t_.app->state<Database>(), "chatgpt").ok());
  EXPECT_EQ(read_file(codex()),
            "[mcp_servers]\nquillomere = { command = " + q(exe_) + ", cwd = \"/tmp\", args = [\"--mcp\"] }\n");
  // Only our key is removed; the [mcp_servers] header stays, even with nothing under it.
  EXPECT_EQ(disconnect_all_clients()[1], "removed Quillomere from ChatGPT's settings");
  EXPECT_EQ(read_file(codex()), "[mcp_servers]\n");
}

// The TOML counterpart of the JSON refusals: wrong types, a layout that cannot be edited in place
// and a header that is never closed. Each leaves the file byte for byte as it was.
TEST_F(Connect, TomlRefusals) {
  t_.app->manage<Database>();
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"mcp_servers = 3\n", " has an mcp_servers that is not a list of servers, so Quillomere has not touched it."},
      {"[mcp_servers]\nquillomere = \"x\"\n",
       " has a quillomere entry that is not a server, so Quillomere has not touched it."},
      // An inline server table is edited in place (see toml_edit_test.cpp); a
      // key of ours made of sub-tables is not a value to overwrite.
      {"[mcp_servers.quillomere.command]\nx = 1\n",
       " is laid out in a way Quillomere cannot edit safely, so Quillomere has not touched it."},
      {"[mcp_servers\n", " is not valid TOML ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(codex(), c.text);
    auto r = connect_client(*t_.app, t_.app->state<Database>(), "chatgpt");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind(codex().string() + c.message, 0), 0u) << r.error();
    EXPECT_EQ(read_file(codex()), c.text);
  }
}

TEST_F(Connect, TargetsAndTheirStatus) {
  // A CODEX_HOME that is set but empty counts as not set, so the second target below still has the
  // path under HOME.
  ScopedEnv empty_codex("CODEX_HOME", "");
  auto targets = connect_targets(*t_.app);
  ASSERT_TRUE(targets.ok());
  ASSERT_EQ(targets->size(), 2u);
  nlohmann::ordered_json j = (*targets)[0];
  // Comparing the dumps fixes the names and order of the members as well as their values, and that
  // a missing note is written as null, not left out.
  EXPECT_EQ(j.dump(), nlohmann::ordered_json({{"key", "claude_desktop"},
                                              {"name", "Claude app"},
                                              {"config_path", claude().string()},
                                              {"installed", false},
                                              {"added", false},
                                              {"command", exe_},
                                              {"note", nullptr},
                                              {"ai", "Claude"}})
                          .dump());
  EXPECT_EQ((*targets)[1].config_path, codex().string());

  // Any entry under our key counts as added, whatever it runs.
  write_file(claude(), R"({"mcpServers":{"quillomere":{"command":"/elsewhere/quillomere"}}})");
  // CODEX_HOME names the settings folder itself, so config.toml lies directly in it, with no
  // .codex between. The folder is never created, which is why this client is not installed below.
  ScopedEnv codex_home("CODEX_HOME", (t_.dir.path() / "codex-here").string());
  targets = connect_targets(*t_.app);
  EXPECT_TRUE((*targets)[0].installed);
  EXPECT_TRUE((*targets)[0].added);
  EXPECT_EQ((*targets)[1].config_path, (t_.dir.path() / "codex-here/config.toml").string());
  EXPECT_FALSE((*targets)[1].installed);
}

// An entry is ours to remove only if its command is this program. The same key with another
// program's path stays, even with our --mcp argument, though the status above counts it as added.
// A command that is not a string is likewise not ours, and no error.
TEST_F(Connect, DisconnectLeavesWhatIsNotOurs) {
  const std::string other = R"({"mcpServers":{"quillomere":{"command":"/opt/other/quillomere","args":["--mcp"]}}})";
  write_file(claude(), other);
  write_file(codex(), "[mcp_servers.quillomere]\ncommand = [\"not\", \"a string\"]\n");
  EXPECT_EQ(disconnect_all_clients(),
            (std::vector<std::string>{"Claude app: nothing of ours to remove", "ChatGPT: nothing of ours to remove"}));
  EXPECT_EQ(read_file(claude()), other);

  // A damaged file does not make the call fail: the client's line carries the reason and the file
  // is left alone.
  write_file(claude(), "{oops");
  auto lines = disconnect_all_clients();
  EXPECT_EQ(lines[0].rfind("Claude app: left as it was \xE2\x80\x94 " + claude().string() + " is not valid JSON (", 0),
            0u)
      << lines[0];
  EXPECT_EQ(read_file(claude()), "{oops");

  // Ours in the middle of three: the other two keep their order.
  write_file(claude(), "{\"mcpServers\":{\"a\":{},\"quillomere\":{\"command\":\"" + exe_ + "\"},\"b\":{}}}");
  // The entry has no args, so the command by itself is enough to know it as ours. The file that
  // was on one line comes back indented, as after a connect.
  EXPECT_EQ(disconnect_all_clients()[0], "removed Quillomere from Claude app's settings");
  EXPECT_EQ(read_file(claude()), "{\n  \"mcpServers\": {\n    \"a\": {},\n    \"b\": {}\n  }\n}\n");
}

// --disconnect finds and removes our entry however the file writes it, and
// leaves the rest of the server table (an emptied inline table stays {}).
TEST_F(Connect, DisconnectRemovesOursFromEveryLayout) {
  // The same entry as an inline table alone, as one beside another server, as dotted keys under a
  // header, and as a dotted key at the top of the file. With dotted keys each line of the entry
  // has to go, while the header and its comment stay; in the inline table the comma goes with the
  // entry.
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"mcp_servers = { quillomere = { command = " + q(exe_) + " } }\nmodel = \"m\"\n",
       "mcp_servers = {}\nmodel = \"m\"\n"},
      {"mcp_servers = { a = { command = \"x\" }, quillomere = { command = " + q(exe_) + " } }\n",
       "mcp_servers = { a = { command = \"x\" } }\n"},
      {"[mcp_servers]\n# servers\nquillomere.command = " + q(exe_) + "\nquillomere.args = [\"--mcp\"]\n",
       "[mcp_servers]\n# servers\n"},
      {"mcp_servers.quillomere.command = " + q(exe_) + "\nmodel = \"m\"\n", "model = \"m\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    write_file(codex(), c.before);
    EXPECT_EQ(disconnect_all_clients()[1], "removed Quillomere from ChatGPT's settings");
    EXPECT_EQ(read_file(codex()), c.after);
  }
}

TEST_F(Connect, DisconnectWithNoFolders) {
  // The fixture has already removed XDG_CONFIG_HOME and CODEX_HOME, so without HOME there is
  // nowhere left to look, and a single line is answered instead of one for each client.
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(disconnect_all_clients(), std::vector<std::string>{"no settings folder to look in"});
}

// Putting a new file in the place of the settings path would turn the link into a plain file and
// leave the real one stale. So the path must still be a link afterwards, and our table must be
// found in the file it points to.
TEST_F(Connect, SymlinkedSettingsAreEditedWhereTheyLive) {
  t_.app->manage<Database>();
  // The link is made directly in this folder, and creating a link does not create its parents.
  std::filesystem::create_directories(codex().parent_path());
  write_file(t_.dir.path() / "real.toml", "a = 1\n");
  std::filesystem::create_symlink(t_.dir.path() / "real.toml", codex());
  ASSERT_TRUE(connect_client(*t_.app, t_.app->state<Database>(), "chatgpt").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(codex()));
  EXPECT_NE(read_file(t_.dir.path() / "real.toml").find("[mcp_servers.quillomere]"), std::string::npos);
}

}  // namespace
}  // namespace quill
