#include "documents/library_access.h"

#include "library/file_ops.h"
#include "library/granted_folder.h"
#include "library/library_root.h"

namespace quill {

Result<std::filesystem::path> documents_library_root(App& app) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  return folder->root();
}

Result<std::filesystem::path> resolve_in_library(App& app, std::string_view path) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  return resolve_in_library(*folder, path);
}

Result<GrantedFolder> documents_library_folder(App& app) {
  return library_folder(app);
}

Result<std::filesystem::path> resolve_in_library(const GrantedFolder& folder, std::string_view path) {
  auto resolved = resolve_in_folder(folder, path);
  if (!resolved.ok()) return resolved.failure();
  return *resolved;
}

Result<std::string> read_library_file(const std::filesystem::path& path) {
  return read_whole_file(path);
}

}  // namespace quill
