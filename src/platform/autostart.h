// Start with the computer: an XDG autostart entry
// ~/.config/autostart/com.quillomere.desktop.desktop whose launch passes
// exactly one argument, "--startup".
//
// Thread safety: file operations; callers serialise (the commands worker).
#pragma once

#include <filesystem>

#include "base/result.h"

namespace quill {

// The entry's path under `config_home`.
std::filesystem::path autostart_entry_path(const std::filesystem::path& config_home);

// Writes the entry (through a temporary file and a rename) for `executable`.
Status autostart_enable_at(const std::filesystem::path& config_home, const std::filesystem::path& executable);
// Removes the entry; a missing entry is no error.
Status autostart_disable_at(const std::filesystem::path& config_home);
// True when the entry exists and is not hidden.
Result<bool> autostart_enabled_at(const std::filesystem::path& config_home);

}  // namespace quill
