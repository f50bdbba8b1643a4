// The real `quillomere --mcp` over pipes, against a fake bridge on a real Unix
// socket in a temporary runtime folder.
#include <gtest/gtest.h>

#include <fstream>

#include "mcp/mcp_server.h"
#include "mcp/mcp_tools.h"
#include "mcp_test_support.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using nlohmann::json;
using quill::testing::FakeBridge;
using quill::testing::McpProcess;
using quill::testing::TempDir;

class McpServerProcess : public ::testing::Test {
 protected:
  std::map<std::string, std::string> env(std::string wait_ms = "") {
    std::map<std::string, std::string> e{{"XDG_RUNTIME_DIR", dir_.path().string()},
                                         {"HOME", (dir_.path() / "home").string()}};
    if (!wait_ms.empty()) e["QUILLOMERE_TEST_ANSWER_WAIT_MS"] = wait_ms;
    return e;
  }
  static json call(int id, const std::string& tool) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}}}};
  }
  static void handshake(McpProcess& p, json client_info = {{"name", "Test Client"}, {"version", "1"}}) {
    p.send_json(testing::initialize_request(0, "2025-11-25", client_info));
    auto init = p.read_json();
    ASSERT_TRUE(init.has_value());
    ASSERT_EQ((*init)["result"]["protocolVersion"], "2025-11-25");
    p.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }
  static std::string text_of(const json& response) { return response["result"]["content"][0]["text"]; }

  TempDir dir_;
};

TEST_F(McpServerProcess, InputClosedBeforeAnyMessageFails) {
  McpProcess p(env());
  p.close_input();
  EXPECT_EQ(p.wait_exit(), 1);
  EXPECT_EQ(p.error_text(), "quillomere --mcp: standard input ended before the client's first message\n");
  EXPECT_EQ(p.rest_of_output(), "");
}

TEST_F(McpServerProcess, InputClosedAfterSetUpEndsQuietly) {
  McpProcess p(env());
  handshake(p);
  p.close_input();
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_EQ(p.error_text(), "");
}

TEST_F(McpServerProcess, BadLinesAreAnsweredAndReadingGoesOn) {
  McpProcess p(env());
  p.send("");
  p.send("this is not json");
  p.send(R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])");
  p.send(R"({"jsonrpc":"2.0","id":7,"result":{}})");  // a response from the client: ignored
  p.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  EXPECT_EQ(*p.read_line(), R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
  EXPECT_EQ(*p.read_line(), R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})");
  EXPECT_EQ(*p.read_line(), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  p.close_input();
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_EQ(p.error_text(), "");
}

TEST_F(McpServerProcess, NoApplicationGivesTheNotOpenTextAtOnce) {
  McpProcess p(env());
  handshake(p);
  for (int id = 1; id <= 6; ++id) p.send_json(call(id, testing::kToolNames[id - 1]));
  for (int i = 0; i < 6; ++i) {
    auto r = p.read_json();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(text_of(*r), kNotOpenText);
    EXPECT_EQ((*r)["result"]["isError"], false);
  }
}

TEST_F(McpServerProcess, RelaysAnswersAndSendsAHello) {
  struct Case {
    std::string reply;  // the raw bytes the bridge writes
    std::string text;   // what the tool answers
  } cases[] = {
      {"{\"text\":\"facts\"}\n", "facts"},
      {"  {\"text\":\"abc\",\"extra\":1}  \r\n", "abc"},
      {"{\"text\":\"\"}\n", ""},
      {"{}\n", kNotOpenText},
      {"", kNotOpenText},
      {"not json\n", kNotOpenText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    FakeBridge bridge(dir_.path(), [&](const std::string& line) {
      return line.find("\"hello\"") != std::string::npos ? std::string("{\"text\":\"Quillomere is here.\"}\n")
                                                         : c.reply;
    });
    McpProcess p(env());
    handshake(p);
    ASSERT_TRUE(bridge.wait_lines(1));  // the hello
    p.send_json(call(1, "spending_by_category"));
    auto r = p.read_json();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(text_of(*r), c.text);
    ASSERT_TRUE(bridge.wait_lines(2));
    auto lines = bridge.lines();
    EXPECT_EQ(lines[0].rfind(R"({"program":"Test Client","request":{"ask":"hello"},"sent_at":)", 0), 0u);
    EXPECT_EQ(lines[1].rfind(R"({"program":"Test Client","request":{"ask":"spending_by_category"},"sent_at":)", 0), 0u);
    EXPECT_EQ(lines[1].back(), '\n');
    EXPECT_GT(json::parse(lines[1])["sent_at"].get<uint64_t>(), 1'600'000'000'000ull);
  }
}

TEST_F(McpServerProcess, HelloWithoutClientInfoCarriesNoProgram) {
  FakeBridge bridge(dir_.path(), [](const std::string&) { return std::string("{\"text\":\"ok\"}\n"); });
  McpProcess p(env());
  handshake(p, nullptr);
  ASSERT_TRUE(bridge.wait_lines(1));
  EXPECT_EQ(bridge.lines()[0].rfind(R"({"program":null,"request":{"ask":"hello"},)", 0), 0u);
  // Other notifications start no request.
  p.send(R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":1,"progress":1}})");
  p.send(R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})");
  p.send(R"({"jsonrpc":"2.0","id":9,"method":"ping"})");
  ASSERT_TRUE(p.read_json().has_value());
  EXPECT_EQ(bridge.lines().size(), 1u);
}

TEST_F(McpServerProcess, ASlowAnswerIsCutShortWithoutHoldingUpOthers) {
  // The call is never answered, and its wait is long enough that a loaded
  // machine still answers the two after it first: the order shows no holding up.
  FakeBridge bridge(
      dir_.path(), [](const std::string&) { return std::string("{\"text\":\"hi\"}\n"); }, std::chrono::milliseconds(0),
      [](const std::string& line) { return line.find("\"hello\"") == std::string::npos; });
  McpProcess p(env("2000"));
  handshake(p);
  p.send_json(call(1, "monthly_summaries"));
  p.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  p.send(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})");
  auto first = p.read_json();
  auto second = p.read_json();
  ASSERT_TRUE(first && second);
  EXPECT_EQ((*first)["id"], 2);
  EXPECT_EQ((*second)["id"], 3);
  auto slow = p.read_json();
  ASSERT_TRUE(slow.has_value());
  EXPECT_EQ((*slow)["id"], 1);
  EXPECT_EQ(text_of(*slow), kNotInTimeText);
}

TEST_F(McpServerProcess, ModernClientWithoutHandshake) {
  FakeBridge bridge(dir_.path(), [](const std::string&) { return std::string("{\"text\":\"seen\"}\n"); });
  McpProcess p(env());
  json meta = testing::modern_meta();
  meta["io.modelcontextprotocol/clientInfo"] = {{"name", "Modern"}, {"version", "2"}};
  p.send_json({{"jsonrpc", "2.0"}, {"id", "d"}, {"method", "server/discover"}, {"params", {{"_meta", meta}}}});
  auto discover = p.read_json();
  ASSERT_TRUE(discover.has_value());
  EXPECT_EQ((*discover)["id"], "d");
  EXPECT_EQ((*discover)["result"]["resultType"], "complete");
  p.send_json({{"jsonrpc", "2.0"},
               {"id", 1},
               {"method", "tools/call"},
               {"params", {{"name", "what_can_you_see"}, {"_meta", meta}}}});
  auto r = p.read_json();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ((*r)["result"].dump(),
            R"({"content":[{"text":"seen","type":"text"}],"isError":false,"resultType":"complete"})");
  ASSERT_TRUE(bridge.wait_lines(1));
  EXPECT_EQ(bridge.lines()[0].rfind(R"({"program":"Modern","request":{"ask":"what_can_you_see"},)", 0), 0u);
  p.close_input();
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST_F(McpServerProcess, RefusesASocketThatIsNotASocket) {
  // A plain file in the socket's place is not the application.
  testing::write_file(dir_.path() / "quillomere.sock", "x");
  McpProcess p(env());
  handshake(p);
  p.send_json(call(1, "monthly_summaries"));
  auto r = p.read_json();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(text_of(*r), kNotOpenText);
}

// Nesting is refused at a fixed depth when the line is read, whatever the
// message: a deep `initialize` once exhausted the stack. The limit is exact:
// 128 levels pass, 129 are a parse error, and so is a 280 KB line of them.
TEST_F(McpServerProcess, DeepNestingIsAParseErrorAndReadingGoesOn) {
  auto nested = [](size_t arrays) {
    // The message object and `params` are two levels; the arrays add the rest.
    return R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"x":)" + std::string(arrays, '[') +
           std::string(arrays, ']') + R"(,"protocolVersion":"2025-06-18"}})";
  };
  const std::string parse_error = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
  McpProcess p(env());
  p.send(nested(140'000));
  p.send(nested(127));
  p.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"x","arguments":)" +
         std::string(50'000, '{') + "}}");
  p.send(nested(126));
  EXPECT_EQ(p.read_line(), parse_error);
  EXPECT_EQ(p.read_line(), parse_error);
  EXPECT_EQ(p.read_line(), parse_error);
  auto accepted = p.read_json();
  ASSERT_TRUE(accepted.has_value()) << "no answer to a message nested 128 levels deep";
  EXPECT_EQ((*accepted)["result"]["protocolVersion"], "2025-06-18");
  p.close_input();
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_EQ(p.error_text(), "");
}

// The most memory the process has held, in KiB (VmHWM).
long peak_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST_F(McpServerProcess, ALineOverTheLimitIsRefusedWithoutBeingHeldAndReadingGoesOn) {
  // A ping padded to exactly the limit, and the same one byte longer.
  auto ping = [](int id, size_t length) {
    const std::string head = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping","params":{"x":")";
    const std::string tail = R"("}})";
    return head + std::string(length - head.size() - tail.size(), 'a') + tail;
  };
  const std::string refused =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":")" + std::string(kLineTooLong) + R"("}})";
  McpProcess p(env());
  p.send(ping(1, kMaxMcpLineBytes));
  EXPECT_EQ(p.read_line(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
  p.send(ping(2, kMaxMcpLineBytes + 1));
  EXPECT_EQ(p.read_line(), refused);
  const long before = peak_kib(p.pid());
  ASSERT_GT(before, 0);
  // 64 MiB in one line: refused once, as soon as it passes the limit.
  p.send(ping(3, size_t{64} << 20));
  p.send(R"({"jsonrpc":"2.0","id":4,"method":"ping"})");
  EXPECT_EQ(p.read_line(), refused);
  EXPECT_EQ(p.read_line(), R"({"jsonrpc":"2.0","id":4,"result":{}})");
  EXPECT_LT(peak_kib(p.pid()) - before, 16 * 1024) << "the long line was held in memory";
  p.close_input();
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_EQ(p.error_text(), "");
}

// An id comes back exactly as it was written, also when it does not fit a
// 64-bit integer or is not an integer at all.
TEST_F(McpServerProcess, IdsComeBackAsWritten) {
  const char* ids[] = {"18446744073709551616",
                       "-9223372036854775809",
                       "18446744073709551615",
                       "-9223372036854775808",
                       "123456789012345678901234567890",
                       "1.5",
                       "2e3",
                       "0",
                       "\"x\""};
  McpProcess p(env());
  for (const char* id : ids) p.send(std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"method":"ping"})");
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(p.read_line(), std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"result":{}})");
  }
  // The same for an error answer and for a tool call answered later.
  p.send(R"({"jsonrpc":"2.0","id":99999999999999999999,"method":"tools/list"})");
  EXPECT_EQ(p.read_line(), R"({"jsonrpc":"2.0","id":99999999999999999999,"error":{"code":-32602,"message":)"
                           R"("request _meta is missing or has malformed required fields: )"
                           R"(io.modelcontextprotocol/protocolVersion, io.modelcontextprotocol/clientCapabilities"}})");
  handshake(p);
  p.send(
      R"({"jsonrpc":"2.0","id":340282366920938463463374607431768211456,"method":"tools/call","params":{"name":"what_can_you_see"}})");
  auto line = p.read_line();
  ASSERT_TRUE(line.has_value()) << "no answer to the tool call";
  EXPECT_EQ(line->rfind(R"({"jsonrpc":"2.0","id":340282366920938463463374607431768211456,"result":)", 0), 0u) << *line;
}

// Input that ends right after the handshake still lets the greeting reach the
// application and be answered before the process ends.
TEST_F(McpServerProcess, TheGreetingIsAnsweredBeforeTheProcessEnds) {
  FakeBridge bridge(
      dir_.path(), [](const std::string&) { return std::string("{\"text\":\"hi\"}\n"); },
      std::chrono::milliseconds(700));
  McpProcess p(env("5000"));
  handshake(p);
  p.close_input();
  EXPECT_EQ(p.wait_exit(), 0);
  ASSERT_EQ(bridge.lines().size(), 1u) << "the greeting never reached the application";
  EXPECT_EQ(bridge.lines()[0].rfind(R"({"program":"Test Client","request":{"ask":"hello"},)", 0), 0u);
  EXPECT_EQ(bridge.answered(), 1u) << "the process ended before the greeting was answered";
}

// An application that never answers greetings: hundreds of them hold up
// neither later calls nor the end of the process beyond one answer wait.
TEST_F(McpServerProcess, UnansweredGreetingsDoNotStarveCalls) {
  FakeBridge bridge(
      dir_.path(), [](const std::string&) { return std::string("{\"text\":\"served\"}\n"); },
      std::chrono::milliseconds(0),
      [](const std::string& line) { return line.find("\"hello\"") != std::string::npos; });
  McpProcess p(env("3000"));
  handshake(p);
  for (int i = 0; i < 600; ++i) p.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  p.send_json(call(1, "monthly_summaries"));
  auto r = p.read_json(std::chrono::seconds(20));
  ASSERT_TRUE(r.has_value()) << "no answer to the tool call";
  EXPECT_EQ(text_of(*r), "served");
  auto closed_at = std::chrono::steady_clock::now();
  p.close_input();
  EXPECT_EQ(p.wait_exit(), 0);
  // The pending greeting is waited for, but no longer than its answer wait.
  EXPECT_LT(std::chrono::steady_clock::now() - closed_at, std::chrono::seconds(9));
}

}  // namespace
}  // namespace quill
