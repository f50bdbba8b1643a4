// The names of the files the database keeps beside `quillomere.db`, in one
// place so that the code making a file and the code cleaning it up always
// agree on its name:
//   quillomere.db-encrypting  the encrypted copy made while a plain database
//                             is encrypted in place, renamed over it at the end;
//   quillomere.backup         the copy made before a schema upgrade;
//   quillomere.backup-new     that copy while it is being written.
//
// Pure; thread-safe.
#pragma once

#include <filesystem>

namespace quill {

// `db_path` is the database file itself (".../quillomere.db").
inline std::filesystem::path encrypting_copy_path(const std::filesystem::path& db_path) {
  std::filesystem::path copy = db_path;
  copy.replace_extension("db-encrypting");
  return copy;
}

inline std::filesystem::path pre_upgrade_copy_path(const std::filesystem::path& db_path) {
  return db_path.parent_path() / "quillomere.backup";
}

inline std::filesystem::path pre_upgrade_copy_temp_path(const std::filesystem::path& db_path) {
  return db_path.parent_path() / "quillomere.backup-new";
}

}  // namespace quill
