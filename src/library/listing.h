// The library as one flat list: every file below the root (entries whose names
// begin with "." are skipped with everything below them; links are rows, never
// followed) and every document the database still knows whose file is gone.
// Before listing, documents whose files were moved or renamed outside the
// application are re-linked by content hash (moved_files.h).
//
// Thread safety: walk_library and file_content_hash are stateless and may run
// on any thread; library_list_files takes the Database lock from the matching
// to the end of the document query.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/result.h"
#include "db/database.h"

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

// Appends a row for every file (and link) below `root`, in the order the file
// system reports them. On failure the system's text; the rows are then worthless.
Status walk_library(const std::filesystem::path& root, std::vector<LibraryFile>& rows);

// SHA-256 of the file's bytes as 64 lower-case hex characters, read in 64 KiB
// blocks. Failure: the system's text of the failed open or read.
Result<std::string> file_content_hash(const std::filesystem::path& path);

// Sorts rows by path, byte by byte, keeping equal paths in their order.
void sort_by_path(std::vector<LibraryFile>& rows);

Result<std::vector<LibraryFile>> library_list_files(App& app, Database& db);

}  // namespace quill
