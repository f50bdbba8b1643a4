// The AI assistants that can name Quillomere as their server, and writing that entry; see connect_targets.h. One
// file knows each assistant's file and key, for the connect screen and the --disconnect mode alike.
#include "connect/connect_targets.h"

#include <cstdlib>
#include <system_error>

#include "app/change_events.h"
#include "base/system_error.h"
#include "connect/config_file.h"
#include "db/action_log.h"
#include "platform/xdg_paths.h"

namespace quill {
namespace {

using nlohmann::ordered_json;

// An empty variable counts as unset, so callers can take the first character of a returned value
// without checking its length. The text is copied because getenv's buffer belongs to the
// environment.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

std::string untouched(const std::filesystem::path& path, const std::string& what) {
  return path_text(path) + " " + what + ", so Quillomere has not touched it.";
}

// The parser's message without the library's "[json.exception.…] " tag.
std::string json_parser_message(const std::string& what) {
  if (!what.empty() && what.front() == '[') {
    size_t close = what.find("] ");
    if (close != std::string::npos) return what.substr(close + 2);
  }
  return what;
}

// Looks at the folder that would hold `file`, not at the file, so an assistant that has not
// written its settings yet still counts as installed. A lookup error counts as no folder.
bool folder_exists(const std::filesystem::path& file) {
  if (!file.has_parent_path()) return false;
  std::error_code ec;
  return std::filesystem::exists(file.parent_path(), ec) && !ec;
}

}  // namespace

void to_json(ordered_json& j, const ConnectTargetStatus& s) {
  j = ordered_json::object();
  j["key"] = s.key;
  j["name"] = s.name;
  j["config_path"] = s.config_path;
  j["installed"] = s.installed;
  j["added"] = s.added;
  j["command"] = s.command;
  // An absent note is sent as null, so the reply has the same members for every target.
  j["note"] = s.note ? ordered_json(*s.note) : ordered_json(nullptr);
  j["ai"] = s.ai;
}

// A target whose folder cannot be worked out is left out rather than listed with a guessed path.
// With neither folder nor CODEX_HOME the list is empty.
std::vector<ConnectTarget> connect_target_list(const std::optional<std::filesystem::path>& config_folder,
                                               const std::optional<std::filesystem::path>& home_folder) {
  std::vector<ConnectTarget> targets;
  if (config_folder) {
    targets.push_back(ConnectTarget{*config_folder / "Claude" / "claude_desktop_config.json", "claude_desktop",
                                    "Claude app", "Claude", std::nullopt, ConfigFormat::Json});
  }
  std::optional<std::filesystem::path> codex;
  // CODEX_HOME wins over the home folder and works without one. With HOME=/home/u and no
  // CODEX_HOME the file is /home/u/.codex/config.toml.
  if (auto v = env_text("CODEX_HOME"))
    codex = std::filesystem::path(*v);
  else if (home_folder)
    codex = *home_folder / ".codex";
  if (codex) {
    targets.push_back(
        ConnectTarget{*codex / "config.toml", "chatgpt", "ChatGPT", "ChatGPT", std::nullopt, ConfigFormat::Toml});
  }
  return targets;
}

std::vector<ConnectTarget> resolve_connect_targets() {
  std::optional<std::filesystem::path> home;
  if (auto v = env_text("HOME")) home = std::filesystem::path(*v);
  std::optional<std::filesystem::path> config;
  // A relative XDG_CONFIG_HOME is passed over, as the XDG base directory rules ask, and the home
  // folder decides instead: "conf" with HOME=/home/u gives /home/u/.config. env_text never yields
  // an empty string, so front() has a character to read.
  if (auto v = env_text("XDG_CONFIG_HOME"); v && v->front() == '/')
    config = std::filesystem::path(*v);
  else if (home)
    config = *home / ".config";
  return connect_target_list(config, home);
}

Result<std::filesystem::path> own_program_path() {
  auto exe = own_executable();
  if (!exe.ok()) return fail("could not find Quillomere's own path: " + exe.error(), exe.code());
  return exe;
}

// The result has three states that callers must test in order: a failure (unreadable or invalid),
// success holding nothing (no such file), and success holding a document. The document can be any
// JSON value, so callers check for an object themselves.
Result<std::optional<ordered_json>> read_json_config(const std::filesystem::path& path) {
  auto text = read_config_text(path);
  if (!text.ok()) return text.failure();
  if (!*text) return std::optional<ordered_json>();
  const std::string& t = **text;
  // The parser would reject a blank file, which would block adding the entry, so blank text is
  // answered before parsing.
  if (t.find_first_not_of(" \t\r\n") == std::string::npos) return std::optional<ordered_json>(ordered_json::object());
  try {
    return std::optional<ordered_json>(ordered_json::parse(t));
  } catch (const ordered_json::exception& e) {
    return fail(path_text(path) + " is not valid JSON (" + json_parser_message(e.what()) +
                "), so Quillomere has not touched it. Fix or remove that file and try again.");
  }
}

Result<std::optional<TomlDocument>> read_toml_config(const std::filesystem::path& path) {
  auto text = read_config_text(path);
  if (!text.ok()) return text.failure();
  if (!*text) return std::optional<TomlDocument>();
  auto doc = TomlDocument::parse(std::move(**text));
  if (!doc.ok())
    return fail(path_text(path) + " is not valid TOML (" + doc.error() +
                    "), so Quillomere has not touched it. Fix or remove that file and try again.",
                doc.code());
  return std::optional<TomlDocument>(std::move(*doc));
}

// A file that cannot be read or parsed, or whose collection has the wrong shape, answers false
// rather than an error. The connect screen can then still list the target, and the reason surfaces
// when connect_client tries to write.
bool has_server_entry(const ConnectTarget& target) {
  if (target.format == ConfigFormat::Json) {
    auto doc = read_json_config(target.config_path);
    if (!doc.ok() || !*doc || !(*doc)->is_object()) return false;
    auto servers = (*doc)->find("mcpServers");
    return servers != (*doc)->end() && servers->is_object() && servers->contains(kServerEntryKey);
  }
  auto doc = read_toml_config(target.config_path);
  if (!doc.ok() || !*doc) return false;
  const toml::table* servers = (*doc)->root().get_as<toml::table>("mcp_servers");
  return servers != nullptr && servers->contains(kServerEntryKey);
}

std::vector<ConnectTargetStatus> assistant_config_status(const std::vector<ConnectTarget>& targets,
                                                         const std::string& command) {
  std::vector<ConnectTargetStatus> out;
  for (const ConnectTarget& t : targets) {
    // Installed comes from the folder and added from the file's contents, so the two can differ.
    // Added only means that an entry exists; its command is not compared with `command`.
    out.push_back(ConnectTargetStatus{t.key, t.name, path_text(t.config_path), folder_exists(t.config_path),
                                      has_server_entry(t), command, t.note, t.ai});
  }
  return out;
}

Result<std::string> json_with_entry(const ConnectTarget& target, const std::string& command, bool& existed) {
  auto doc = read_json_config(target.config_path);
  if (!doc.ok()) return doc.failure();
  // A missing file starts as an empty object, so the same steps build a new file and extend an old
  // one.
  ordered_json root = *doc ? std::move(**doc) : ordered_json::object();
  if (!root.is_object())
    return fail(path_text(target.config_path) + " is JSON but not an object, so Quillomere has not touched it.");
  if (!root.contains("mcpServers")) root["mcpServers"] = ordered_json::object();
  // This reference points into root, and ordered_json keeps an object's members in a vector, so no
  // member may be added to root while it is in use.
  ordered_json& servers = root["mcpServers"];
  if (!servers.is_object())
    return fail(path_text(target.config_path) +
                " has an mcpServers that is not a list of servers, so Quillomere has not touched it.");
  // Must be read before the assignment below, after which the key is present in every case.
  existed = servers.contains(kServerEntryKey);
  ordered_json entry = ordered_json::object();
  entry["command"] = command;
  entry["args"] = ordered_json::array({"--mcp"});
  // The entry is replaced as a whole, unlike the TOML side, which sets single keys. Other servers
  // keep their places.
  servers[kServerEntryKey] = std::move(entry);
  // The replace handler writes U+FFFD for invalid UTF-8, where dump's default would throw.
  return root.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

Result<std::string> toml_with_entry(const ConnectTarget& target, const std::string& command, bool& existed) {
  auto doc = read_toml_config(target.config_path);
  if (!doc.ok()) return doc.failure();
  TomlDocument empty = *TomlDocument::parse("");
  // Binds to the parsed file or to the empty document without copying, so both must outlive the
  // toml_set_entry call.
  const TomlDocument& d = *doc ? **doc : empty;
  const toml::node* servers = d.root().get("mcp_servers");
  // toml_set_entry refuses these shapes too, but only with its general layout message; checking
  // here gives a sentence that names the problem.
  if (servers != nullptr && !servers->is_table())
    return fail(untouched(target.config_path, "has an mcp_servers that is not a list of servers"));
  const toml::node* entry = servers != nullptr ? servers->as_table()->get(kServerEntryKey) : nullptr;
  existed = entry != nullptr;
  if (entry != nullptr && !entry->is_table())
    return fail(untouched(target.config_path, "has a quillomere entry that is not a server"));
  // Values are passed as TOML source text, hence toml_quote for the path and the escaped quotes
  // around --mcp. The last flag is only_if_present: an existing "enabled = false" becomes true,
  // while a new entry gets just command and args.
  auto text = toml_set_entry(
      d, "mcp_servers", kServerEntryKey,
      {{"command", toml_quote(command), false}, {"args", "[\"--mcp\"]", false}, {"enabled", "true", true}});
  if (!text.ok()) return fail(untouched(target.config_path, text.error()), text.code());
  return text;
}

Result<std::vector<ConnectTargetStatus>> connect_targets(App& /*app*/) {
  auto exe = own_program_path();
  if (!exe.ok()) return exe.failure();
  return assistant_config_status(resolve_connect_targets(), path_text(*exe));
}

// Builds the whole new text first and touches the disk afterwards, so a refusal creates no folder
// and changes no file. The action log and the change event follow only a successful write.
Result<std::string> connect_client(App& app, Database& db, const std::string& key) {
  std::vector<ConnectTarget> targets = resolve_connect_targets();
  // Points into `targets`, which must stay alive and unchanged until the function returns.
  const ConnectTarget* target = nullptr;
  for (const ConnectTarget& t : targets) {
    if (t.key == key) {
      target = &t;
      break;
    }
  }
  if (target == nullptr) return fail("no client called " + key);
  auto exe = own_program_path();
  if (!exe.ok()) return exe.failure();
  std::string command = path_text(*exe);

  bool existed = false;
  auto text = target->format == ConfigFormat::Json ? json_with_entry(*target, command, existed)
                                                   : toml_with_entry(*target, command, existed);
  if (!text.ok()) return text.failure();

  std::error_code ec;
  // A folder that already exists is not an error here, so ec is set only when the folder could not
  // be made.
  if (target->config_path.has_parent_path()) std::filesystem::create_directories(target->config_path.parent_path(), ec);
  if (ec) return system_failure(ec);
  if (Status s = write_config_text(target->config_path, *text); !s.ok()) return s.failure();

  std::string path = path_text(target->config_path);
  {
    // The settings file is already written, so failing to get the database skips the log row but
    // does not fail the command. The inner scope ends the guard before the change event goes out.
    auto guard = with_database(db);
    if (guard.ok()) {
      log_action(guard->connection(), ActionKind::Write, path,
                 std::string(existed ? "updated" : "added") + " Quillomere in " + target->name + "'s settings");
    }
  }
  emit_changed(app, {ChangeTopic::Sharing});
  return path;
}

}  // namespace quill
