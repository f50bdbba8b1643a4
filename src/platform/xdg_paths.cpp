// Where things live on a Linux desktop; see xdg_paths.h. One place reads the XDG variables and user-dirs.dirs, so
// every mode finds the same folders.
#include "platform/xdg_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "base/system_error.h"

namespace quill {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else the default.
Result<std::filesystem::path> base_folder(const char* variable, const char* fallback) {
  std::string v = env(variable);
  if (!v.empty() && v.front() == '/') return std::filesystem::path(v);
  auto home = home_folder();
  if (!home.ok()) return home;
  return *home / fallback;
}

}  // namespace

Result<std::filesystem::path> home_folder() {
  std::string home = env("HOME");
  if (!home.empty()) return std::filesystem::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return std::filesystem::path(pw->pw_dir);
  return fail("could not find the home folder");
}

Result<std::filesystem::path> xdg_data_home() {
  return base_folder("XDG_DATA_HOME", ".local/share");
}
Result<std::filesystem::path> xdg_config_home() {
  return base_folder("XDG_CONFIG_HOME", ".config");
}

Result<std::filesystem::path> app_data_folder() {
  auto data = xdg_data_home();
  if (!data.ok()) return data;
  return *data / kAppIdentifier;
}

Result<std::filesystem::path> documents_folder() {
  auto home = home_folder();
  if (!home.ok()) return home;
  auto config = xdg_config_home();
  if (config.ok()) {
    // user-dirs.dirs lines read: XDG_DOCUMENTS_DIR="$HOME/Documents"
    std::ifstream in(*config / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      const std::string prefix = "XDG_DOCUMENTS_DIR=\"";
      if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') continue;
      std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
      if (value.rfind("$HOME", 0) == 0) value = home->string() + value.substr(5);
      // A documents folder equal to home means "not set" by convention.
      if (!value.empty() && value.front() == '/' && std::filesystem::path(value) != *home)
        return std::filesystem::path(value);
    }
  }
  return *home / "Documents";
}

Result<std::filesystem::path> own_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return system_failure(ec);
  return p;
}

}  // namespace quill
