// The bridge lines: what the reader accepts and refuses, and the exact bytes
// the writers produce.
#include "sharing/bridge_messages.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

struct AskCase {
  const char* line;
  // When false, read_ask must return nothing, and the fields below are placeholders that are not
  // compared.
  bool ok;
  std::optional<std::string> program;
  Request request;
  // Unsigned 64-bit, so the table can hold the largest value, 18446744073709551615, exactly.
  std::optional<uint64_t> sent_at;
};

TEST(BridgeMessages, ReadAskTable) {
  // Unknown keys are skipped, and a key repeated inside a skipped value does no harm, while a
  // repeated program or ask refuses the line. An array is read by position: program, request,
  // sent_at. The kind is case sensitive, so "Hello" is refused, and sent_at takes only a whole
  // number from 0 up, not -1, 1.5 or "5".
  const AskCase cases[] = {
      {R"({"request":{"ask":"hello"}})", true, std::nullopt, Request::Hello, std::nullopt},
      {R"({"sent_at":5,"request":{"ask":"hello"},"program":null,"extra":[1,2]})", true, std::nullopt, Request::Hello,
       5},
      {R"({"program":"x","request":{"ask":"hello","mode":"full"}})", true, "x", Request::Hello, std::nullopt},
      {R"({"program":"x","request":{"ask":"Hello"}})", false, {}, Request::Hello, {}},
      {R"({"program":"x","request":{}})", false, {}, Request::Hello, {}},
      {R"({"program":"x"})", false, {}, Request::Hello, {}},
      {R"({"program":"x","program":"y","request":{"ask":"hello"}})", false, {}, Request::Hello, {}},
      {R"({"program":"x","request":{"ask":"hello","ask":"hello"}})", false, {}, Request::Hello, {}},
      {R"({"program":"x","request":{"ask":"hello"}} trailing)", false, {}, Request::Hello, {}},
      {"{\"program\":\"x\",\"request\":{\"ask\":\"hello\"}}  \r", true, "x", Request::Hello, std::nullopt},
      {R"(["x",{"ask":"hello"},null])", true, "x", Request::Hello, std::nullopt},
      {R"({"request":{"ask":"spending_by_category"},"sent_at":18446744073709551615})", true, std::nullopt,
       Request::SpendingByCategory, 18446744073709551615ull},
      {R"({"request":{"ask":"hello"},"sent_at":-1})", false, {}, Request::Hello, {}},
      {R"({"request":{"ask":"hello"},"sent_at":1.5})", false, {}, Request::Hello, {}},
      {R"({"request":{"ask":"hello"},"sent_at":"5"})", false, {}, Request::Hello, {}},
      {R"({"request":{"ask":"hello"},"program":7})", false, {}, Request::Hello, {}},
      {R"({"request":{"ask":"hello"},"extra":{"program":1,"program":2}})", true, std::nullopt, Request::Hello,
       std::nullopt},
      {"", false, {}, Request::Hello, {}},
  };
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.line);
    auto ask = read_ask(c.line);
    // Has to be an assertion that stops the test, since the lines below dereference the result.
    ASSERT_EQ(ask.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(ask->program, c.program);
    EXPECT_EQ(ask->request, c.request);
    EXPECT_EQ(ask->sent_at, c.sent_at);
  }
}

TEST(BridgeMessages, ReadsAVeryLongLineWhole) {
  // The size comes back as 100,000 only if no fixed buffer or length limit cut the name on the
  // way.
  std::string name(100'000, 'n');
  auto ask = read_ask(R"({"program":")" + name + R"(","request":{"ask":"monthly_summaries"},"sent_at":1})");
  ASSERT_TRUE(ask.has_value());
  EXPECT_EQ(ask->program->size(), name.size());
}

TEST(BridgeMessages, WriteAskKeepsKeyOrderAndIsCompact) {
  // The whole line is compared as bytes, so a changed key order or an added space fails here even
  // though a JSON reader would not care.
  Ask ask{"Claude Desktop", Request::SpendingByCategory, 1750000000123ull};
  EXPECT_EQ(write_ask(ask),
            R"({"program":"Claude Desktop","request":{"ask":"spending_by_category"},"sent_at":1750000000123})");
  // A missing program is written as null, not left out, and a time of 0 is written as a number
  // like any other.
  Ask none{std::nullopt, Request::Hello, 0};
  EXPECT_EQ(write_ask(none), R"({"program":null,"request":{"ask":"hello"},"sent_at":0})");
  // Every kind survives the trip.
  for (Request r :
       {Request::Hello, Request::WhatCanYouSee, Request::MonthlySummaries, Request::TransactionsWithoutDescriptions,
        Request::TransactionsWithAliases, Request::TransactionsWithRealNames, Request::SpendingByCategory}) {
    // Writing and reading must agree on the word for each kind. A kind added to Request has to be
    // added to this list by hand to be covered.
    auto back = read_ask(write_ask(Ask{"p", r, 9}));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->request, r);
  }
}

TEST(BridgeMessages, WriteReplyKeepsUtf8AndEscapesLineFeeds) {
  EXPECT_EQ(write_reply(Reply{"a\nb \xE2\x80\x94 c"}), "{\"text\":\"a\\nb \xE2\x80\x94 c\"}");
}

// Blanks around the object are dropped, including the Unicode ones: C2 A0 is U+00A0 and E3 80 80
// is U+3000. An empty text is still a reply, unlike a missing or numeric one. A second object on
// the line or a byte that is not UTF-8 refuses the whole line.
TEST(BridgeMessages, ReadReplyTable) {
  struct Case {
    const char* line;
    std::optional<std::string> text;
  } cases[] = {
      {R"({"text":"abc","extra":1})", "abc"},
      {"  \t{\"text\":\"abc\"}\r\n", "abc"},
      {"\xC2\xA0{\"text\":\"nbsp\"}\xE3\x80\x80\n", "nbsp"},
      {R"({"text":""})", ""},
      {R"(["only"])", "only"},
      {R"({})", std::nullopt},
      {R"({"text":5})", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {R"({"text":"a"} {"text":"b"})", std::nullopt},
      {"{\"text\":\"\xFF\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto reply = read_reply(c.line);
    // Compares presence first, so the expected text is dereferenced below only when it exists.
    ASSERT_EQ(reply.has_value(), c.text.has_value());
    if (reply) {
      EXPECT_EQ(reply->text, *c.text);
    }
  }
}

}  // namespace
}  // namespace quill
