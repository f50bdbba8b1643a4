// One-line command bindings: what the body's parameters ask for is supplied
// from the application or read from the call in order, and the failure's kind
// travels with its sentence.
#include "app/command_binding.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "support/fake_platform.h"

namespace quill {
namespace {

using testing::TestApp;

// The App and Database parameters are supplied by the application, while text, count and secret
// come from the call. The answer joins what arrived with slashes, so a swapped or lost argument
// shows: text hi, count 3 and secret s3 give hi/3/s3/ followed by the database state.
Result<std::string> describe(App& app, Database& db, const std::string& text, std::optional<int64_t> count,
                             const SecretText& secret) {
  (void)app;
  // A database that cannot be used is written into the text rather than returned as a failure, so
  // the reply stays Json even while locked.
  auto guard = with_database(db);
  const std::string state = guard.ok() ? "open" : guard.error();
  return text + "/" + (count ? std::to_string(*count) : "none") + "/" + secret.str() + "/" + state;
}

// Fails with not_found, a kind that differs from the invalid kind of argument errors, so the tests
// can tell the two apart.
Status refuse(const std::string& why) {
  return fail(why, ErrorCode::not_found);
}

// Returns as soon as dispatch_command does, so it suits only commands that answer during the
// dispatch: the callback writes to a local that is gone afterwards. Whether the name was handled
// is not looked at, and an unknown one would yield a default Answer.
Answer call(App& app, const CommandTable& table, std::string_view name, nlohmann::json args) {
  Answer out;
  dispatch_command(app, table, name, std::move(args), [&](Answer a) { out = std::move(a); });
  return out;
}

CommandTable table() {
  CommandTable t;
  // Names are given only for parameters read from the call: describe takes five parameters but has
  // three names, matched in order after App and Database.
  t.add("test_describe", command(describe, "text", "count", "secret"));
  t.add("test_refuse", command(refuse, "why"));
  t.add("test_lambda",
        command([](const std::vector<std::string>& list) { return Result<size_t>(list.size()); }, "list"));
  return t;
}

TEST(CommandBinding, SuppliesStatesAndReadsArgumentsInOrder) {
  TestApp t;
  t.app->manage<Database>();
  const CommandTable tbl = table();
  Answer a = call(*t.app, tbl, "test_describe", {{"text", "hi"}, {"count", 3}, {"secret", "s3"}});
  ASSERT_EQ(a.kind, CommandReply::Kind::Json) << a.text;
  // The test application has no open database: the state reached the body.
  EXPECT_EQ(a.text, "\"hi/3/s3/Quillomere is locked. Open it and enter your passphrase.\"");
  // A missing count becomes an empty optional and reads none; an empty secret is accepted and
  // leaves nothing between its slashes.
  a = call(*t.app, tbl, "test_describe", {{"text", "hi"}, {"secret", ""}});
  EXPECT_EQ(a.text, "\"hi/none//Quillomere is locked. Open it and enter your passphrase.\"");
  a = call(*t.app, tbl, "test_lambda", {{"list", {"a", "b"}}});
  EXPECT_EQ(a.text, "2");
}

TEST(CommandBinding, FirstBadArgumentRejectsWithTheInvalidKind) {
  TestApp t;
  t.app->manage<Database>();
  const CommandTable tbl = table();
  // Text and count both have the wrong type and secret is absent, yet only text is reported,
  // because the first failure decides the answer.
  Answer a = call(*t.app, tbl, "test_describe", {{"text", 1}, {"count", "x"}});
  ASSERT_EQ(a.kind, CommandReply::Kind::Error);
  EXPECT_EQ(a.text, "invalid args `text` for command `test_describe`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(a.code, ErrorCode::invalid);
}

TEST(CommandBinding, TheBodysFailureKeepsItsKind) {
  TestApp t;
  t.app->manage<Database>();
  Answer a = call(*t.app, table(), "test_refuse", {{"why", "that category is no longer there"}});
  ASSERT_EQ(a.kind, CommandReply::Kind::Error);
  EXPECT_EQ(a.text, "that category is no longer there");
  EXPECT_EQ(a.code, ErrorCode::not_found);
}

TEST(CommandBinding, BodiesAnswerInEveryForm) {
  TestApp t;
  // Declared before the table because the test_nothing body keeps a reference to it.
  int touched = 0;
  CommandTable tbl;
  // A text read as a view of the call's own argument; a plain value; nothing;
  // a reply the body shapes itself.
  tbl.add("test_view", command([](std::string_view text) { return std::string(text) + "!"; }, "text"));
  tbl.add("test_nothing", command([&touched] { ++touched; }));
  tbl.add("test_bytes", command([] { return CommandReply::raw({1, 2}); }));
  tbl.add("test_optional_view", command(
                                    [](std::optional<std::string_view> text) {
                                      return text ? ReplyJson(std::string(*text)) : ReplyJson(nullptr);
                                    },
                                    "text"));

  Answer a = call(*t.app, tbl, "test_view", {{"text", "hi"}});
  ASSERT_EQ(a.kind, CommandReply::Kind::Json) << a.text;
  EXPECT_EQ(a.text, "\"hi!\"");
  a = call(*t.app, tbl, "test_view", {{"text", 5}});
  ASSERT_EQ(a.kind, CommandReply::Kind::Error);
  EXPECT_EQ(a.text, "invalid args `text` for command `test_view`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(a.code, ErrorCode::invalid);

  a = call(*t.app, tbl, "test_nothing", nlohmann::json::object());
  // A body that returns void is answered with JSON null.
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(touched, 1);
  a = call(*t.app, tbl, "test_bytes", nlohmann::json::object());
  ASSERT_EQ(a.kind, CommandReply::Kind::Bytes);
  EXPECT_EQ(a.bytes, (std::vector<unsigned char>{1, 2}));
  EXPECT_EQ(call(*t.app, tbl, "test_optional_view", {{"text", "x"}}).text, "\"x\"");
  EXPECT_EQ(call(*t.app, tbl, "test_optional_view", nlohmann::json::object()).text, "null");
}

TEST(ErrorCodes, LockedAndBusyDatabaseFailuresSayTheirKind) {
  TestApp t;
  t.app->manage<Database>();
  auto locked = with_database(t.app->state<Database>());
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.code(), ErrorCode::locked);
  EXPECT_STREQ(error_code_name(locked.code()), "locked");
  // No database was ever opened here, yet the next failure is busy and not locked: a broken slot
  // is reported ahead of a locked one.
  t.app->state<Database>().slot().TEST_mark_broken();
  auto busy = with_database(t.app->state<Database>());
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), "database is busy");
  EXPECT_EQ(busy.code(), ErrorCode::busy);
  // Passing a failure on keeps its kind.
  Status passed = busy.failure();
  EXPECT_EQ(passed.code(), ErrorCode::busy);
}

}  // namespace
}  // namespace quill
