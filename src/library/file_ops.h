// The library's file writes, made so that a crash never leaves half a file and
// no write follows a link out of the library. Every write names its place by
// an open folder descriptor (folder_fd.h) and a plain name in it, so the
// folder written into is the folder that was checked, whatever is renamed or
// swapped for a link meanwhile:
//   - whole-file writes go to a temporary "."-named file in the same folder
//     (hidden from the listing and the watcher), are synced, and are then
//     renamed over the target, or beside it when the target must not exist;
//   - renames that must not replace use renameat2(RENAME_NOREPLACE), because
//     Linux rename() replaces silently where Windows refuses.
// Every failure answers the operating system's own text ("File exists", …).
//
// Thread safety: stateless; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/utf8.h"
#include "library/granted_folder.h"

namespace quill {

// The longest name the open folder `dirfd` may hold, as its file system says
// (255 bytes on every common one, and when it does not say).
size_t longest_name_in(int dirfd);

// True when something (a file, a folder, a link, even a dangling one) exists at `path`.
bool entry_exists(const std::filesystem::path& path);
// The same for `name` in the open folder `dirfd`.
bool entry_exists_at(int dirfd, const std::string& name);

// Writes `bytes` as the whole of `name` in `dirfd`, replacing what was there
// (a regular file keeps its permissions; a link is replaced, never followed).
Status write_file_replacing_at(int dirfd, const std::string& name, std::string_view bytes);

// Writes `bytes` as the whole of `target`, replacing what was there. For the
// application's own files outside the library.
Status write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

// Writes `bytes` as a new file `name` in `dirfd`; fails with "File exists"
// when anything is there by the time the file is put in place.
Status write_new_file_at(int dirfd, const std::string& name, std::string_view bytes);

// Copies everything `from` reads from its offset on into `to` (the kernel's
// copy where the file systems allow it).
Status copy_fd(int from, int to);

// Copies what `source_fd` reads into a new file `name` in `dirfd`, complete or
// not at all; fails with "File exists" when the name is taken.
Status copy_into_new_file_at(int source_fd, int dirfd, const std::string& name);

// Renames `from` in `from_dir` to `to` in `to_dir` unless something is there
// ("File exists").
Status rename_noreplace_at(int from_dir, const std::string& from, int to_dir, const std::string& to);

// Reads everything `fd` gives.
Result<std::string> read_all(int fd);

// Reads a whole regular file (links followed); a named pipe, socket or device
// is refused with kNotAFile instead of being opened for a read that waits.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace quill
