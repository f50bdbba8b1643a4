// A library folder as a restore or an undo must leave it: its files, and the
// files of its trash by the path they were trashed from.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "kill_steps.h"
#include "library/trash.h"

namespace quill::testing {

struct LibraryState {
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> trashed;
  bool operator==(const LibraryState&) const = default;
};

inline LibraryState state_of(const std::filesystem::path& root) {
  LibraryState out;
  const std::string trash = std::string(kTrashFolder) + "/";
  for (auto& [path, bytes] : library_files(root)) {
    if (path.starts_with(trash))
      out.trashed[trash_source_path(path.substr(trash.size()))] = bytes;
    else
      out.files[path] = bytes;
  }
  return out;
}

}  // namespace quill::testing
