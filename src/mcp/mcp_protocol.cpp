// The --mcp server's request handling; see mcp_protocol.h. Apart from the server's loop, so every revision's rules
// and results are read and tested without a process.
#include "mcp/mcp_protocol.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/build_config.h"
#include "mcp/mcp_tools.h"

namespace quill {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The newest revision that is set up with `initialize`.
constexpr std::string_view kHandshakeRevision = "2025-11-25";

// Compares the whole text exactly against the header's table, so a revision added there is at once
// accepted here and listed by known_revisions().
bool is_known(std::string_view revision) {
  return std::find(kKnownRevisions.begin(), kKnownRevisions.end(), revision) != kKnownRevisions.end();
}

ordered_json known_revisions() {
  ordered_json list = ordered_json::array();
  for (std::string_view r : kKnownRevisions) list.push_back(std::string(r));
  return list;
}

// The empty object under "tools" announces tools without any optional extras. Both
// initialize_result() and discover_result() send it, so the two ways of meeting the server cannot
// disagree.
ordered_json capabilities() {
  return ordered_json{{"tools", ordered_json::object()}};
}

ordered_json server_implementation() {
  ordered_json info = ordered_json::object();
  info["name"] = kServerName;
  info["version"] = kAppVersion;
  return info;
}

// An empty list under `key`; under 2026-07-28 with the cache hints first.
ordered_json empty_list(const char* key, bool modern) {
  ordered_json result = ordered_json::object();
  if (modern) {
    result["resultType"] = "complete";
    result["ttlMs"] = 0;
    result["cacheScope"] = "private";
  }
  result[key] = ordered_json::array();
  return result;
}

ordered_json tools_list_result(bool modern) {
  std::vector<const McpTool*> sorted;
  for (const McpTool& tool : mcp_tool_list()) sorted.push_back(&tool);
  // Sorts pointers, so the tool table itself keeps its order and clients get the list by name,
  // however the table is arranged.
  std::stable_sort(sorted.begin(), sorted.end(), [](const McpTool* a, const McpTool* b) { return a->name < b->name; });
  ordered_json tools = ordered_json::array();
  for (const McpTool* tool : sorted) tools.push_back(tool_record(*tool));
  ordered_json result = ordered_json::object();
  if (modern) {
    result["resultType"] = "complete";
    result["ttlMs"] = 0;
    // Public here, unlike the other results: the list is built from the tool table and `modern`
    // alone, with nothing of the client in it.
    result["cacheScope"] = "public";
  }
  result["tools"] = std::move(tools);
  return result;
}

// Takes no `modern` flag: the result has this one shape, even when the request names an older
// known revision after a handshake.
ordered_json discover_result() {
  ordered_json result = ordered_json::object();
  result["resultType"] = "complete";
  result["supportedVersions"] = known_revisions();
  result["capabilities"] = capabilities();
  result["instructions"] = kServerInstructions;
  result["ttlMs"] = 0;
  result["cacheScope"] = "private";
  result["_meta"] = ordered_json{{kMetaServerInfo, server_implementation()}};
  return result;
}

// The error's message is the bare method name, with no data attached.
RpcError method_not_found(std::string_view method) {
  return RpcError{kMethodNotFound, std::string(method), {}};
}

}  // namespace

// The header's extern declaration gives this constant external linkage; without it, a const at
// namespace scope would be private to its source file.
const char* const kServerInstructions =
    "Quillomere holds this person's own documents on their own computer. It shares extracted facts "
    "only — never files, never whole documents — and only what they have explicitly allowed. When it "
    "refuses, the refusal text is Quillomere's own: relay it as written rather than guessing at a "
    "reason. The user can change or remove permission at any moment, so never answer what you can "
    "see from an earlier reply: call what_can_you_see again.";

void ClientInfo::store(const json& params, std::string revision) {
  std::optional<std::string> name;
  if (params.is_object()) {
    auto info = params.find("clientInfo");
    if (info != params.end() && info->is_object()) {
      // The name counts only when a string `version` stands beside it. {"name": "x"} alone leaves
      // `name` empty, which also clears a name kept from an earlier handshake.
      auto n = info->find("name");
      auto version = info->find("version");
      if (n != info->end() && n->is_string() && version != info->end() && version->is_string())
        name = n->get<std::string>();
    }
  }
  // Taken only after the parameters have been read, so readers wait for no more than a few moves,
  // and they see all three fields change together.
  WriterLock hold(mutex_);
  // Set even when no name was found: has() tells whether a handshake took place, not whether the
  // client named itself.
  stored_ = true;
  name_ = std::move(name);
  revision_ = std::move(revision);
}

bool ClientInfo::has() const {
  ReaderLock hold(mutex_);
  return stored_;
}

// Returns a copy made under the lock, so a later store() cannot change the text in the caller's
// hands.
std::optional<std::string> ClientInfo::name() const {
  ReaderLock hold(mutex_);
  return name_;
}

std::optional<std::string> ClientInfo::revision() const {
  ReaderLock hold(mutex_);
  return revision_;
}

std::string choose_initialize_revision(const json* requested) {
  if (requested != nullptr && requested->is_string()) {
    const std::string& r = requested->get_ref<const std::string&>();
    // Revisions are ISO dates, so comparing them as text orders them by time. "2025-06-18" is
    // returned as asked; "2025-01-01" is early enough but unknown, and "2026-07-28" is known but
    // not earlier, so both get 2025-11-25.
    if (r < kModernRevision && is_known(r)) return r;
  }
  return std::string(kHandshakeRevision);
}

ordered_json initialize_result(std::string_view revision) {
  ordered_json result = ordered_json::object();
  result["protocolVersion"] = std::string(revision);
  result["capabilities"] = capabilities();
  result["serverInfo"] = server_implementation();
  result["instructions"] = kServerInstructions;
  return result;
}

// A failed call is still an ordinary result, told apart by `isError`; RpcError is kept for
// requests that never reach a tool.
ordered_json tool_call_result(const std::string& text, bool is_error, bool modern) {
  ordered_json result = ordered_json::object();
  if (modern) result["resultType"] = "complete";
  result["content"] = ordered_json::array({ordered_json{{"type", "text"}, {"text", text}}});
  result["isError"] = is_error;
  return result;
}

Dispatched mcp_dispatch_request(ClientInfo& connection, std::string_view method, const json& params) {
  if (method == "initialize") {
    // Only the name and the revision are kept: the parameters themselves are
    // read in place, never copied.
    const json* requested = nullptr;
    if (params.is_object()) {
      // Points into `params` and is used only during this call. A value that is not a string is
      // passed on too and gets the default revision.
      if (auto it = params.find("protocolVersion"); it != params.end()) requested = &*it;
    }
    std::string revision = choose_initialize_revision(requested);
    // From here on has() is true, and later requests on this connection fall under the looser
    // rules below.
    connection.store(params, revision);
    return initialize_result(revision);
  }

  // The request's metadata, as far as the revision rules read it.
  const json* meta = nullptr;
  if (params.is_object()) {
    if (auto it = params.find("_meta"); it != params.end() && it->is_object()) meta = &*it;
  }
  // Stays empty both when the field is absent and when it is not a string, so missing_fields()
  // reports the two alike.
  std::optional<std::string> version;
  bool has_capabilities = false;
  if (meta != nullptr) {
    if (auto it = meta->find(kMetaProtocolVersion); it != meta->end() && it->is_string())
      version = it->get<std::string>();
    if (auto it = meta->find(kMetaClientCapabilities); it != meta->end() && it->is_object()) has_capabilities = true;
  }
  // Gathers both fields before answering, so a client lacking both learns of them in one message,
  // separated by ", ".
  auto missing_fields = [&]() -> std::optional<RpcError> {
    std::vector<std::string> missing;
    if (!version) missing.emplace_back(kMetaProtocolVersion);
    if (!has_capabilities) missing.emplace_back(kMetaClientCapabilities);
    if (missing.empty()) return std::nullopt;
    std::string message = "request _meta is missing or has malformed required fields: ";
    for (size_t i = 0; i < missing.size(); ++i) message += (i == 0 ? "" : ", ") + missing[i];
    return RpcError{kInvalidParams, std::move(message), {}};
  };
  // Reads *version, so it may be called only once `version` is known to be set; both uses below
  // check that first.
  auto unsupported = [&]() {
    ordered_json data = ordered_json::object();
    data["requested"] = *version;
    data["supported"] = known_revisions();
    return RpcError{kUnsupportedVersion, "Unsupported protocol version", std::move(data)};
  };

  // Without a handshake each request except ping must describe itself. The missing-field check has
  // to come first, because the next line dereferences `version`.
  if (!connection.has()) {
    if (method == "ping") return ordered_json::object();
    if (auto e = missing_fields()) return *e;
    if (!is_known(*version)) return unsupported();
  } else {
    // After a handshake the version may be left out, but one that is given must be known.
    if (version && !is_known(*version)) return unsupported();
    // An empty `version` equals no revision, so a plain request after a handshake skips this
    // check.
    if (method == "server/discover" || version == kModernRevision) {
      if (auto e = missing_fields()) return *e;
    }
  }
  // Decided by each request's own metadata, not by the handshake, so one connection may mix result
  // shapes.
  const bool modern = version == kModernRevision;

  // Reached only after a handshake; a ping without one was answered above.
  if (method == "ping") {
    if (modern) return method_not_found(method);
    return ordered_json::object();
  }
  if (method == "server/discover") return discover_result();
  if (method == "tools/list") return tools_list_result(modern);
  if (method == "tools/call") {
    std::string name;
    const json* arguments = nullptr;
    if (params.is_object()) {
      if (auto it = params.find("name"); it != params.end() && it->is_string()) name = it->get<std::string>();
      if (auto it = params.find("arguments"); it != params.end()) arguments = &*it;
    }
    const McpTool* tool = find_tool(name);
    // An unknown tool is a protocol error, whereas bad arguments to a known one give a tool result
    // with `isError` set.
    if (tool == nullptr) return RpcError{kInvalidParams, "tool not found", {}};
    if (auto reason = decode_nothing(arguments)) {
      // A parameter-decoding failure is the tool's own answer, flagged as an error.
      return tool_call_result(kDeserializePrefix + *reason, true, modern);
    }
    std::optional<std::string> program = connection.name();
    // The handshake's name wins; the request's own metadata is the fallback. `meta` is null here
    // when a request after a handshake carried none.
    if (!program) program = client_name_from_meta(meta);
    // Handed back instead of answered, so nothing here waits for the application; `modern` goes
    // along because the result is shaped later.
    return ToolCallJob{tool->request, std::move(program), modern};
  }
  if (method == "prompts/list") return empty_list("prompts", modern);
  if (method == "resources/list") return empty_list("resources", modern);
  if (method == "resources/templates/list") return empty_list("resourceTemplates", modern);
  if (method == "completion/complete") {
    ordered_json result = ordered_json::object();
    if (modern) result["resultType"] = "complete";
    result["completion"] = ordered_json{{"values", ordered_json::array()}};
    return result;
  }
  // Comes after the metadata checks, so without a handshake an unknown method lacking those fields
  // gets the invalid-parameters error instead.
  return method_not_found(method);
}

}  // namespace quill
