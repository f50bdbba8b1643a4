// Deleting and forgetting: see forget.h.
#include "library/forget.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "aliases/contact_tidy.h"
#include "app/change_events.h"
#include "app/time_text.h"
#include "db/action_log.h"
#include "db/rolling_backup.h"
#include "library/file_ops.h"
#include "library/library_root.h"
#include "library/trash.h"

namespace quill {
namespace fs = std::filesystem;
namespace {

const std::vector<ChangeTopic> kForgetTopics = {ChangeTopic::Files, ChangeTopic::Documents, ChangeTopic::Accounts,
                                                ChangeTopic::Sharing};

Status remove_record(Connection& conn, const std::string& document_path) {
  auto tx = Transaction::begin(conn, true);
  if (!tx.ok()) return tx.failure();
  // A reminder keeps its title and due date; it only stops pointing at the
  // document, which the engine would otherwise refuse to delete.
  auto unlinked = conn.execute(
      "UPDATE reminders SET document_id = NULL, updated_at = ?2 "
      "WHERE document_id IN (SELECT id FROM documents WHERE path = ?1)",
      {document_path, now_text()});
  if (!unlinked.ok()) return unlinked.failure();
  auto deleted = conn.execute("DELETE FROM documents WHERE path = ?1", {document_path});
  if (!deleted.ok()) return deleted.failure();
  return tx->commit();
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
  // unlink removes a link itself, never the file it points to.
  if (::unlink(entry->c_str()) != 0) return fail(system_error_text(errno));
  return document_path;
}

Status forget_document(Connection& conn, const std::string& document_path) {
  Status removed = remove_record(conn, document_path);
  if (!removed.ok()) {
    removed = fail("could not forget " + document_path + ": " + removed.error());
    std::fprintf(stderr, "%s\n", removed.error().c_str());
  }
  if (auto tidy = tidy_contact_lines(conn, "main"); !tidy.ok())
    std::fprintf(stderr, "could not forget the names used by %s: %s\n", document_path.c_str(), tidy.error().c_str());
  if (auto checkpoint = conn.prepare("PRAGMA wal_checkpoint(TRUNCATE)"); !checkpoint.ok()) {
    std::fprintf(stderr, "could not clear the write-ahead log after forgetting %s: %s\n", document_path.c_str(),
                 checkpoint.error().c_str());
  } else if (auto row = checkpoint->step(); !row.ok()) {
    std::fprintf(stderr, "could not clear the write-ahead log after forgetting %s: %s\n", document_path.c_str(),
                 row.error().c_str());
  }
  return removed;
}

Result<std::string> library_trash_delete(App& app, Database& db, const std::string& trash_id, bool keep_figures) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  auto deleted = delete_trash_entry(*folder, trash_id);
  if (!deleted.ok()) return deleted.failure();
  const std::string& document_path = *deleted;
  Status forgotten;
  if (auto guard = with_database(db); guard.ok()) {
    Connection& conn = guard->connection();
    if (keep_figures) {
      if (auto r = conn.execute("DELETE FROM documents WHERE path = ?1 AND doc_type = 'attachment'", {document_path});
          !r.ok())
        std::fprintf(stderr, "could not forget the attachment %s: %s\n", document_path.c_str(), r.error().c_str());
      const std::string now = now_text();
      if (auto r = conn.execute(
              "UPDATE documents SET deleted_at = NULL, file_deleted_at = ?2, updated_at = ?2 WHERE path = ?1",
              {document_path, now});
          !r.ok())
        std::fprintf(stderr, "could not keep the figures for %s: %s\n", document_path.c_str(), r.error().c_str());
      log_action(conn, ActionKind::Trash, document_path, "file deleted for good; the figures read from it were kept");
    } else {
      forgotten = forget_document(conn, document_path);
      if (forgotten.ok()) {
        forget_in_rolling_backup(app, conn, document_path);
        log_action(conn, ActionKind::Trash, document_path, "deleted for good from the library");
      }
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
  std::vector<std::string> deleted;
  for (const TrashEntry& e : *entries) {
    auto d = delete_trash_entry(*folder, e.id);
    if (d.ok()) deleted.push_back(*d);
  }
  const fs::path trash = folder->root() / kTrashFolder;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(trash, ec))) {
    // Links to folders are not followed: removing folders is confined to the trash.
    std::vector<std::pair<size_t, fs::path>> folders;
    for (fs::recursive_directory_iterator it(trash, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code sec;
      if (it->is_directory(sec) && !it->is_symlink(sec)) {
        const fs::path& p = it->path();
        folders.emplace_back(static_cast<size_t>(std::distance(p.begin(), p.end())), p);
      }
    }
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, path] : folders) (void)::rmdir(path.c_str());
  }
  const int64_t count = static_cast<int64_t>(deleted.size());
  if (auto guard = with_database(db); guard.ok()) {
    Connection& conn = guard->connection();
    for (const std::string& path : deleted) {
      if (forget_document(conn, path).ok()) forget_in_rolling_backup(app, conn, path);
    }
    if (count > 0)
      log_action(conn, ActionKind::Trash, std::nullopt,
                 "emptied the trash: " + std::to_string(count) + " deleted for good");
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
  if (Status s = forget_document(conn, relative); !s.ok()) return s;
  forget_in_rolling_backup(app, conn, relative);
  log_action(conn, ActionKind::Trash, relative,
             kept ? "figures deleted for good; the file was already gone"
                  : "figures deleted for good; the file was missing from the library");
  emit_changed(app, kForgetTopics);
  return Status::Ok();
}

}  // namespace quill
