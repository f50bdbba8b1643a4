// Importing files: see import.h.
#include "library/import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "app/change_events.h"
#include "base/system_error.h"
#include "db/action_log.h"
#include "library/file_ops.h"
#include "library/folder_fd.h"
#include "library/library_root.h"
#include "library/listing.h"
#include "library/names.h"
#include "library/record_change.h"
#include "library/trash.h"

namespace quill {
namespace fs = std::filesystem;

// Brings one outside file into the library root in a fixed order: open the source, look for equal
// content, settle a taken name, copy, then log and announce. One open descriptor serves the size
// test, the hash and the copy, so a path swapped meanwhile changes none of them. Duplicate,
// conflict and skipped are successful answers, returned before anything is written, and to_json
// shapes them for the caller.
void to_json(nlohmann::ordered_json& j, const ImportOutcome& o) {
  j = nlohmann::ordered_json{{"status", o.status}, {"name", o.name}};
  if (o.existing) j["existing"] = *o.existing;
}

Result<ImportOutcome> library_import_file(App& app, Database& db, const std::string& source,
                                          std::optional<OnConflict> on_conflict, std::optional<bool> allow_duplicate) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  const fs::path source_path(source);
  const std::string raw_name = source_path.filename().string();
  if (raw_name.empty() || raw_name == "." || raw_name == "..") return fail("that file has no name");
  // The raw name has already served its purpose in source_path; JSON output needs valid UTF-8, so
  // the library name, log and answer use this form.
  std::string name = lossy_utf8(raw_name);

  // The source is opened once, as a regular file, before anything else: a
  // named pipe would block the read (and every command behind it), and what
  // is copied is what was checked for duplicates.
  auto source_fd = open_regular_file(source_path);
  if (!source_fd.ok()) return source_fd.failure();
  if (!allow_duplicate.value_or(false)) {
    struct stat st {};
    if (::fstat(source_fd->get(), &st) != 0) return system_failure(errno);
    std::vector<LibraryFile> walked;
    if (Status s = walk_library(folder->root(), walked); !s.ok()) return s.failure();
    std::vector<LibraryFile> candidates;
    // Files of another size cannot be equal, so only the rest are hashed: a 5000-byte source is
    // compared with 5000-byte files, and with none of them the source is not hashed at all.
    for (auto& f : walked)
      if (f.size == static_cast<uint64_t>(st.st_size)) candidates.push_back(std::move(f));
    if (!candidates.empty()) {
      auto source_hash = fd_content_hash(source_fd->get());
      // The copy below reads this same descriptor, so its offset goes back to 0 after hashing.
      if (source_hash.ok() && ::lseek(source_fd->get(), 0, SEEK_SET) != 0) return system_failure(errno);
      if (!source_hash.ok()) return source_hash.failure();
      sort_by_path(candidates);
      for (const LibraryFile& c : candidates) {
        // A candidate that cannot be hashed is passed over rather than failing the import.
        auto hash = library_file_hash(*folder, folder->root() / c.path);
        if (hash.ok() && *hash == *source_hash) return ImportOutcome{"duplicate", name, c.path};
      }
    }
  }

  // Hidden entries are refused by default here, so a source called ".notes" fails as outside the
  // folder.
  auto target = resolve_new_in_folder(*folder, name);
  if (!target.ok()) return target.failure();
  bool replaced = false;
  if (entry_exists(*target)) {
    switch (on_conflict.value_or(OnConflict::Ask)) {
      case OnConflict::Ask:
        return ImportOutcome{"conflict", name, std::nullopt};
      case OnConflict::Skip:
        return ImportOutcome{"skipped", name, std::nullopt};
      case OnConflict::KeepBoth: {
        // The new name also reaches the log and the answer, and the target must be resolved again
        // to match it.
        name = free_file_name(folder->root(), name);
        target = resolve_new_in_folder(*folder, name);
        if (!target.ok()) return target.failure();
        break;
      }
      case OnConflict::Replace: {
        // The old file has to leave first, because the copy never overwrites an existing entry.
        auto trash_id = move_to_trash(*folder, *target);
        if (!trash_id.ok()) return trash_id.failure();
        // A database that cannot be taken skips the record change; the import itself goes on.
        if (auto guard = with_database(db); guard.ok()) {
          Connection& conn = guard->connection();
          record_change(conn, "replacing " + name, [&] {
            (void)conn.execute("UPDATE documents SET content_hash = NULL WHERE path = ?1", {name});
            log_action(conn, ActionKind::Trash, name, "replaced by a new import — in the trash as " + *trash_id);
          });
        }
        // Changes only the log entry; the status stays "imported".
        replaced = true;
        break;
      }
    }
  }

  auto place = open_parent_in(*folder, *target);
  if (!place.ok()) return place.failure();
  if (Status s = copy_into_new_file_at(source_fd->get(), place->folder.get(), place->name); !s.ok()) return s.failure();

  if (auto guard = with_database(db); guard.ok()) {
    std::string from = source_path.parent_path().string();
    // A bare "a.pdf" has no parent folder, so the log shows the source as given.
    if (from.empty()) from = source;
    log_action(guard->connection(), replaced ? ActionKind::Replace : ActionKind::Import, name,
               std::string(replaced ? "replaced, from" : "imported from") + " " + from);
  }
  emit_changed(app, {ChangeTopic::Files, ChangeTopic::Documents});
  return ImportOutcome{"imported", name, std::nullopt};
}

}  // namespace quill
