// The request handling of the --mcp server: what the server says about itself,
// which protocol revision it answers with, the per-request `_meta` rules of the
// newest revision, the routing of every method, and the shape of each result
// per revision. The server offers tools and nothing else; every other method
// gets the standard answer of a server without that capability.
//
// Revisions known, oldest first: 2024-11-05, 2025-03-26, 2025-06-18,
// 2025-11-25 and 2026-07-28. The first four are set up with the `initialize`
// handshake; 2026-07-28 has none and carries the client's details in every
// request's `_meta`, so it is never the answer to `initialize`.
//
// Thread safety: ClientInfo is guarded by a reader-writer lock and may be used
// from any thread; the functions below are otherwise pure.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/thread_annotations.h"
#include "sharing/bridge_messages.h"

namespace quill {

inline constexpr std::array<std::string_view, 5> kKnownRevisions{"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25",
                                                                 "2026-07-28"};
inline constexpr std::string_view kModernRevision = "2026-07-28";

inline constexpr const char* kServerName = "Quillomere";
extern const char* const kServerInstructions;

inline constexpr const char* kMetaProtocolVersion = "io.modelcontextprotocol/protocolVersion";
inline constexpr const char* kMetaClientCapabilities = "io.modelcontextprotocol/clientCapabilities";
inline constexpr const char* kMetaClientInfo = "io.modelcontextprotocol/clientInfo";
inline constexpr const char* kMetaServerInfo = "io.modelcontextprotocol/serverInfo";

// JSON-RPC error codes this server sends.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kUnsupportedVersion = -32022;

// What the connection keeps of the client's `initialize`: the program name of
// its `clientInfo` and the revision answered. Only these two texts are kept, so
// nothing of a request's (possibly large) parameters outlives the request.
// Writing replaces what was there; nothing removes it.
class ClientInfo {
 public:
  // Keeps the name read from `params` (see name()) and the answered revision.
  void store(const nlohmann::json& params, std::string revision);
  bool has() const;
  // The `name` of the stored `clientInfo`, when it is an implementation record.
  std::optional<std::string> name() const;
  // The revision answered to `initialize`, once there was one.
  std::optional<std::string> revision() const;

 private:
  mutable SharedMutex mutex_;
  bool stored_ GUARDED_BY(mutex_) = false;
  std::optional<std::string> name_ GUARDED_BY(mutex_);
  std::optional<std::string> revision_ GUARDED_BY(mutex_);
};

// The revision answered to an `initialize` that asks for `requested`: the same
// when it is a known revision before 2026-07-28, else 2025-11-25.
std::string choose_initialize_revision(const nlohmann::json* requested);

// The whole `initialize` result for the chosen revision.
nlohmann::ordered_json initialize_result(std::string_view revision);

struct RpcError {
  int code = 0;
  std::string message;
  std::optional<nlohmann::ordered_json> data;
};

// A `tools/call` that passed every check and now needs the application.
struct ToolCallJob {
  Request request = Request::Hello;
  std::optional<std::string> program;
  bool modern = false;  // made under 2026-07-28: the result carries resultType
};

using Dispatched = std::variant<nlohmann::ordered_json, RpcError, ToolCallJob>;

// Answers one client request (anything but a notification). `params` is the
// request's params object, or null when it sent none.
Dispatched mcp_dispatch_request(ClientInfo& connection, std::string_view method, const nlohmann::json& params);

// The result of a tool call: one text item, no structured content.
nlohmann::ordered_json tool_call_result(const std::string& text, bool is_error, bool modern);

}  // namespace quill
