// The trash: see trash.h.
#include "library/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "app/change_events.h"
#include "base/clock.h"
#include "base/folder_step.h"
#include "base/system_error.h"
#include "base/time_text.h"
#include "db/action_log.h"
#include "library/file_ops.h"
#include "library/folder_fd.h"
#include "library/library_root.h"
#include "library/record_change.h"

namespace quill {
namespace fs = std::filesystem;
namespace {

// How many later stamps a trashing tries when its name is taken; only files
// trashed from one folder in the same few milliseconds ever need more than one.
constexpr int kStampTries = 1000;

// The last stamp this run gave. The trash lists newest first by stamp, so a
// later trashing must never take an earlier stamp than one before it: not
// when several files were trashed within one millisecond and pushed their
// stamps past the clock, and not when the clock is set back.
std::atomic<uint64_t> g_last_stamp{0};

// The clock's stamp, or the one after the last stamp given when that is later.
uint64_t next_stamp() {
  const uint64_t now = unix_millis_now();
  uint64_t last = g_last_stamp.load();
  uint64_t next = 0;
  do {
    next = std::max(now, last + 1);
  } while (!g_last_stamp.compare_exchange_weak(last, next));
  return next;
}

// What the listing sorts by: the stamp, then the name, as one text, for both
// forms of entry, so that an entry kept under a stamp folder sorts among the
// others by when it was trashed.
std::string sort_key(const std::string& id) {
  const fs::path entry(id);
  const std::string folder = entry.parent_path().filename().string();
  if (is_trash_stamp_folder(folder)) return folder.substr(1) + "__" + entry.filename().string();
  return entry.filename().string();
}

// Lists the open trash folder `fd` (its id `prefix`) into `out`, each
// sub-folder opened from its parent without following a link: a folder of the
// trash swapped for a link meanwhile is not entered, so nothing outside the
// trash is ever listed in it.
Status walk_trash(int fd, const std::string& prefix, std::vector<TrashEntry>& out) {
  auto entries = folder_entries(fd);
  if (!entries.ok()) return entries.failure();
  for (const FolderEntry& entry : *entries) {
    // A name that is not UTF-8 could only be shown under another entry's name.
    if (!is_valid_utf8(entry.name)) continue;
    const std::string id = prefix.empty() ? entry.name : prefix + "/" + entry.name;
    if (entry.kind == FolderEntryKind::folder) {
      UniqueFd sub = open_folder_step(fd, entry.name);
      if (sub.get() < 0) {
        // Gone, or a link since it was listed: nothing of it is in the trash.
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;
        return system_failure(errno);
      }
      if (Status s = walk_trash(sub.get(), id, out); !s.ok()) return s;
    } else if (entry.kind == FolderEntryKind::file || entry.kind == FolderEntryKind::link) {
      out.push_back(TrashEntry{id, trash_source_path(id)});
    }
  }
  return Status::Ok();
}

const std::vector<ChangeTopic> kTrashTopics = {ChangeTopic::Files, ChangeTopic::Documents, ChangeTopic::Accounts,
                                               ChangeTopic::Sharing};

}  // namespace

void to_json(nlohmann::ordered_json& j, const TrashEntry& e) {
  j = nlohmann::ordered_json{{"id", e.id}, {"original_name", e.original_name}};
}

std::string trash_display_name(std::string_view name) {
  const size_t at = name.find("__");
  return std::string(at == std::string_view::npos ? name : name.substr(at + 2));
}

bool is_trash_stamp_folder(std::string_view name) {
  if (name.size() < 2 || name.front() != '.') return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string trash_source_path(std::string_view id) {
  const size_t slash = id.rfind('/');
  if (slash == std::string_view::npos) return trash_display_name(id);
  const std::string_view folder = id.substr(0, slash);
  const std::string_view last = id.substr(slash + 1);
  const size_t before = folder.rfind('/');
  const std::string_view stamp = before == std::string_view::npos ? folder : folder.substr(before + 1);
  // An entry kept under its stamp folder has its own name as it was.
  if (is_trash_stamp_folder(stamp)) {
    if (before == std::string_view::npos) return std::string(last);
    return std::string(folder.substr(0, before)) + "/" + std::string(last);
  }
  return std::string(folder) + "/" + trash_display_name(last);
}

Result<std::string> move_to_trash(const GrantedFolder& folder, const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return fail("that path has no name");
  fs::path mirrored;
  const fs::path parent = path.parent_path();
  if (parent != folder.root() && path_starts_with(parent, folder.root()))
    mirrored = parent.lexically_relative(folder.root());
  // Both ends are held open: the entry's folder as it was resolved, and
  // `.trash` with the mirrored folders, each made or opened without following
  // a link, so neither end can be swapped out of the library meanwhile.
  auto source = open_parent_in(folder, path);
  if (!source.ok()) return source.failure();
  auto trash_dir = open_folder_below(folder.root(), fs::path(kTrashFolder) / mirrored, MakeFolders::Yes);
  if (!trash_dir.ok()) return trash_dir.failure();

  const size_t longest = longest_name_in(trash_dir->get());
  for (int attempt = 0; attempt < kStampTries; ++attempt) {
    const uint64_t stamp = next_stamp();
    const std::string trashed = std::to_string(stamp) + "__" + name;
    if (trashed.size() <= longest) {
      Status moved = rename_noreplace_at(source->folder.get(), source->name, trash_dir->get(), trashed);
      if (moved.ok()) return (mirrored / trashed).generic_string();
      if (!entry_exists_at(trash_dir->get(), trashed) || !entry_exists_at(source->folder.get(), source->name))
        return moved.failure();
      continue;
    }
    // The stamp and the name do not fit in one name: the entry keeps its own
    // name inside a folder named by the stamp alone. The library never holds
    // a name beginning with ".", so no trashed folder is taken for one.
    const std::string stamp_folder = "." + std::to_string(stamp);
    const bool made = ::mkdirat(trash_dir->get(), stamp_folder.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return system_failure(errno);
    UniqueFd held = open_folder_step(trash_dir->get(), stamp_folder);
    if (held.get() < 0) {
      if (errno == ELOOP || errno == ENOTDIR) continue;  // something else of that name: the next stamp
      return system_failure(errno);
    }
    Status moved = rename_noreplace_at(source->folder.get(), source->name, held.get(), name);
    if (moved.ok()) return (mirrored / stamp_folder / name).generic_string();
    const bool taken = entry_exists_at(held.get(), name);
    if (made) (void)::unlinkat(trash_dir->get(), stamp_folder.c_str(), AT_REMOVEDIR);
    if (!taken || !entry_exists_at(source->folder.get(), source->name)) return moved.failure();
  }
  return system_failure(EEXIST);
}

void remove_emptied_stamp_folder(const GrantedFolder& folder, const fs::path& entry) {
  const fs::path parent = entry.parent_path();
  if (!is_trash_stamp_folder(parent.filename().string())) return;
  auto place = open_parent_in(folder, parent);
  // A folder that still holds another entry stays, as unlinkat refuses it.
  if (place.ok()) (void)::unlinkat(place->folder.get(), place->name.c_str(), AT_REMOVEDIR);
}

Result<fs::path> resolve_trash_id(const GrantedFolder& folder, std::string_view id) {
  const std::string joined = std::string(kTrashFolder) + "/" + std::string(id);
  // Without a trash folder no id names anything.
  auto trash = resolve_in_folder(folder, kTrashFolder, Hidden::Allow);
  if (!trash.ok()) return trash.failure();
  // The entry is taken as itself (a link is not followed); its folder must be
  // `.trash` or a real folder below it.
  auto entry = resolve_entry_in_folder(folder, joined, Hidden::Allow);
  if (!entry.ok()) {
    if (entry.error().kind == FolderErrorKind::Outside) {
      // An empty id or one ending in ".." names `.trash` itself or a folder above it.
      auto followed = resolve_in_folder(folder, joined, Hidden::Allow);
      if (followed.ok() && path_starts_with(*followed, folder.root())) return fail(kNotInTrash);
    }
    return entry.failure();
  }
  if (*entry == *trash || !path_starts_with(entry->parent_path(), *trash)) return fail(kNotInTrash);
  struct stat st {};
  if (::lstat(entry->c_str(), &st) != 0) return system_failure(errno);
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return fail(kNotInTrash);
  return *entry;
}

Result<std::vector<TrashEntry>> list_trash(const fs::path& root) {
  std::vector<TrashEntry> out;
  UniqueFd library(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (library.get() < 0) return out;
  // No trash yet, or a link where it should be: nothing is in the trash.
  UniqueFd trash = open_folder_step(library.get(), kTrashFolder);
  if (trash.get() < 0) {
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return out;
    return system_failure(errno);
  }
  if (Status s = walk_trash(trash.get(), "", out); !s.ok()) return s.failure();
  // Newest first: trashed names begin with their stamp, so comparing the last
  // segment (then the whole id) as bytes, greater first, puts recent ones on top.
  std::stable_sort(out.begin(), out.end(), [](const TrashEntry& a, const TrashEntry& b) {
    const std::string la = sort_key(a.id), lb = sort_key(b.id);
    if (la != lb) return la > lb;
    return a.id > b.id;
  });
  return out;
}

bool figures_kept(Connection& conn, const std::string& document_path) {
  auto kept = conn.query_text("SELECT file_deleted_at IS NOT NULL FROM documents WHERE path = ?1", {document_path});
  return kept.ok() && kept->has_value() && **kept == "1";
}

Result<std::string> library_trash(App& app, Database& db, const std::string& relative) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  const std::string document_path = to_forward_slashes(relative);
  std::string trash_id;
  auto resolved = resolve_entry_in_folder(*folder, relative);
  if (!resolved.ok()) {
    bool kept = false;
    if (auto guard = with_database(db); guard.ok()) kept = figures_kept(guard->connection(), document_path);
    if (!kept) return resolved.failure();
  } else {
    auto moved = move_to_trash(*folder, *resolved);
    if (!moved.ok()) return moved.failure();
    trash_id = *moved;
  }
  if (auto guard = with_database(db); guard.ok()) {
    Connection& conn = guard->connection();
    record_change(conn, "trashing " + document_path, [&] {
      auto hidden =
          conn.execute("UPDATE documents SET deleted_at = ?2, updated_at = ?2 WHERE path = ?1 AND deleted_at IS NULL",
                       {document_path, now_text()});
      if (!hidden.ok()) std::fprintf(stderr, "could not hide %s: %s\n", document_path.c_str(), hidden.error().c_str());
      log_action(conn, ActionKind::Trash, document_path, "moved to the trash");
    });
  }
  emit_changed(app, kTrashTopics);
  return trash_id;
}

Result<std::string> library_restore(App& app, Database& db, const std::string& trash_id) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  auto entry = resolve_trash_id(*folder, trash_id);
  if (!entry.ok()) return entry.failure();
  auto trash = resolve_in_folder(*folder, kTrashFolder, Hidden::Allow);
  if (!trash.ok()) return trash.failure();
  const fs::path inside = entry->lexically_relative(*trash);
  const fs::path destination = trash_source_path(inside.generic_string());
  const fs::path folder_part = destination.parent_path();
  // A folder that is there is used as it resolves (a link inside the library
  // included); a missing one is made part by part without following links.
  if (!folder_part.empty() && !resolve_in_folder(*folder, folder_part.string()).ok())
    if (auto made = open_folder_below(folder->root(), folder_part, MakeFolders::Yes); !made.ok()) return made.failure();
  auto target = resolve_new_in_folder(*folder, destination.string());
  if (!target.ok()) return target.failure();
  const std::string document_path = destination.generic_string();
  const std::string taken = "\"" + document_path + "\" already exists in your library";
  auto from = open_parent_in(*folder, *entry, MakeFolders::No);
  if (!from.ok()) return from.failure();
  auto to = open_parent_in(*folder, *target, MakeFolders::No);
  if (!to.ok()) return to.failure();
  if (entry_exists_at(to->folder.get(), to->name)) return fail(taken);
  if (Status s = rename_noreplace_at(from->folder.get(), from->name, to->folder.get(), to->name); !s.ok()) {
    if (entry_exists_at(to->folder.get(), to->name)) return fail(taken);
    return s.failure();
  }
  remove_emptied_stamp_folder(*folder, *entry);
  if (auto guard = with_database(db); guard.ok()) {
    Connection& conn = guard->connection();
    record_change(conn, "restoring " + document_path, [&] {
      auto restored = conn.execute("UPDATE documents SET deleted_at = NULL, updated_at = ?2 WHERE path = ?1",
                                   {document_path, now_text()});
      if (!restored.ok())
        std::fprintf(stderr, "could not restore %s: %s\n", document_path.c_str(), restored.error().c_str());
      log_action(conn, ActionKind::Restore, document_path, "restored from the trash");
    });
  }
  emit_changed(app, kTrashTopics);
  return document_path;
}

Result<std::vector<TrashEntry>> library_trash_list(App& app) {
  auto folder = chosen_library_folder(app);
  if (!folder.ok()) return folder.failure();
  if (!*folder) return std::vector<TrashEntry>();
  return list_trash((*folder)->root());
}

}  // namespace quill
