// The JSON writer against nlohmann's dump(): a reply written as text must be
// byte for byte the reply the dispatcher would have written from a tree.
#include "base/json_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace quill {
namespace {

// Writes one string as a whole document and returns its text. A failed write returns an empty
// text, which cannot match by chance: the dump of even an empty string is two quotes long.
std::string written_string(std::string_view text) {
  JsonWriter out;
  out.string(text);
  auto done = std::move(out).finish();
  EXPECT_TRUE(done.ok()) << done.error();
  return done.ok() ? done->text : "";
}

class JsonTextStrings : public testing::TestWithParam<std::string> {};

// The expected text is asked of the library at run time, so no escape is spelled out by hand here.
TEST_P(JsonTextStrings, EscapedAsTheTreeDumpEscapesThem) {
  EXPECT_EQ(written_string(GetParam()), nlohmann::ordered_json(GetParam()).dump());
}

// The 32 bytes 0x00 to 0x1F, pushed one at a time because the first is a NUL, which would end a C
// string.
std::string every_control_character() {
  std::string s;
  for (int c = 0; c < 0x20; ++c) s.push_back(static_cast<char>(c));
  return s;
}

// The length 12 keeps the text behind the NUL: 4 bytes before it, the NUL itself and 7 after. The
// last text ends in an escape, with no plain run following it.
INSTANTIATE_TEST_SUITE_P(Texts, JsonTextStrings,
                         testing::Values(std::string(), "plain", every_control_character(), "quote \" back \\ slash /",
                                         "delete \x7f kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                                         std::string("nul \0 inside", 12), "ends with escape\n"));

// Builds one value twice, as a tree and as a run of writer calls, and compares the bytes. The
// calls must follow the order in which the tree's keys were set, since ordered_json keeps
// insertion order. Commas and colons are the writer's own work: no call here asks for one.
TEST(JsonText, NumbersBooleansNullsAndNestingAsTheTreeWritesThem) {
  nlohmann::ordered_json tree = nlohmann::ordered_json::array();
  nlohmann::ordered_json row = nlohmann::ordered_json::object();
  row["low"] = std::numeric_limits<int64_t>::min();
  row["high"] = std::numeric_limits<int64_t>::max();
  row["zero"] = 0;
  row["yes"] = true;
  row["no"] = false;
  row["none"] = nullptr;
  row["empty"] = nlohmann::ordered_json::array();
  row["list"] = {"a", "b"};
  row["key \"quoted\""] = "v";
  tree.push_back(row);
  tree.push_back(nlohmann::ordered_json::object());

  JsonWriter out;
  out.begin_array();
  out.begin_object();
  out.key("low");
  out.number(std::numeric_limits<int64_t>::min());
  out.key("high");
  out.number(std::numeric_limits<int64_t>::max());
  out.key("zero");
  out.number(0);
  out.key("yes");
  out.boolean(true);
  out.key("no");
  out.boolean(false);
  out.key("none");
  // An absent optional is written as null; the one with a value further down is written as a plain
  // string.
  out.optional_string(std::nullopt);
  out.key("empty");
  out.begin_array();
  out.end_array();
  out.key("list");
  out.begin_array();
  out.string("a");
  out.optional_string(std::string("b"));
  out.end_array();
  out.key("key \"quoted\"");
  out.string("v");
  out.end_object();
  // An empty object after a filled one needs a comma before it and none inside.
  out.begin_object();
  out.end_object();
  out.end_array();
  auto done = std::move(out).finish();
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(done->text, tree.dump());
}

class JsonTextInvalidUtf8 : public testing::TestWithParam<std::string> {};

// Text the tree cannot write makes the whole answer the dispatcher's sentence.
TEST_P(JsonTextInvalidUtf8, RefusedAsTheTreeRefusesIt) {
  // Proves the premise first: the tree's strict dump throws on this text, so the writer is held to
  // the same refusal.
  EXPECT_THROW((void)nlohmann::ordered_json(GetParam()).dump(), nlohmann::json::type_error);
  JsonWriter out;
  // Good text before the bad string and a call after it change nothing: the writer takes them all
  // and the refusal comes out at finish(), in place of the text.
  out.begin_array();
  out.string("fine");
  out.string(GetParam());
  out.end_array();
  auto done = std::move(out).finish();
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), kInvalidUtf8Reply);
  EXPECT_EQ(done.code(), ErrorCode::invalid);
}

// Each is ill-formed in its own way: C0 AF spells "/" in two bytes, ED A0 80 would be U+D800, and
// F4 90 80 80 would be U+110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(Texts, JsonTextInvalidUtf8,
                         testing::Values("lone \x80 continuation", "overlong \xc0\xaf", "surrogate \xed\xa0\x80",
                                         "cut short \xe2\x82", "past the last \xf4\x90\x80\x80"));

}  // namespace
}  // namespace quill
