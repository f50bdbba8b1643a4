// What a restore needs room for; see restore_room.h.
#include "backup/restore_room.h"

#include <sys/stat.h>

#include <vector>

#include "backup/make.h"
#include "backup/restore_plan.h"
#include "backup/write_failure.h"
#include "db/open.h"
#include "library/library_root.h"

namespace quill {
namespace {

// Compares device numbers after following links. When either path cannot be examined the answer is
// false, so staging_room_failure leaves that entry out of its sum.
bool same_drive(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// The live records as a copy of them comes out: the database and what its
// write-ahead log holds beyond it.
uint64_t live_records_bytes(const std::filesystem::path& data) {
  const std::filesystem::path live = data / kLiveDatabaseName;
  return on_disk_bytes(data, size_on_disk(live)) + on_disk_bytes(data, size_on_disk(sidecar_path(live, "-wal")));
}

uint64_t staged_records_bytes(const std::filesystem::path& data) {
  return on_disk_bytes(data, size_on_disk(data / kDatabaseStagingName / kLiveDatabaseName));
}

}  // namespace

uint64_t size_on_disk(const std::filesystem::path& path) {
  struct stat st {};
  // lstat does not follow a link, so a symbolic link counts as 0, not as the size of its target.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

Failure staging_room_failure(const std::filesystem::path& app, const GrantedFolder& library,
                             const std::filesystem::path& place, const Manifest& manifest,
                             const std::unordered_map<uint32_t, std::filesystem::path>& bases, bool undo) {
  // Any place outside the library root is reckoned as the records' folder.
  const bool records = !path_starts_with(place, library.root());
  const std::filesystem::path& folder = records ? app : library.root();
  uint64_t need = 0;
  for (const Entry& e : manifest.entries) {
    if (!e.piece) continue;
    auto d = bases.find(*e.piece);
    // A piece without a base is not staged, as with an unchanged library file. When both folders
    // share a drive, the database and the library files all count, whichever write failed.
    if (d == bases.end() || !same_drive(d->second, folder)) continue;
    need += on_disk_bytes(folder, e.size);
  }
  (void)clear_unfinished_restore(app, library);
  return room_failure(folder, need, records ? RoomIn::Records : RoomIn::Library, undo);
}

// The size comes in as a number because the clearing removes the staged file that callers may have
// measured.
Failure incoming_records_room_failure(const std::filesystem::path& app, const GrantedFolder& library, uint64_t bytes,
                                      bool undo) {
  (void)clear_unfinished_restore(app, library);
  return room_failure(app, 2 * on_disk_bytes(app, bytes), RoomIn::Records, undo);
}

uint64_t apply_room_needed(const std::filesystem::path& data, const GrantedFolder& library) {
  // With 50 MB live, 60 MB staged and 200 MB of library files on disk, the sum is 3 * 50 + 60 +
  // 200 = 410 MB.
  uint64_t need = 3 * live_records_bytes(data) + staged_records_bytes(data);
  std::vector<BackupFile> files;
  (void)list_library_for_backup(library, library.root(), false, files);
  // Reckoned for the records' folder, where the undo copy is written, not for the library the
  // files lie in.
  for (const BackupFile& f : files) need += on_disk_bytes(data, size_on_disk(f.full_path));
  return need;
}

uint64_t merge_room_needed(const std::filesystem::path& data) {
  // With 60 MB staged and 50 MB live, this gives 160 MB.
  return staged_records_bytes(data) + 2 * live_records_bytes(data);
}

}  // namespace quill
