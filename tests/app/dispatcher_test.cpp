// The dispatcher's argument reading, replies and rejections, on a table of
// test commands and on the real table.
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "db/database.h"
#include "db/open.h"
#include "support/fake_platform.h"

namespace quill {
namespace {

using testing::TestApp;

enum class Colour { Red, Green };

}  // namespace

// The anonymous namespace is closed around this because a specialization of ArgRead has to stand
// in a namespace that encloses the template. It must also come before test_table, whose args call
// reads a Colour.
template <>
struct ArgRead<Colour> {
  static std::optional<std::string> read(const nlohmann::json& v, Colour& out) {
    return read_variant(v, out, {{"red", Colour::Red}, {"green", Colour::Green}});
  }
};

namespace {

// Echoes every argument it read, so a test sees exactly what the body got.
CommandTable test_table() {
  CommandTable table;
  table.add("test_args", [](Invocation& in) {
    std::string text;
    int64_t whole = 0;
    uint64_t count = 0;
    bool flag = false;
    std::vector<std::string> list;
    std::optional<std::string> maybe;
    Colour colour = Colour::Red;
    // Arguments are read in the order of these name and variable pairs, and the first failure is
    // the one reported; moving a pair changes which sentence a call with several bad arguments
    // gets.
    if (Status s = in.args("someText", text, "whole", whole, "count", count, "flag", flag, "list", list, "maybe", maybe,
                           "colour", colour);
        !s.ok())
      return CommandReply::rejected(s.error());
    // The reply keeps its keys in the order they are added, and the expected text is compared as a
    // whole, so reordering these breaks the test.
    ReplyJson out = {{"text", text}, {"whole", whole}, {"count", count}, {"flag", flag}, {"list", list}};
    out["maybe"] = maybe ? ReplyJson(*maybe) : ReplyJson(nullptr);
    out["colour"] = colour == Colour::Red ? "red" : "green";
    return CommandReply::ok(out);
  });
  // The byte 0xff never occurs in UTF-8, so the body succeeds but its reply cannot be written as
  // JSON.
  table.add("test_bad_utf8", [](Invocation&) { return CommandReply::ok(std::string("a\xff")); });
  table.add("test_bytes", [](Invocation&) { return CommandReply::raw({1, 2, 3}); });
  // The guard is held when the fault is thrown, so it is released by unwinding from a FatalFault;
  // that is what leaves the database busy afterwards. The return type is spelled out because a
  // body that only throws would be deduced as void.
  table.add("test_fault", [](Invocation& in) -> CommandReply {
    auto guard = with_database(in.app().state<Database>());
    throw FatalFault("impossible");
  });
  table.add("test_out_of_memory", [](Invocation& in) -> CommandReply {
    auto guard = with_database(in.app().state<Database>());
    throw std::bad_alloc();
  });
  table.add("test_other_exception", [](Invocation& in) -> CommandReply {
    auto guard = with_database(in.app().state<Database>());
    throw std::runtime_error("a library's own complaint");
  });
  // Probes the database after a failed command: a guard left broken would come back as a
  // rejection, a usable one gives 1.
  table.add("test_reads", [](Invocation& in) -> CommandReply {
    auto guard = with_database(in.app().state<Database>());
    if (!guard.ok()) return CommandReply::rejected(guard.failure());
    auto one = guard->connection().query_int64("SELECT 1");
    if (!one.ok()) return CommandReply::rejected(one.failure());
    return CommandReply::ok(*one);
  });
  table.add("test_async", Runs::Async, [](Invocation&) { return CommandReply::ok(42); });
  return table;
}

// Counts the answers instead of only keeping the last, so a command that answers twice or not at
// all is noticed.
struct Call {
  bool handled = false;
  int answers = 0;
  Answer answer;
};

// An empty args stands for a call whose payload was bytes and not JSON. The callback refers to the
// local c, so this helper is only for answers given before dispatch_command returns.
Call call(App& app, const CommandTable& table, std::string_view name, std::optional<nlohmann::json> args) {
  Call c;
  c.handled = dispatch_command(app, table, name, std::move(args), [&](Answer a) {
    ++c.answers;
    c.answer = std::move(a);
  });
  return c;
}

// A call in which every argument is valid; tests copy it and spoil the keys they need. The maybe
// key is null, and extra is not a name test_args reads.
const nlohmann::json kGood = {{"someText", "hi"},   {"whole", -5},      {"count", 7},        {"flag", true},
                              {"list", {"a", "b"}}, {"maybe", nullptr}, {"colour", "green"}, {"extra", 1}};

TEST(Dispatcher, ReadsEveryKindAndIgnoresExtraKeys) {
  TestApp t;
  auto c = call(*t.app, test_table(), "test_args", kGood);
  ASSERT_TRUE(c.handled);
  ASSERT_EQ(c.answers, 1);
  ASSERT_EQ(c.answer.kind, CommandReply::Kind::Json) << c.answer.text;
  EXPECT_EQ(c.answer.text,
            R"({"text":"hi","whole":-5,"count":7,"flag":true,"list":["a","b"],"maybe":null,"colour":"green"})");
}

TEST(Dispatcher, RejectsEachBadArgumentWithItsSentence) {
  struct Case {
    const char* key;
    // Null is a wrong value to be tested in its own right, so it cannot also mean a missing key.
    nlohmann::json value;  // discarded = remove the key
    const char* sentence;
  } cases[] = {
      {"someText", nlohmann::json(nlohmann::json::value_t::discarded),
       "invalid args `someText` for command `test_args`: command test_args missing required key someText"},
      {"someText", nullptr, "invalid args `someText` for command `test_args`: invalid type: null, expected a string"},
      {"someText", nlohmann::json::array({"x"}),
       "invalid args `someText` for command `test_args`: invalid type: sequence, expected a string"},
      {"whole", 2.5, "invalid args `whole` for command `test_args`: invalid type: floating point `2.5`, expected i64"},
      {"whole", "3", "invalid args `whole` for command `test_args`: invalid type: string \"3\", expected i64"},
      {"whole", 18446744073709551615ull,
       "invalid args `whole` for command `test_args`: invalid value: integer `18446744073709551615`, expected i64"},
      {"count", -1, "invalid args `count` for command `test_args`: invalid value: integer `-1`, expected u64"},
      {"count", 1e30,
       "invalid args `count` for command `test_args`: invalid type: floating point `1e+30`, expected u64"},
      {"flag", 1, "invalid args `flag` for command `test_args`: invalid type: integer `1`, expected a boolean"},
      {"list", nlohmann::json::array({1}),
       "invalid args `list` for command `test_args`: invalid type: integer `1`, expected a string"},
      {"maybe", 5, "invalid args `maybe` for command `test_args`: invalid type: integer `5`, expected a string"},
      {"colour", "blue",
       "invalid args `colour` for command `test_args`: unknown variant `blue`, expected one of `red`, `green`"},
  };
  TestApp t;
  const CommandTable table = test_table();
  // A wrong type and a wrong range read differently: 2.5 for whole is an invalid type, but
  // 18446744073709551615, beyond the largest i64, is an invalid value, as is -1 for the unsigned
  // count.
  for (const Case& k : cases) {
    nlohmann::json args = kGood;
    if (k.value.is_discarded())
      args.erase(k.key);
    else
      args[k.key] = k.value;
    auto c = call(*t.app, table, "test_args", args);
    ASSERT_EQ(c.answers, 1);
    EXPECT_EQ(c.answer.kind, CommandReply::Kind::Error) << k.key;
    EXPECT_EQ(c.answer.text, k.sentence);
  }
}

TEST(Dispatcher, FirstFailingArgumentWinsAndOptionalsMayBeAbsent) {
  TestApp t;
  nlohmann::json args = kGood;
  args.erase("maybe");
  args["some_text"] = args["someText"];  // a snake_case key counts as absent
  args.erase("someText");
  args["count"] = -1;
  auto c = call(*t.app, test_table(), "test_args", args);
  EXPECT_EQ(c.answer.text,
            "invalid args `someText` for command `test_args`: command test_args missing required key someText");

  args = kGood;
  args.erase("maybe");
  c = call(*t.app, test_table(), "test_args", args);
  EXPECT_EQ(c.answer.kind, CommandReply::Kind::Json);
}

TEST(Dispatcher, BytesPayloadAndNonObjects) {
  TestApp t;
  auto c = call(*t.app, test_table(), "test_args", std::nullopt);
  EXPECT_EQ(c.answer.text,
            "invalid args `someText` for command `test_args`: command test_args expected a value for key someText but "
            "the IPC call used a bytes payload");
  // A command without arguments never looks at them.
  c = call(*t.app, test_table(), "test_bytes", std::nullopt);
  EXPECT_EQ(c.answer.kind, CommandReply::Kind::Bytes);
  EXPECT_EQ(c.answer.bytes, (std::vector<unsigned char>{1, 2, 3}));
}

TEST(Dispatcher, UnknownNamesAreLeftToTheFramework) {
  TestApp t;
  const CommandTable table = build_command_table();
  // Names match exactly: a capital letter, a trailing blank or an empty name all go unhandled, and
  // the callback is not run.
  for (const char* name : {"Db_info", "db_info ", "", "no_such_command_with_a_very_long_name"}) {
    auto c = call(*t.app, table, name, nlohmann::json::object());
    EXPECT_FALSE(c.handled) << name;
    EXPECT_EQ(c.answers, 0);
  }
  EXPECT_EQ(command_not_found("Vault_state"), "Command Vault_state not found");
}

TEST(Dispatcher, UnwritableReplyAndFaultsBecomeRejections) {
  TestApp t;
  // The database is really open, so the busy failure at the end comes from the fault and not from
  // a missing connection.
  auto conn = open_and_migrate(*t.app, nullptr);
  Database& db = t.app->manage<Database>(std::move(*conn));
  auto c = call(*t.app, test_table(), "test_bad_utf8", nlohmann::json::object());
  EXPECT_EQ(c.answer.kind, CommandReply::Kind::Error);
  EXPECT_EQ(c.answer.text, "path contains invalid UTF-8 characters");

  ::testing::internal::CaptureStderr();
  c = call(*t.app, test_table(), "test_fault", nlohmann::json::object());
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(c.answer.kind, CommandReply::Kind::Error);
  // The guard it held is broken for the rest of the run.
  EXPECT_EQ(with_database(db).error(), "database is busy");
}

// A failed allocation, or any exception but a fatal fault, is the failure of
// its own call: it is answered with a sentence and the next command is served.
TEST(Dispatcher, AnExceptionThatIsNoFaultLeavesTheGuardUsable) {
  TestApp t;
  auto conn = open_and_migrate(*t.app, nullptr);
  Database& db = t.app->manage<Database>(std::move(*conn));
  const CommandTable table = test_table();
  struct Case {
    const char* command;
    const char* sentence;
  };
  for (const Case& c :
       {Case{"test_out_of_memory", "Could not finish test_out_of_memory: there was not enough memory."},
        Case{"test_other_exception", "Could not finish test_other_exception: a library's own complaint."}}) {
    ::testing::internal::CaptureStderr();
    auto failed = call(*t.app, table, c.command, nlohmann::json::object());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed.answers, 1);
    EXPECT_EQ(failed.answer.kind, CommandReply::Kind::Error);
    EXPECT_EQ(failed.answer.text, c.sentence);
    // The same application is asked again straight after the failure; a broken guard would make
    // this an Error saying the database is busy.
    auto next = call(*t.app, table, "test_reads", nlohmann::json::object());
    EXPECT_EQ(next.answer.kind, CommandReply::Kind::Json) << c.command << " left: " << next.answer.text;
    EXPECT_EQ(next.answer.text, "1");
    EXPECT_TRUE(is_unlocked(db));
  }
}

TEST(Dispatcher, AsyncCommandsAnswerFromTheRuntime) {
  TestApp t;
  // Set before the dispatch, so the body waits in the fake platform's queue until run_queued.
  t.platform->queue_async = true;
  auto table = test_table();
  // Kept in the test's own scope instead of using call, because the callback writes to it after
  // dispatch_command has returned.
  Call c;
  c.handled = dispatch_command(*t.app, table, "test_async", nlohmann::json::object(), [&](Answer a) {
    ++c.answers;
    c.answer = std::move(a);
  });
  // Handled is already true though no answer exists yet: it says the name was found, not that the
  // body ran.
  EXPECT_TRUE(c.handled);
  EXPECT_EQ(c.answers, 0);
  t.platform->run_queued();
  EXPECT_EQ(c.answers, 1);
  EXPECT_EQ(c.answer.text, "42");
}

TEST(Dispatcher, NeverCrashesOnOddJson) {
  TestApp t;
  const CommandTable table = build_command_table();
  const nlohmann::json odd[] = {
      nullptr, 1, "x", nlohmann::json::array(), {{"limit", {{"a", 1}}}}, {{"limit", -0.0}}, {{"enabled", "true"}}};
  for (const std::string& name : table.names()) {
    // With a start position of 0, rfind can match only at the beginning, so this skips names that
    // start with vault_ or autostart.
    if (name.rfind("vault_", 0) == 0 || name.rfind("autostart", 0) == 0) continue;
    for (const auto& args : odd) {
      auto c = call(*t.app, table, name, args);
      // Any reply will do, a result or a rejection; what counts is that each call is handled and
      // answered exactly once.
      EXPECT_TRUE(c.handled);
      EXPECT_EQ(c.answers, 1);
    }
  }
}

}  // namespace
}  // namespace quill
