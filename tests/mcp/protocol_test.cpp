// The request handling, in process: revisions, `_meta` rules, routing, result
// shapes per revision and the program name each era sends.
#include <gtest/gtest.h>

#include "mcp/mcp_protocol.h"
#include "mcp/mcp_tools.h"
#include "mcp_test_support.h"

namespace quill {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using quill::testing::modern_meta;

ordered_json result_of(const Dispatched& d) {
  if (auto* r = std::get_if<ordered_json>(&d)) return *r;
  ADD_FAILURE() << "not a result";
  return nullptr;
}

// The counterpart for refusals. On a result it records a failure and hands back a default
// RpcError, so the caller's code and message checks still run.
RpcError error_of(const Dispatched& d) {
  if (auto* e = std::get_if<RpcError>(&d)) return *e;
  ADD_FAILURE() << "not an error";
  return {};
}

// Puts a ClientInfo through the handshake and returns the same object. The answer is discarded
// unchecked; what matters is the state left behind, which makes later requests on this object
// count as part of a connection.
ClientInfo& initialized(ClientInfo& c, const std::string& version = "2025-11-25") {
  (void)mcp_dispatch_request(c, "initialize",
                             json{{"protocolVersion", version},
                                  {"capabilities", json::object()},
                                  {"clientInfo", {{"name", "Claude Desktop"}, {"version", "1.0"}}}});
  return c;
}

// The four handshake revisions are echoed back; anything else is answered with 2025-11-25 rather
// than an error, whether it is older, newer, null or a number. 2026-07-28 falls back too, although
// it is accepted in `_meta`: that revision is not reached through initialize.
TEST(McpProtocol, InitializeChoosesTheRevision) {
  const std::pair<json, const char*> cases[] = {
      {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"}, {"2025-06-18", "2025-06-18"},
      {"2025-11-25", "2025-11-25"}, {"2026-07-28", "2025-11-25"}, {"2027-01-01", "2025-11-25"},
      {"2024-01-01", "2025-11-25"}, {nullptr, "2025-11-25"},      {5, "2025-11-25"},
  };
  for (const auto& [asked, answered] : cases) {
    SCOPED_TRACE(asked.dump());
    ClientInfo c;
    auto r = result_of(mcp_dispatch_request(c, "initialize", json{{"protocolVersion", asked}}));
    EXPECT_EQ(r["protocolVersion"], answered);
    // The stored revision has to agree with the one the client was told.
    EXPECT_EQ(c.revision(), answered);
  }
}

TEST(McpProtocol, InitializeResultIsExact) {
  ClientInfo c;
  auto r = result_of(mcp_dispatch_request(c, "initialize", json{{"protocolVersion", "2025-06-18"}}));
  std::string instructions =
      "Quillomere holds this person's own documents on their own computer. It shares extracted facts only "
      "\xE2\x80\x94 never files, never whole documents \xE2\x80\x94 and only what they have explicitly allowed. "
      "When it refuses, the refusal text is Quillomere's own: relay it as written rather than guessing at a "
      "reason. The user can change or remove permission at any moment, so never answer what you can see from an "
      "earlier reply: call what_can_you_see again.";
  // size() counts bytes, so each of the two dashes, written as UTF-8 escapes, adds three to the
  // total.
  EXPECT_EQ(instructions.size(), 435u);
  // Comparing the dumped text pins the order of the keys as well as their values, since
  // ordered_json keeps insertion order.
  EXPECT_EQ(r.dump(), ordered_json({{"protocolVersion", "2025-06-18"},
                                    {"capabilities", {{"tools", ordered_json::object()}}},
                                    {"serverInfo", {{"name", "Quillomere"}, {"version", "0.6.0"}}},
                                    {"instructions", instructions}})
                          .dump());
}

// One request and its expected outcome. `initialize_first` decides whether the request arrives
// inside a connection, and `message` is compared only when `code` is not 0.
struct MetaCase {
  const char* name;
  bool initialize_first;
  const char* method;
  json meta;  // null: no _meta at all
  int code;   // 0: a result
  std::string message;
};

// Outside a connection, tools/list needs both `_meta` fields; after a handshake it may leave
// `_meta` out altogether. server/discover needs them even then, and ping before a handshake needs
// nothing.
TEST(McpProtocol, MetaRulesTable) {
  const std::string missing = "request _meta is missing or has malformed required fields: ";
  const std::string both =
      missing + "io.modelcontextprotocol/protocolVersion, io.modelcontextprotocol/clientCapabilities";
  json only_version = {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"}};
  json only_caps = {{"io.modelcontextprotocol/clientCapabilities", json::object()}};
  // A capabilities value of the wrong type is reported just like an absent one, and the message
  // names only that field because the version is fine.
  json bad_caps = {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"},
                   {"io.modelcontextprotocol/clientCapabilities", "yes"}};
  json unknown = {{"io.modelcontextprotocol/protocolVersion", "2030-01-01"},
                  {"io.modelcontextprotocol/clientCapabilities", json::object()}};
  // This value shows the order of the checks. Before a handshake the missing capabilities are
  // reported first, with -32602; in a connection the same `_meta` gets -32022, so there the
  // unknown revision is noticed first.
  json unknown_no_caps = {{"io.modelcontextprotocol/protocolVersion", "2030-01-01"}};
  // Ping depends on both the connection and the `_meta`: with modern `_meta` it gets a result
  // before any handshake, but after one it is refused as an unknown method, with the method name
  // as the message.
  const MetaCase cases[] = {
      {"ping before initialize", false, "ping", nullptr, 0, ""},
      {"ping before initialize, modern meta", false, "ping", modern_meta(), 0, ""},
      {"tools/list without meta", false, "tools/list", nullptr, -32602, both},
      {"tools/list only version", false, "tools/list", only_version, -32602,
       missing + "io.modelcontextprotocol/clientCapabilities"},
      {"tools/list only caps", false, "tools/list", only_caps, -32602,
       missing + "io.modelcontextprotocol/protocolVersion"},
      {"tools/list malformed caps", false, "tools/list", bad_caps, -32602,
       missing + "io.modelcontextprotocol/clientCapabilities"},
      {"unknown revision before initialize", false, "tools/list", unknown, -32022, "Unsupported protocol version"},
      {"unknown revision, no caps, before initialize", false, "tools/list", unknown_no_caps, -32602,
       missing + "io.modelcontextprotocol/clientCapabilities"},
      {"modern tools/list before initialize", false, "tools/list", modern_meta(), 0, ""},
      {"2025 meta before initialize", false, "tools/list", modern_meta("2025-06-18"), 0, ""},
      {"tools/list in a connection", true, "tools/list", nullptr, 0, ""},
      {"unknown revision in a connection", true, "tools/list", unknown_no_caps, -32022, "Unsupported protocol version"},
      {"modern without caps in a connection", true, "tools/list", only_version, -32602,
       missing + "io.modelcontextprotocol/clientCapabilities"},
      {"discover without meta in a connection", true, "server/discover", nullptr, -32602, both},
      {"discover with meta", false, "server/discover", modern_meta("2025-11-25"), 0, ""},
      {"ping in a connection", true, "ping", nullptr, 0, ""},
      {"modern ping in a connection", true, "ping", modern_meta(), -32601, "ping"},
  };
  for (const MetaCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a fresh ClientInfo, so a handshake made for one row cannot change the rules
    // for the next.
    ClientInfo info;
    if (c.initialize_first) initialized(info);
    json params = json::object();
    // A null meta leaves the key out entirely instead of sending `_meta` as null.
    if (!c.meta.is_null()) params["_meta"] = c.meta;
    Dispatched d = mcp_dispatch_request(info, c.method, params);
    if (c.code == 0) {
      // Successful rows are checked only for being a result; the shapes are covered by the tests
      // below.
      EXPECT_TRUE(std::holds_alternative<ordered_json>(d));
      continue;
    }
    RpcError e = error_of(d);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.message, c.message);
    // Only the unsupported revision error carries data. The expected text has 2030-01-01 written
    // into it, so a new -32022 row must ask for that same revision or this check has to change.
    if (c.code == -32022) {
      ASSERT_TRUE(e.data.has_value());
      EXPECT_EQ(
          e.data->dump(),
          R"({"requested":"2030-01-01","supported":["2024-11-05","2025-03-26","2025-06-18","2025-11-25","2026-07-28"]})");
    } else {
      EXPECT_FALSE(e.data.has_value());
    }
  }
}

// Every method is asked in both eras. The modern list results put resultType, ttlMs and cacheScope
// before the payload, while completion/complete gains only resultType.
TEST(McpProtocol, RoutingTable) {
  struct Case {
    const char* method;
    const char* classic;  // result under 2025-11-25, or "" for an error
    const char* modern;   // result under 2026-07-28, or "" for an error
  } cases[] = {
      {"prompts/list", R"({"prompts":[]})",
       R"({"resultType":"complete","ttlMs":0,"cacheScope":"private","prompts":[]})"},
      {"resources/list", R"({"resources":[]})",
       R"({"resultType":"complete","ttlMs":0,"cacheScope":"private","resources":[]})"},
      {"resources/templates/list", R"({"resourceTemplates":[]})",
       R"({"resultType":"complete","ttlMs":0,"cacheScope":"private","resourceTemplates":[]})"},
      {"completion/complete", R"({"completion":{"values":[]}})",
       R"({"resultType":"complete","completion":{"values":[]}})"},
      {"prompts/get", "", ""},
      {"resources/read", "", ""},
      {"resources/subscribe", "", ""},
      {"resources/unsubscribe", "", ""},
      {"subscriptions/listen", "", ""},
      {"logging/setLevel", "", ""},
      {"tasks/get", "", ""},
      {"tasks/update", "", ""},
      {"tasks/cancel", "", ""},
      {"skills/list", "", ""},
      {"skills/get", "", ""},
      {"resources/directory/read", "", ""},
      {"no/such/Method", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    ClientInfo info;
    initialized(info);
    // Both requests go through the same ClientInfo after one 2025-11-25 handshake, so the `_meta`
    // of each request, not the handshake, decides the shape of its answer.
    for (bool modern : {false, true}) {
      json params = modern ? json{{"_meta", modern_meta()}} : json::object();
      Dispatched d = mcp_dispatch_request(info, c.method, params);
      const char* want = modern ? c.modern : c.classic;
      // An empty expectation stands for method not found, whose message is the bare method name,
      // with its case kept as in no/such/Method.
      if (*want == '\0') {
        RpcError e = error_of(d);
        EXPECT_EQ(e.code, -32601);
        EXPECT_EQ(e.message, c.method);
      } else {
        EXPECT_EQ(result_of(d).dump(), want);
      }
    }
  }
}

TEST(McpProtocol, DiscoverResultIsExact) {
  ClientInfo info;
  auto r = result_of(mcp_dispatch_request(info, "server/discover", json{{"_meta", modern_meta()}}));
  EXPECT_EQ(r["resultType"], "complete");
  std::vector<std::string> keys;
  // Iteration follows insertion order, so comparing this list checks the order of the keys and
  // that there are no extra ones.
  for (auto& [k, v] : r.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"resultType", "supportedVersions", "capabilities", "instructions", "ttlMs",
                                            "cacheScope", "_meta"}));
  EXPECT_EQ(r["_meta"].dump(), R"({"io.modelcontextprotocol/serverInfo":{"name":"Quillomere","version":"0.6.0"}})");
  EXPECT_EQ(r["supportedVersions"].size(), 5u);
  // Answering discover must not be taken for a handshake: the ClientInfo stays unset.
  EXPECT_FALSE(info.has());
}

TEST(McpProtocol, ToolsListIsSortedWithTheSharedSchema) {
  ClientInfo info;
  initialized(info);
  // The cursor is accepted and has no effect: the whole list comes back at once.
  auto r = result_of(mcp_dispatch_request(info, "tools/list", json{{"cursor", "abc"}}));
  // A single key means that neither a next cursor nor any modern field slips into the classic
  // shape.
  ASSERT_EQ(r.size(), 1u);
  std::vector<std::string> names;
  for (auto& t : r["tools"]) {
    names.push_back(t["name"]);
    EXPECT_EQ(t["inputSchema"].dump(), R"({"type":"object","$schema":"https://json-schema.org/draft/2020-12/schema"})");
    std::vector<std::string> keys;
    for (auto& [k, v] : t.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "inputSchema"}));
  }
  // Vector equality pins the sorted order too, so a new tool has to be inserted at its
  // alphabetical place.
  EXPECT_EQ(names, (std::vector<std::string>{"monthly_summaries", "spending_by_category", "transactions_with_aliases",
                                             "transactions_with_real_names", "transactions_without_descriptions",
                                             "what_can_you_see"}));
  const std::map<std::string, size_t> lengths{{"what_can_you_see", 255},
                                              {"monthly_summaries", 231},
                                              {"transactions_without_descriptions", 356},
                                              {"transactions_with_aliases", 725},
                                              {"transactions_with_real_names", 459},
                                              {"spending_by_category", 724}};
  // Descriptions are pinned by byte length. at() throws for a name that is not in the map, so a
  // new tool needs an entry there as well as in the list of names.
  for (auto& t : r["tools"]) EXPECT_EQ(t["description"].get<std::string>().size(), lengths.at(t["name"]));

  auto modern = result_of(mcp_dispatch_request(info, "tools/list", json{{"_meta", modern_meta()}}));
  std::vector<std::string> keys;
  for (auto& [k, v] : modern.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"resultType", "ttlMs", "cacheScope", "tools"}));
  // The tool list is marked public, unlike the private empty lists in the routing table.
  EXPECT_EQ(modern["cacheScope"], "public");
}

TEST(McpProtocol, ToolsCallChecks) {
  ClientInfo info;
  initialized(info);
  // Tool names are matched exactly: different case, an empty name and a trailing space are all
  // refused, with the same message.
  for (const char* name : {"Monthly_Summaries", "", "monthly_summaries "}) {
    RpcError e = error_of(mcp_dispatch_request(info, "tools/call", json{{"name", name}}));
    EXPECT_EQ(e.code, -32602);
    EXPECT_EQ(e.message, "tool not found");
  }
  // Arguments of any keys behave like none; a value that is not an object is
  // the tool's own error result.
  for (json args : {json::object(), json{{"month", "2025-01"}, {"x", json::array({1, 2})}}, json(nullptr)}) {
    Dispatched d = mcp_dispatch_request(info, "tools/call", json{{"name", "monthly_summaries"}, {"arguments", args}});
    // A valid call yields a job rather than a result, so the dispatcher itself does not produce
    // the answer. The assertion is fatal because std::get on the next line would throw for any
    // other alternative.
    ASSERT_TRUE(std::holds_alternative<ToolCallJob>(d));
    EXPECT_EQ(std::get<ToolCallJob>(d).request, Request::MonthlySummaries);
  }
  // Arguments of the wrong type come back as a result with isError true, not as an RpcError, and
  // the text quotes the value that was sent.
  auto r = result_of(mcp_dispatch_request(info, "tools/call", json{{"name", "monthly_summaries"}, {"arguments", "x"}}));
  EXPECT_EQ(
      r.dump(),
      R"({"content":[{"type":"text","text":"failed to deserialize parameters: invalid type: string \"x\", expected struct Nothing"}],"isError":true})");
}

TEST(McpProtocol, ProgramNameInEachEra) {
  json meta_info = modern_meta();
  meta_info["io.modelcontextprotocol/clientInfo"] = {{"name", "Codex"}, {"version", "0.9"}};
  json meta_no_version = modern_meta();
  // A clientInfo with a name but no version is disregarded as a whole, so the expected program is
  // empty rather than Codex.
  meta_no_version["io.modelcontextprotocol/clientInfo"] = {{"name", "Codex"}};
  struct Case {
    const char* name;
    bool initialize_first;
    json meta;
    std::optional<std::string> program;
    bool modern;
  } cases[] = {
      {"handshake name wins over _meta", true, meta_info, "Claude Desktop", true},
      {"handshake name alone", true, nullptr, "Claude Desktop", false},
      {"no handshake: _meta clientInfo", false, meta_info, "Codex", true},
      {"no handshake: clientInfo without version", false, meta_no_version, std::nullopt, true},
      {"no handshake, no clientInfo", false, modern_meta(), std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientInfo info;
    if (c.initialize_first) initialized(info);
    json params{{"name", "what_can_you_see"}};
    if (!c.meta.is_null()) params["_meta"] = c.meta;
    Dispatched d = mcp_dispatch_request(info, "tools/call", params);
    ASSERT_TRUE(std::holds_alternative<ToolCallJob>(d));
    EXPECT_EQ(std::get<ToolCallJob>(d).program, c.program);
    // The era follows the request's `_meta` alone: the first row is modern despite its 2025-11-25
    // handshake, while its program name still comes from that handshake.
    EXPECT_EQ(std::get<ToolCallJob>(d).modern, c.modern);
  }
  // A handshake without clientInfo names no program.
  ClientInfo bare;
  (void)mcp_dispatch_request(bare, "initialize", json{{"protocolVersion", "2025-11-25"}});
  EXPECT_EQ(bare.name(), std::nullopt);
}

TEST(McpProtocol, ToolCallResultShapes) {
  EXPECT_EQ(tool_call_result("abc", false, false).dump(),
            R"({"content":[{"type":"text","text":"abc"}],"isError":false})");
  // Only the third argument differs from the call above; it puts resultType in front and, unlike
  // the modern lists, adds no ttlMs or cacheScope.
  EXPECT_EQ(tool_call_result("abc", false, true).dump(),
            R"({"resultType":"complete","content":[{"type":"text","text":"abc"}],"isError":false})");
  // Both fixed texts are pinned by their byte counts, so rewording one usually means updating its
  // number here.
  EXPECT_EQ(std::string(kNotOpenText).size(), 142u);
  EXPECT_EQ(std::string(kNotInTimeText).size(), 103u);
}

}  // namespace
}  // namespace quill
