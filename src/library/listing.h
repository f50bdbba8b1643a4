// The library as one flat list: every file below the root (entries whose names
// begin with "." are skipped with everything below them; links are rows, never
// followed) and every document the database still knows whose file is gone.
// Before listing, documents whose files were moved or renamed outside the
// application are re-linked by content hash (moved_files.h).
//
// Thread safety: walk_library and the hashes may run on any thread (the walk
// shares only its record of names already reported, under a mutex); library_list_files takes the Database lock from the
// matching to the end of the document query.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"
#include "library/granted_folder.h"

namespace quill {

struct LibraryFile {
  std::string path;  // library-relative, "/" between parts
  std::string name;
  uint64_t size = 0;
  std::optional<int64_t> modified;  // milliseconds since 1970, null before 1970
  std::optional<int64_t> added;
  std::optional<std::string> file_deleted_at;
  bool missing = false;
};
void to_json(nlohmann::ordered_json& j, const LibraryFile& f);

// A folder or entry of the library that could not be read during a walk.
struct WalkTrouble {
  std::string path;  // library-relative, "/" between parts
  std::string error;
};

// Appends a row for every regular file and link below `root` (named pipes,
// sockets and devices are no files of the library). What cannot be read is
// passed over and named in `troubles`: a folder that cannot be opened or read
// to its end, an entry that cannot be looked at. An entry that vanished
// during the walk is simply not there. Names that are not valid UTF-8 are left
// out (said once on standard error), since they could only be shown under
// another file's name. The walk holds at most three descriptors whatever the
// depth of the tree. Fails only when the root itself cannot be read.
Status walk_library(const std::filesystem::path& root, std::vector<LibraryFile>& rows,
                    std::vector<WalkTrouble>* troubles = nullptr);

// True when `path` is a trouble's path or lies below it.
bool under_trouble(const std::vector<WalkTrouble>& troubles, const std::string& path);

// SHA-256 of the file's bytes as 64 lower-case hex characters, read in 64 KiB
// blocks. Failure: the system's text of the failed open or read; a named pipe,
// socket or device is refused with kNotAFile and never opened for reading.
Result<std::string> file_content_hash(const std::filesystem::path& path);
// The same for the canonical `path` inside the folder, opened without
// following a link (folder_fd.h).
Result<std::string> library_file_hash(const GrantedFolder& folder, const std::filesystem::path& path);
// The same for what `fd` reads from where it stands.
Result<std::string> fd_content_hash(int fd);
// The same for the whole file `fd` is open on, read from its first byte
// without moving the descriptor's offset (which a descriptor lent to another
// process shares with it).
Result<std::string> fd_content_hash_from_start(int fd);

// Sorts rows by path, byte by byte, keeping equal paths in their order.
void sort_by_path(std::vector<LibraryFile>& rows);

Result<std::vector<LibraryFile>> library_list_files(App& app, Database& db);

}  // namespace quill
