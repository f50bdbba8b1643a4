// The --disconnect mode; see disconnect.h. A mode of its own, with no window and no database, that only takes this
// executable's entry out of the assistants' settings.
#include "connect/disconnect.h"

#include <system_error>

#include "connect/config_file.h"

namespace quill {
namespace {

using nlohmann::ordered_json;

// Each check that finds no entry of the expected shape answers false, so a file without our entry
// is never rewritten. Only reading, parsing or writing can fail.
Result<bool> remove_json_entry(const ConnectTarget& target, const std::filesystem::path& program) {
  auto doc = read_json_config(target.config_path);
  if (!doc.ok()) return doc.failure();
  if (!*doc) return false;
  ordered_json& root = **doc;
  if (!root.is_object()) return false;
  auto servers = root.find("mcpServers");
  if (servers == root.end() || !servers->is_object()) return false;
  auto entry = servers->find(kServerEntryKey);
  if (entry == servers->end() || !entry->is_object()) return false;
  auto command = entry->find("command");
  // The type test has to come before get_ref, which throws when the value is not a string.
  if (command == entry->end() || !command->is_string()) return false;
  if (!same_program_path(command->get_ref<const std::string&>(), program)) return false;
  // Only our key goes; an mcpServers left empty stays in the file as an empty object.
  servers->erase(kServerEntryKey);
  std::string text = root.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
  if (Status s = write_config_text(target.config_path, text); !s.ok()) return s.failure();
  return true;
}

Result<bool> remove_toml_entry(const ConnectTarget& target, const std::filesystem::path& program) {
  auto doc = read_toml_config(target.config_path);
  if (!doc.ok()) return doc.failure();
  if (!*doc) return false;
  // get_as gives null both for a missing key and for one of another type, so each null test below
  // covers the two cases. The pointers look into doc, which must stay alive.
  const toml::table* servers = (*doc)->root().get_as<toml::table>("mcp_servers");
  if (servers == nullptr) return false;
  const toml::table* entry = servers->get_as<toml::table>(kServerEntryKey);
  if (entry == nullptr) return false;
  const toml::value<std::string>* command = entry->get_as<std::string>("command");
  if (command == nullptr || !same_program_path(command->get(), program)) return false;
  // The new text is returned and doc is not changed, so a layout refusal here happens before
  // anything is written.
  auto text = toml_remove_entry(**doc, "mcp_servers", kServerEntryKey);
  if (!text.ok())
    return fail(path_text(target.config_path) + " " + text.error() + ", so Quillomere has not touched it.",
                text.code());
  if (Status s = write_config_text(target.config_path, *text); !s.ok()) return s.failure();
  return true;
}

}  // namespace

// canonical follows symbolic links and needs the file to exist, so a command that is a link to the
// program still matches. If either path fails to resolve, for instance because the program was
// moved, the texts decide. They are compared through path_text because connect_client writes the
// command in that form.
bool same_program_path(std::string_view command, const std::filesystem::path& program) {
  std::error_code ec1, ec2;
  auto a = std::filesystem::canonical(std::filesystem::path(std::string(command)), ec1);
  auto b = std::filesystem::canonical(program, ec2);
  if (!ec1 && !ec2) return a == b;
  // File names on this system are case-sensitive, so the texts must match exactly.
  return command == path_text(program);
}

Result<bool> remove_server_entry(const ConnectTarget& target, const std::filesystem::path& program) {
  return target.format == ConfigFormat::Json ? remove_json_entry(target, program) : remove_toml_entry(target, program);
}

// The failure test must come first, since the outcome holds a bool only on success.
std::string disconnect_report_line(const ConnectTarget& target, const Result<bool>& outcome) {
  if (!outcome.ok()) return target.name + ": left as it was \xE2\x80\x94 " + outcome.error();
  if (*outcome) return "removed Quillomere from " + target.name + "'s settings";
  return target.name + ": nothing of ours to remove";
}

// Problems become report lines instead of errors, and a target that fails does not stop the ones
// after it. Without the program's own path no entry can be recognised as ours, so no settings file
// is opened.
std::vector<std::string> disconnect_all_clients() {
  auto program = own_program_path();
  if (!program.ok()) return {"could not find Quillomere's own path"};
  std::vector<ConnectTarget> targets = resolve_connect_targets();
  if (targets.empty()) return {"no settings folder to look in"};
  std::vector<std::string> lines;
  for (const ConnectTarget& t : targets)
    lines.push_back(disconnect_report_line(t, remove_server_entry(t, program.value())));
  return lines;
}

}  // namespace quill
