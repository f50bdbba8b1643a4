// The AI assistants whose settings can name Quillomere as their MCP server, and
// the writing of that entry from the connect screen. Two are known: the Claude
// desktop app (claude_desktop_config.json, object "mcpServers") and Codex,
// offered as ChatGPT (config.toml, table "mcp_servers"); in both the entry's
// key is "quillomere" and it runs this executable with "--mcp".
//
// Where the files live (one resolver for the window mode and --disconnect):
//   Claude app: $XDG_CONFIG_HOME (else ~/.config) / Claude / claude_desktop_config.json
//   ChatGPT:    $CODEX_HOME when set and not empty (else ~/.codex) / config.toml
//
// Every refusal leaves the file byte for byte as it was; JSON files keep their
// member order, TOML files their comments and layout (see toml_edit.h).
//
// Thread safety: no shared state; the commands run on the commands worker.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "connect/toml_edit.h"
#include "db/database.h"

namespace quill {

inline constexpr const char* kServerEntryKey = "quillomere";

enum class ConfigFormat { Json, Toml };

// One known assistant, built fresh on every call.
struct ConnectTarget {
  std::filesystem::path config_path;
  std::string key;   // "claude_desktop" or "chatgpt"
  std::string name;  // "Claude app" or "ChatGPT"
  std::string ai;    // "Claude" or "ChatGPT"
  std::optional<std::string> note;
  ConfigFormat format = ConfigFormat::Json;
};

// The reply element of connect_targets.
struct ConnectTargetStatus {
  std::string key;
  std::string name;
  std::string config_path;
  bool installed = false;
  bool added = false;
  std::string command;
  std::optional<std::string> note;
  std::string ai;
};
void to_json(nlohmann::ordered_json& j, const ConnectTargetStatus& s);

// The targets for a configuration folder and a home folder, either of which
// may be missing; CODEX_HOME is read here. Claude app first, then ChatGPT.
std::vector<ConnectTarget> connect_target_list(const std::optional<std::filesystem::path>& config_folder,
                                               const std::optional<std::filesystem::path>& home_folder);
// The targets for this process's environment (XDG_CONFIG_HOME, HOME, CODEX_HOME).
std::vector<ConnectTarget> resolve_connect_targets();

// The running executable. Failure: "could not find Quillomere's own path: {}".
Result<std::filesystem::path> own_program_path();

// The parsed file, nothing when it does not exist, or the refusal sentence.
// An empty or all-white-space JSON file reads as an empty object.
Result<std::optional<nlohmann::ordered_json>> read_json_config(const std::filesystem::path& path);
Result<std::optional<TomlDocument>> read_toml_config(const std::filesystem::path& path);

// Whether the server collection of the target's file holds our entry.
bool has_server_entry(const ConnectTarget& target);

std::vector<ConnectTargetStatus> assistant_config_status(const std::vector<ConnectTarget>& targets,
                                                         const std::string& command);

// The text a target's file should have with our entry set to run `command`;
// `existed` tells whether an entry was there before. Refusals leave no trace.
Result<std::string> json_with_entry(const ConnectTarget& target, const std::string& command, bool& existed);
Result<std::string> toml_with_entry(const ConnectTarget& target, const std::string& command, bool& existed);

// Commands of the connect screen.
Result<std::vector<ConnectTargetStatus>> connect_targets(App& app);
// Writes our entry into the file of the target called `key`; answers the file's path.
Result<std::string> connect_client(App& app, Database& db, const std::string& key);

}  // namespace quill
