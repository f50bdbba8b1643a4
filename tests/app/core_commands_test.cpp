// The core's own commands through the real table.
#include "root/core_commands.h"

#include <gtest/gtest.h>

#include "app/build_config.h"
#include "db/migrations.h"
#include "db/open.h"
#include "platform/autostart.h"
#include "support/fake_platform.h"

namespace quill {
namespace {

using testing::TempDir;
using testing::TestApp;

// The table is built on the first call and shared by later ones. The EXPECT_TRUE catches a command
// name the table does not serve, and the answer must arrive before dispatch_command returns, since
// out is handed back straight after.
Answer run(App& app, const char* name, nlohmann::json args = nlohmann::json::object()) {
  static const CommandTable table = build_command_table();
  Answer out;
  EXPECT_TRUE(dispatch_command(app, table, name, std::move(args), [&](Answer a) { out = std::move(a); }));
  return out;
}

TEST(CoreCommands, LockedApplication) {
  TestApp t;
  t.app->manage<Database>();
  // The reply is a JSON string, so parsing it removes the quotes and turns the escaped line breaks
  // back into real ones before comparing.
  auto details = nlohmann::json::parse(run(*t.app, "support_details").text).get<std::string>();
  EXPECT_EQ(details, std::string("Quillomere ") + kAppVersion + "\nOS: " + os_text() +
                         "\nDocuments: not available (locked)\nTransactions: not available (locked)");
  // support_details still answers while locked, naming what it cannot count, whereas db_info and
  // activity_recent are rejected with the locked sentence.
  Answer info = run(*t.app, "db_info");
  EXPECT_EQ(info.kind, CommandReply::Kind::Error);
  EXPECT_EQ(info.text, kLockedSentence);
  EXPECT_EQ(run(*t.app, "activity_recent").text, kLockedSentence);
  EXPECT_EQ(run(*t.app, "app_about").text, R"({"version":"0.6.0"})");
}

TEST(CoreCommands, OpenDatabaseCountsLiveRows) {
  TestApp t;
  auto conn = open_and_migrate(*t.app, nullptr);
  // Rows go in through the bare connection before it is moved into the application. Document c has
  // deleted_at set, so three rows must count as two.
  ASSERT_TRUE(conn->exec(R"sql(
    INSERT INTO documents (id, path, created_at, updated_at) VALUES ('a', 'a.pdf', 't', 't'), ('b', 'b.pdf', 't', 't');
    INSERT INTO documents (id, path, created_at, updated_at, deleted_at) VALUES ('c', 'c.pdf', 't', 't', 't');
    INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, created_at, updated_at)
      VALUES ('t', 'a', 1, 1, 'in', 1, 't', 't');
  )sql")
                  .ok());
  t.app->manage<Database>(std::move(*conn));
  auto details = nlohmann::json::parse(run(*t.app, "support_details").text).get<std::string>();
  EXPECT_NE(details.find("\nDocuments: 2\nTransactions: 1"), std::string::npos) << details;
  EXPECT_NE(details.back(), '\n');
  EXPECT_EQ(std::count(details.begin(), details.end(), '\n'), 3);
  EXPECT_EQ(run(*t.app, "db_info").text, R"({"path":")" + (t.data_dir() / "quillomere.db").string() +
                                             R"(","schema_version":)" + std::to_string(kSchemaVersion) +
                                             R"(,"documents":2})");
  // A null limit is accepted, while a negative one is rejected rather than treated as zero.
  EXPECT_EQ(run(*t.app, "activity_recent", {{"limit", nullptr}}).text, "[]");
  EXPECT_EQ(run(*t.app, "activity_recent", {{"limit", -1}}).kind, CommandReply::Kind::Error);
}

TEST(CoreCommands, UncountedDocumentsAreNull) {
  TestApp t;
  auto conn = open_and_migrate(*t.app, nullptr);
  // Renaming the table makes counting fail while the database stays open; db_info must then answer
  // with null documents instead of failing as a whole.
  ASSERT_TRUE(conn->exec("ALTER TABLE documents RENAME TO documents_elsewhere").ok());
  t.app->manage<Database>(std::move(*conn));
  EXPECT_EQ(run(*t.app, "db_info").text, R"({"path":")" + (t.data_dir() / "quillomere.db").string() +
                                             R"(","schema_version":)" + std::to_string(kSchemaVersion) +
                                             R"(,"documents":null})");
}

TEST(CoreCommands, AutostartAndHelpPage) {
  TestApp t;
  EXPECT_EQ(run(*t.app, "autostart_state").text, "false");
  EXPECT_EQ(run(*t.app, "autostart_set", {{"enabled", true}}).text, "true");
  EXPECT_EQ(run(*t.app, "autostart_state").text, "true");
  EXPECT_EQ(run(*t.app, "autostart_set", {{"enabled", false}}).text, "false");
  // The fault stays set for both calls below, so one platform reason appears behind two different
  // sentences, chosen by whether enabled was true or false.
  t.platform->fail_autostart = "permission denied";
  EXPECT_EQ(run(*t.app, "autostart_set", {{"enabled", true}}).text,
            "could not set Quillomere to start with the computer: permission denied");
  EXPECT_EQ(run(*t.app, "autostart_set", {{"enabled", false}}).text,
            "could not stop Quillomere starting with the computer: permission denied");

  EXPECT_EQ(run(*t.app, "support_forgot_passphrase").text, "null");
  EXPECT_EQ(t.platform->opened(), std::vector<std::string>{std::string("url:") + kMakerWebsite + "/forgot-passphrase"});
}

TEST(Autostart, EntryFileRoundTrip) {
  TempDir dir;
  EXPECT_FALSE(*autostart_enabled_at(dir.path()));
  ASSERT_TRUE(autostart_enable_at(dir.path(), "/opt/My \"Apps\"/quillomere").ok());
  EXPECT_TRUE(*autostart_enabled_at(dir.path()));
  const std::string entry = testing::read_file(autostart_entry_path(dir.path()));
  // The quotes in the path are escaped twice, once for the quoted argument and once for the entry
  // file's string value: a quote becomes backslash quote, then two backslashes and a quote. The
  // surrounding quotes keep the blank after My from splitting the path.
  EXPECT_NE(entry.find("Exec=\"/opt/My \\\\\"Apps\\\\\"/quillomere\" --startup\n"), std::string::npos) << entry;
  // The desktop shows the entry with the icon installed under the identifier.
  EXPECT_NE(entry.find("\nIcon=com.quillomere.desktop\n"), std::string::npos) << entry;
  ASSERT_TRUE(autostart_disable_at(dir.path()).ok());
  // Disabling again, with the entry already gone, is still a success.
  ASSERT_TRUE(autostart_disable_at(dir.path()).ok());
  EXPECT_FALSE(*autostart_enabled_at(dir.path()));
}

}  // namespace
}  // namespace quill
