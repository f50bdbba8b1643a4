// The library folder as the documents area reaches it: the library root, the
// resolution of a library-relative path inside it, and reading a file of it.
// Every caller here goes through these functions, so the area depends on the
// library folder's services in one place.
//
// Thread safety: may be called from any thread; neither holds a lock.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.h"
#include "base/result.h"
#include "library/granted_folder.h"

namespace quill {

// The canonical library root, or the library folder's refusal sentence.
Result<std::filesystem::path> documents_library_root(App& app);

// The canonical full path of `path` (relative paths are taken from the root);
// the file must exist and lie inside the root. Failures are the folder error
// texts: "path is outside the granted folder", "path does not exist",
// "filesystem error: {}".
Result<std::filesystem::path> resolve_in_library(App& app, std::string_view path);

// The library folder itself, for a caller that resolves many paths in one go:
// each resolve_in_library(app, …) reads the library's settings afresh.
Result<GrantedFolder> documents_library_folder(App& app);
// The same as resolve_in_library, inside `folder` (documents_library_folder).
Result<std::filesystem::path> resolve_in_library(const GrantedFolder& folder, std::string_view path);

// The whole content of the regular file at `path` (links followed). A named
// pipe, socket or device is refused with a sentence instead of being opened
// for a read that could wait forever; other failures are the system's text.
Result<std::string> read_library_file(const std::filesystem::path& path);

// The same for the entry `name` of the open folder `dirfd` of the library
// whose canonical root is `root`: a regular file is read; a link there is
// followed only when the file it opened lies inside `root` (the file opened
// is looked at, not the path), so a link out of the library reads nothing.
Result<std::string> read_library_file_at(int dirfd, const std::string& name, const std::filesystem::path& root);

}  // namespace quill
