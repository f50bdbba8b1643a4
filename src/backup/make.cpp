// Making a backup; see make.h.
#include "backup/make.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "backup/work_files.h"
#include "backup/write_failure.h"
#include "base/clock.h"
#include "base/folder_step.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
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

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// The failure of opening `folder` to list it.
Failure listing_failure(const std::filesystem::path& folder, int err) {
  if (err == EACCES || err == EPERM)
    return fail("Quillomere is not allowed to open the folder " + folder.string() +
                ", so nothing was done. Let Quillomere read it, or move it out of your library, then try again.");
  return system_failure("could not list " + folder.string(), err);
}

// The names in the open folder `fd` (which stays open), without "." and "..",
// or the listing's failure; `folder` is its path, for the sentences.
Result<std::vector<std::string>> folder_names(int fd, const std::filesystem::path& folder) {
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (copy.get() < 0) return listing_failure(folder, errno);
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy.get()));
  if (!dir) return listing_failure(folder, errno);
  (void)copy.release();  // the stream owns it now
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      const int err = errno;
      if (err != 0) return system_failure(err);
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

// Appends the files below the open folder `fd`, which is `folder`. Each
// sub-folder is opened from its parent's descriptor by the walks' one step,
// so a folder swapped for a link since it was looked at is never followed.
Status list_folder_for_backup(const GrantedFolder& library, int fd, const std::filesystem::path& folder, bool trash,
                              bool at_root, std::vector<BackupFile>& files) {
  auto names = folder_names(fd, folder);
  if (!names.ok()) return names.failure();
  for (const std::string& name : *names) {
    const std::filesystem::path entry = folder / name;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone since the listing
    if (S_ISLNK(st.st_mode)) continue;
    const bool into_trash = !trash && at_root && name == kTrashFolderName && S_ISDIR(st.st_mode);
    if (!trash && name.front() == '.' && !into_trash) continue;
    if (S_ISDIR(st.st_mode)) {
      const UniqueFd sub = open_folder_step(fd, name);
      if (sub.get() < 0) {
        const int err = errno;
        // Made a link since it was looked at: passed over, as every link is.
        if ((err == ELOOP || err == ENOTDIR) && ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
          continue;
        return listing_failure(entry, err);
      }
      if (Status s = list_folder_for_backup(library, sub.get(), entry, trash || into_trash, false, files); !s.ok())
        return s;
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

}  // namespace

Status list_library_for_backup(const GrantedFolder& library, const std::filesystem::path& folder, bool trash,
                               std::vector<BackupFile>& files) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return listing_failure(folder, errno);
  return list_folder_for_backup(library, fd.get(), folder, trash, folder == library.root(), files);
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
