// Where things live on a Linux desktop: the application data folder
// ($XDG_DATA_HOME/com.quillomere.desktop, default ~/.local/share/…), the
// person's documents folder (XDG_DOCUMENTS_DIR from user-dirs.dirs, else
// ~/Documents), the home folder, the configuration folder and the program's
// own path.
//
// Thread safety: pure reads of the environment and files; any thread.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace quill {

inline constexpr const char* kAppIdentifier = "com.quillomere.desktop";

Result<std::filesystem::path> home_folder();
Result<std::filesystem::path> xdg_data_home();
Result<std::filesystem::path> xdg_config_home();
Result<std::filesystem::path> app_data_folder();
Result<std::filesystem::path> documents_folder();
// The running executable (/proc/self/exe).
Result<std::filesystem::path> own_executable();

}  // namespace quill
