// Reading and writing the AI clients' settings files. A file is replaced
// whole: the new text goes to a temporary file in the same folder, is synced,
// takes the old file's permissions and is renamed over it, so a reader never
// sees half a file and a crash never leaves one. A settings file that is a
// symbolic link is edited where it really lives, and the link stays.
//
// Thread safety: no shared state; concurrent writers of one file race as any
// two programs would (the last rename wins).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace quill {

// A path as text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The whole file as UTF-8 text without a leading byte-order mark; nothing when
// the file does not exist. Failure: "could not read {path}: {error}".
Result<std::optional<std::string>> read_config_text(const std::filesystem::path& path);

// Replaces the file's contents with `text` (creating it when missing).
// Failure: "could not write {path}: {error}".
Status write_config_text(const std::filesystem::path& path, const std::string& text);

}  // namespace quill
