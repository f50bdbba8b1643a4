// The XDG autostart entry that starts Quillomere with the computer; see autostart.h. Apart from the folders, since
// it writes a file of the desktop's own.
#include "platform/autostart.h"

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "base/system_error.h"
#include "platform/durable_file.h"
#include "platform/xdg_paths.h"

namespace quill {
namespace {

// Quotes an argument for a desktop entry's Exec key: inside double quotes,
// backslash, double quote, backtick and dollar are escaped with a backslash,
// and the backslash itself is doubled again by the string-value escaping.
std::string exec_quote(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
    out.push_back(c);
  }
  out += "\"";
  return out;
}

}  // namespace

std::filesystem::path autostart_entry_path(const std::filesystem::path& config_home) {
  return config_home / "autostart" / (std::string(kAppIdentifier) + ".desktop");
}

Status autostart_enable_at(const std::filesystem::path& config_home, const std::filesystem::path& executable) {
  const auto path = autostart_entry_path(config_home);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return system_failure(ec);
  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Quillomere\n"
        << "Icon=" << kAppIdentifier << "\n"
        << "Exec=" << exec_quote(executable.string()) << " --startup\n"
        << "X-GNOME-Autostart-enabled=true\n";
  return write_file_durably(path, entry.str());
}

Status autostart_disable_at(const std::filesystem::path& config_home) {
  std::error_code ec;
  std::filesystem::remove(autostart_entry_path(config_home), ec);
  if (ec) return system_failure(ec);
  return Status::Ok();
}

Result<bool> autostart_enabled_at(const std::filesystem::path& config_home) {
  const auto path = autostart_entry_path(config_home);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    if (ec) return system_failure(ec);
    return false;
  }
  std::ifstream in(path);
  if (!in) return fail("could not read " + path.string());
  std::string line;
  while (std::getline(in, line)) {
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

}  // namespace quill
