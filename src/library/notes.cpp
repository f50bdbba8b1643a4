// Notes and text files: see notes.h.
#include "library/notes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "app/change_events.h"
#include "base/system_error.h"
#include "db/action_log.h"
#include "library/file_ops.h"
#include "library/folder_fd.h"
#include "library/library_root.h"
#include "library/names.h"

namespace quill {

Result<std::string> library_new_note(App& app, Database& db, const std::string& title) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  std::string name = slug_of_title(title) + ".md";
  if (entry_exists(folder->root() / name)) name = free_file_name(folder->root(), name);
  auto target = resolve_new_in_folder(*folder, name);
  if (!target.ok()) return target.failure();
  // Made exclusively: a file that appeared at this name since it was found
  // free is kept, and the note answers "File exists" instead.
  auto place = open_parent_in(*folder, *target);
  if (!place.ok()) return place.failure();
  if (Status s = write_new_file_at(place->folder.get(), place->name, "# " + trim_white_space(title) + "\n"); !s.ok())
    return s.failure();
  if (auto guard = with_database(db); guard.ok()) log_action(guard->connection(), ActionKind::Write, name, "new note");
  emit_changed(app, {ChangeTopic::Files, ChangeTopic::Documents});
  return name;
}

Result<std::string> library_read_text(App& app, const std::string& relative) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  auto path = resolve_in_folder(*folder, relative);
  if (!path.ok()) return path.failure();
  auto fd = open_regular_in(*folder, *path);
  if (!fd.ok()) return fd.failure();
  auto bytes = read_all(fd->get());
  if (!bytes.ok()) return bytes.failure();
  if (!is_valid_utf8(*bytes)) return fail(kNotUtf8);
  return std::move(*bytes);
}

Status library_write_text(App& app, const std::string& relative, const std::string& contents) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  auto target = resolve_new_in_folder(*folder, relative);
  if (!target.ok()) return target.failure();
  // The folder is held open from here on: swapping it (or a folder above it)
  // for a link cannot move the write out of the library.
  auto place = open_parent_in(*folder, *target);
  if (!place.ok()) return place.failure();
  struct stat st {};
  if (::fstatat(place->folder.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // A link there is replaced by the file, never written through; one that
    // leads out of the library is refused as it always was.
    if (S_ISLNK(st.st_mode)) {
      auto inside = resolve_in_folder(*folder, target->string(), Hidden::Allow);
      if (!inside.ok()) return inside.failure();
    } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      return fail(kNotAFile, ErrorCode::not_a_file);
    }
  }
  if (Status s = write_file_replacing_at(place->folder.get(), place->name, contents); !s.ok()) return s;
  emit_changed(app, {ChangeTopic::Files});
  return Status::Ok();
}

Result<std::string> library_write_copy(App& app, const std::string& relative, const std::string& contents) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  auto target = resolve_new_in_folder(*folder, relative);
  if (!target.ok()) return target.failure();
  auto place = open_parent_in(*folder, *target);
  if (!place.ok()) return place.failure();
  const std::filesystem::path parent = target->parent_path();
  // Made exclusively; another program taking the name found free between the
  // look and the write only moves the copy on. Three rounds are plenty: each
  // needs a new file to appear at the very name in that instant.
  Status written = fail(errno_text(EEXIST), ErrorCode::conflict);
  std::string name;
  for (int round = 0; round < 3 && !written.ok() && written.code() == ErrorCode::conflict; ++round) {
    name = free_file_name(parent, place->name);
    written = write_new_file_at(place->folder.get(), name, contents);
  }
  if (!written.ok()) return written.failure();
  emit_changed(app, {ChangeTopic::Files, ChangeTopic::Documents});
  return (parent / name).lexically_relative(folder->root()).string();
}

}  // namespace quill
