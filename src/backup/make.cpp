// Making a backup; see make.h.
#include "backup/make.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "backup/work_files.h"
#include "backup/write_failure.h"
#include "base/clock.h"
#include "base/system_error.h"
#include "db/action_log.h"
#include "db/compat.h"
#include "db/database.h"
#include "db/open.h"
#include "library/library_root.h"
#include "platform/durable_file.h"
#include "vault/backup_lock.h"
#include "vault/vault_file.h"

namespace quill {
namespace {

constexpr const char* kTrashFolderName = ".trash";

// The names in `folder` (without "." and ".."), or the listing's failure.
Result<std::vector<std::string>> folder_names(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    const int err = errno;
    if (err == EACCES || err == EPERM)
      return fail("Quillomere is not allowed to open the folder " + folder.string() +
                  ", so nothing was done. Let Quillomere read it, or move it out of your library, then try again.");
    return fail("could not list " + folder.string() + ": " + errno_text(err));
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      const int err = errno;
      ::closedir(dir);
      if (err != 0) return fail(errno_text(err));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  // Byte order over the UTF-8 names: char_traits<char> compares as unsigned bytes.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<uint64_t> modified_millis(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

Status copy_with_key(Connection& conn, const std::filesystem::path& target, const DatabaseKey& key) {
  auto version = read_user_version(conn);
  if (!version.ok()) return version.failure();
  {
    SecretText key_text = sqlcipher_key_text(key);
    Status s = attach_for_export(conn, "exported", target, key_text.str());
    key_text.wipe();
    if (!s.ok()) return s;
  }
  return export_attached(conn, "exported", *version);
}

}  // namespace

Status list_library_for_backup(const GrantedFolder& library, const std::filesystem::path& folder, bool trash,
                               std::vector<BackupFile>& files) {
  auto names = folder_names(folder);
  if (!names.ok()) return names.failure();
  const bool at_root = folder == library.root();
  for (const std::string& name : *names) {
    const std::filesystem::path entry = folder / name;
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) continue;  // gone since the listing
    if (S_ISLNK(st.st_mode)) continue;
    if (!trash && name.front() == '.') {
      if (at_root && name == kTrashFolderName && S_ISDIR(st.st_mode)) {
        if (Status s = list_library_for_backup(library, entry, true, files); !s.ok()) return s;
      }
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (Status s = list_library_for_backup(library, entry, trash, files); !s.ok()) return s;
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    auto resolved = resolve_in_folder(library, relative_text(library, entry), Hidden::Allow);
    if (!resolved.ok()) continue;
    files.push_back(BackupFile{modified_millis(st), relative_text(library, *resolved), *resolved,
                               trash ? EntryKind::Trash : EntryKind::File, static_cast<uint32_t>(st.st_mode & 0777)});
  }
  return Status::Ok();
}

Result<uint64_t> records_copy_bytes(Connection& conn) {
  auto pages = conn.query_int64("PRAGMA main.page_count");
  if (!pages.ok()) return pages.failure();
  auto page = conn.query_int64("PRAGMA main.page_size");
  if (!page.ok()) return page.failure();
  return static_cast<uint64_t>(std::max<int64_t>(*pages, 0)) * static_cast<uint64_t>(std::max<int64_t>(*page, 0));
}

Result<BackupSource> copy_database_for_backup(Connection& conn, const std::filesystem::path& data,
                                              const GrantedFolder& library, const DatabaseKey* key) {
  const std::filesystem::path copy = data / ("backup-" + uuid_v4() + ".db");
  // Made empty and private first: the engine keeps the mode of a file it
  // finds, and gives its journal the same. The engine's copy says only
  // "database or disk is full" when the drive fills, with no code to tell a
  // full drive by, so the room the copy takes is set aside first: a drive
  // without it is known by the code of that step.
  Status copied = create_private_file(copy);
  if (copied.ok()) {
    auto bytes = records_copy_bytes(conn);
    copied = bytes.ok() ? reserve_room(copy, *bytes) : Status(bytes.failure());
  }
  if (copied.ok()) copied = key == nullptr ? export_copy(conn, copy) : copy_with_key(conn, copy, *key);
  if (!copied.ok()) {
    remove_database_copy(copy);
    return fail("could not copy the database for the backup: " + copied.error(), copied.code());
  }
  auto version = read_user_version(conn);
  if (!version.ok()) {
    std::error_code ec;
    std::filesystem::remove(copy, ec);
    return version.failure();
  }
  BackupSource source(copy, library.root(), static_cast<int32_t>(*version));
  if (Status s = list_library_for_backup(library, library.root(), false, source.files()); !s.ok()) return s.failure();
  backup_step("database copied");
  return source;
}

Result<BackupReport> backup_make(App& app, const std::string& destination, std::string_view secret, bool recovery) {
  auto data = app_data_folder(app);
  if (!data.ok()) return data.failure();
  if (!vault_exists(*data)) return fail(kBackupNeedsPassphrase);
  auto key = unlock_with_secret(*data, secret, recovery);
  if (!key.ok()) return key.failure();
  auto vault = vault_for_backup(*data);
  if (!vault.ok()) return vault.failure();
  auto library = library_folder(app);
  if (!library.ok()) return library.failure();

  Database& db = app.state<Database>();
  std::optional<BackupSource> source;
  {
    auto guard = with_database(db);
    if (!guard.ok()) return guard.failure();
    auto copied = copy_database_for_backup(guard->connection(), *data, *library, nullptr);
    if (!copied.ok()) {
      if (copied.code() != ErrorCode::no_room) return copied.failure();
      // The copy, and the check's copy of it while the backup is proven.
      auto bytes = records_copy_bytes(guard->connection());
      return room_failure(*data, 2 * on_disk_bytes(*data, bytes.ok() ? *bytes : 0), RoomIn::RecordsForBackup);
    }
    source.emplace(std::move(*copied));
  }
  auto report = write_backup(std::move(*source), *vault, *key, destination, device_name(), *data, app.stop_token());
  if (!report.ok()) return report;

  // Locked meanwhile: the backup stands, only its log row is left out.
  if (auto guard = with_database(db); guard.ok())
    log_action(guard->connection(), ActionKind::Backup, std::nullopt, "Saved a backup to " + destination);
  return report;
}

}  // namespace quill
