// The library's file writes, made so that a crash never leaves half a file and
// no write follows a link out of the library:
//   - whole-file writes go to a temporary "."-named file in the same folder
//     (hidden from the listing and the watcher), are synced, and are then
//     renamed over the target, or beside it when the target must not exist;
//   - renames that must not replace use renameat2(RENAME_NOREPLACE), because
//     Linux rename() replaces silently where Windows refuses;
//   - folders are made part by part, and an existing part that is a link must
//     lead back inside the granted folder.
// Every failure answers the operating system's own text ("File exists", …).
//
// Thread safety: stateless; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/result.h"
#include "app/utf8.h"
#include "library/granted_folder.h"

namespace quill {

// The system's text for an errno value.
std::string system_error_text(int err);

// True when something (a file, a folder, a link, even a dangling one) exists at `path`.
bool entry_exists(const std::filesystem::path& path);

// Writes `bytes` as the whole of `target`, replacing what was there (keeping
// its permissions). REQUIRES: the target's folder exists.
Status write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

// Writes `bytes` as a new file at `target`; fails with "File exists" when
// anything is at `target` by the time the file is put in place.
Status write_new_file(const std::filesystem::path& target, std::string_view bytes);

// Copies the content of `source` (links followed) into a new file at `target`,
// complete or not at all; fails with "File exists" when `target` is taken.
Status copy_into_new_file(const std::filesystem::path& source, const std::filesystem::path& target);

// Renames `from` to `to` unless something is at `to` ("File exists").
Status rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Reads a whole file (links followed).
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Makes the folder root/relative with every missing part. A part that exists
// as a link must resolve inside the folder, else "path is outside the granted
// folder"; other failures answer the system's text.
Status make_folders_inside(const GrantedFolder& folder, const std::filesystem::path& relative);

// When something exists at `target`, it must resolve inside the folder (a link
// planted there that points out is refused with the folder's sentence).
Status check_existing_target(const GrantedFolder& folder, const std::filesystem::path& target);

}  // namespace quill
