// Deleting and forgetting: see forget.h.
#include "library/forget.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/change_events.h"
#include "base/folder_step.h"
#include "base/system_error.h"
#include "base/time_text.h"
#include "db/action_log.h"
#include "db/rolling_backup.h"
#include "db/tidy_hook.h"
#include "library/file_ops.h"
#include "library/folder_fd.h"
#include "library/library_root.h"
#include "library/record_change.h"
#include "library/trash.h"

namespace quill {
namespace fs = std::filesystem;
namespace {

const std::vector<ChangeTopic> kForgetTopics = {ChangeTopic::Files, ChangeTopic::Documents, ChangeTopic::Accounts,
                                                ChangeTopic::Sharing};

// The condition on `documents` rows for ?1 (path) and ?2 (1: any record at
// the path; 0: only a record hidden by a trashing).
constexpr const char* kWhoseRecord = "path = ?1 AND (?2 = 1 OR deleted_at IS NOT NULL)";

// Which record at a trashed file's path is that file's own: the one its
// trashing hid, or one left live because the database was locked then, when
// no file stands at the path now. A live record with a file at its path stands
// for that file (a replacing import leaves it so, with the old file in the
// trash) and is not the trashed file's to forget. Answers ?2 of kWhoseRecord.
int64_t trashed_file_record(const GrantedFolder& folder, const std::string& document_path) {
  return entry_exists(folder.root() / document_path) ? 0 : 1;
}

// Removes the record inside the caller's transaction, through a savepoint so
// that a failure leaves nothing of it half done. Answers how many records went.
Result<int64_t> remove_record(Connection& conn, const std::string& document_path, int64_t any) {
  auto unit = Transaction::begin(conn);
  if (!unit.ok()) return unit.failure();
  // A reminder keeps its title and due date; it only stops pointing at the
  // document, which the engine would otherwise refuse to delete.
  auto unlinked = conn.execute(std::string("UPDATE reminders SET document_id = NULL, updated_at = ?3 "
                                           "WHERE document_id IN (SELECT id FROM documents WHERE ") +
                                   kWhoseRecord + ")",
                               {document_path, any, now_text()});
  if (!unlinked.ok()) return unlinked.failure();
  auto deleted = conn.execute(std::string("DELETE FROM documents WHERE ") + kWhoseRecord, {document_path, any});
  if (!deleted.ok()) return deleted.failure();
  if (Status s = unit->commit(); !s.ok()) return s.failure();
  return *deleted;
}

void clear_write_ahead_log(Connection& conn, const std::string& document_path) {
  if (auto checkpoint = conn.prepare("PRAGMA wal_checkpoint(TRUNCATE)"); !checkpoint.ok()) {
    std::fprintf(stderr, "could not clear the write-ahead log after forgetting %s: %s\n", document_path.c_str(),
                 checkpoint.error().c_str());
  } else if (auto row = checkpoint->step(); !row.ok()) {
    std::fprintf(stderr, "could not clear the write-ahead log after forgetting %s: %s\n", document_path.c_str(),
                 row.error().c_str());
  }
}

// Forgets the record inside the caller's transaction: removes it and tidies
// the shared-as names. Answers whether a record went, or the failure of its
// removal ("could not forget {}: {}", also written to standard error).
Result<bool> forget_document(Connection& conn, const TidyHook& tidy, const std::string& document_path, int64_t any) {
  auto removed = remove_record(conn, document_path, any);
  if (!removed.ok()) {
    Failure f = fail("could not forget " + document_path + ": " + removed.error(), removed.code());
    std::fprintf(stderr, "%s\n", f.message.c_str());
    return f;
  }
  if (auto tidied = tidy(conn, "main"); !tidied.ok())
    std::fprintf(stderr, "could not forget the names used by %s: %s\n", document_path.c_str(), tidied.error().c_str());
  return *removed > 0;
}

// Removes every empty folder below the open folder `fd`, deepest first, each
// opened from its parent without following a link and removed relative to
// it, so that a folder swapped for a link meanwhile is neither entered nor
// reached through. A folder that still holds something stays; every failure
// is ignored.
void remove_empty_folders_below(int fd) {
  auto entries = folder_entries(fd);
  if (!entries.ok()) return;
  for (const FolderEntry& entry : *entries) {
    if (entry.kind != FolderEntryKind::folder) continue;
    UniqueFd sub = open_folder_step(fd, entry.name);
    if (sub.get() < 0) continue;
    remove_empty_folders_below(sub.get());
    sub.reset();
    (void)::unlinkat(fd, entry.name.c_str(), AT_REMOVEDIR);
  }
}

// Removes every empty folder below `.trash`; `.trash` itself stays.
void remove_empty_trash_folders(const GrantedFolder& folder) {
  UniqueFd library(::open(folder.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (library.get() < 0) return;
  UniqueFd trash = open_folder_step(library.get(), kTrashFolder);
  if (trash.get() >= 0) remove_empty_folders_below(trash.get());
}

// True when `relative` is made only of plain names: not absolute, no "..",
// and not beginning with ".".
bool plain_names_only(const std::string& relative) {
  const fs::path p(relative);
  if (relative.empty() || p.is_absolute()) return false;
  bool first = true;
  for (const fs::path& part : p) {
    if (part == "..") return false;
    if (first && part == ".") return false;
    first = false;
  }
  return true;
}

}  // namespace

Result<std::string> delete_trash_entry(const GrantedFolder& folder, const std::string& trash_id) {
  auto entry = resolve_trash_id(folder, trash_id);
  if (!entry.ok()) return entry.failure();
  auto trash = resolve_in_folder(folder, kTrashFolder, Hidden::Allow);
  if (!trash.ok()) return trash.failure();
  const std::string document_path = trash_source_path(entry->lexically_relative(*trash).generic_string());
  // Removed relative to its folder, opened without following a link: a folder
  // of the trash swapped for a link meanwhile cannot send the delete outside.
  // unlinkat removes a link itself, never the file it points to.
  auto place = open_parent_in(folder, *entry);
  if (!place.ok()) return place.failure();
  if (::unlinkat(place->folder.get(), place->name.c_str(), 0) != 0) return system_failure(errno);
  remove_emptied_stamp_folder(folder, *entry);
  return document_path;
}

Result<std::string> library_trash_delete(App& app, Database& db, const std::string& trash_id, bool keep_figures) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  auto deleted = delete_trash_entry(*folder, trash_id);
  if (!deleted.ok()) return deleted.failure();
  const std::string& document_path = *deleted;
  const int64_t any = trashed_file_record(*folder, document_path);
  Status forgotten;
  if (auto guard = with_database(db); guard.ok()) {
    Connection& conn = guard->connection();
    bool removed = false;
    const bool stands = record_change(conn, "deleting " + document_path, [&] {
      if (keep_figures) {
        if (auto r =
                conn.execute(std::string("DELETE FROM documents WHERE doc_type = 'attachment' AND ") + kWhoseRecord,
                             {document_path, any});
            !r.ok())
          std::fprintf(stderr, "could not forget the attachment %s: %s\n", document_path.c_str(), r.error().c_str());
        if (auto r = conn.execute(std::string("UPDATE documents SET deleted_at = NULL, file_deleted_at = ?3, "
                                              "updated_at = ?3 WHERE ") +
                                      kWhoseRecord,
                                  {document_path, any, now_text()});
            !r.ok())
          std::fprintf(stderr, "could not keep the figures for %s: %s\n", document_path.c_str(), r.error().c_str());
        log_action(conn, ActionKind::Trash, document_path, "file deleted for good; the figures read from it were kept");
        return;
      }
      auto gone = forget_document(conn, app.state<TidyHook>(), document_path, any);
      if (!gone.ok()) {
        forgotten = gone.failure();
        return;
      }
      removed = *gone;
      log_action(conn, ActionKind::Trash, document_path, "deleted for good from the library");
    });
    if (stands && removed) {
      clear_write_ahead_log(conn, document_path);
      forget_in_rolling_backup(app, conn, document_path);
    }
  }
  emit_changed(app, kForgetTopics);
  // The file is gone either way; a record that could not be removed is not
  // reported as forgotten.
  if (!forgotten.ok()) return forgotten.failure();
  return document_path;
}

Result<int64_t> library_trash_empty(App& app, Database& db) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  auto entries = list_trash(folder->root());
  if (!entries.ok()) return entries.failure();
  // Each deleted entry's path, and whether its record may be any at that path
  // (decided now, before other entries put files back at those paths).
  std::vector<std::pair<std::string, int64_t>> deleted;
  for (const TrashEntry& e : *entries) {
    auto d = delete_trash_entry(*folder, e.id);
    if (d.ok()) deleted.emplace_back(*d, trashed_file_record(*folder, *d));
  }
  remove_empty_trash_folders(*folder);
  const int64_t count = static_cast<int64_t>(deleted.size());
  if (auto guard = with_database(db); guard.ok()) {
    Connection& conn = guard->connection();
    std::vector<std::string> removed;
    const bool stands = record_change(conn, "emptying the trash", [&] {
      for (const auto& [path, any] : deleted) {
        auto gone = forget_document(conn, app.state<TidyHook>(), path, any);
        if (gone.ok() && *gone) removed.push_back(path);
      }
      if (count > 0)
        log_action(conn, ActionKind::Trash, std::nullopt,
                   "emptied the trash: " + std::to_string(count) + " deleted for good");
    });
    for (const std::string& path : stands ? removed : std::vector<std::string>{}) {
      clear_write_ahead_log(conn, path);
      forget_in_rolling_backup(app, conn, path);
    }
  }
  emit_changed(app, kForgetTopics);
  return count;
}

Status library_forget(App& app, Database& db, const std::string& relative) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto live = conn.query_int64("SELECT COUNT(*) FROM documents WHERE path = ?1 AND deleted_at IS NULL", {relative});
  if (!live.ok() || *live == 0) return fail("there is no such document in your library");
  const bool kept = figures_kept(conn, relative);
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  bool gone = kept;
  if (!gone && plain_names_only(relative)) {
    auto resolved = resolve_in_folder(*folder, relative);
    gone = !resolved.ok() && resolved.error().kind == FolderErrorKind::Missing;
  }
  if (!gone) return fail("that document still has a file, so it goes to the trash");
  Status forgotten;
  const bool stands = record_change(conn, "forgetting " + relative, [&] {
    auto forgot = forget_document(conn, app.state<TidyHook>(), relative, 1);
    if (!forgot.ok()) {
      forgotten = forgot.failure();
      return;
    }
    log_action(conn, ActionKind::Trash, relative,
               kept ? "figures deleted for good; the file was already gone"
                    : "figures deleted for good; the file was missing from the library");
  });
  if (!forgotten.ok()) return forgotten;
  if (!stands) return fail("could not forget " + relative + ": the change could not be saved");
  clear_write_ahead_log(conn, relative);
  forget_in_rolling_backup(app, conn, relative);
  emit_changed(app, kForgetTopics);
  return Status::Ok();
}

}  // namespace quill
