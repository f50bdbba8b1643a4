// Writing one backup container: the database copy and the listed library
// files become streams of sealed pieces, the manifest and the trailer follow,
// and the whole file is read back and proven (verify_backup) before it gets
// its name. Until then it lives beside the destination under a name of its
// own, "{destination}.{uuid}.part", made exclusively and recorded for the next
// start (see work_files.h); every failure deletes that file and nothing else,
// so the destination holds either the earlier file or a proven new one, never
// a partial one, and a file of the person's beside it is never touched.
//
//   (1) the finished file is forced to disk, and its folder synced, before the
//       rename; the folder is synced again after it, so the name survives a
//       power cut;
//   (2) the file is created readable and writable by its owner only (0600);
//   (3) memory is bounded by four 1 MiB piece buffers per worker thread, the
//       8 KiB write buffer and the manifest, whatever the library's size: the
//       streams are read, hashed and sealed by several workers, in buffers
//       that are reused rather than zeroed for every file, while this thread
//       writes their records in listing order, so the file is byte for byte
//       what one thread would write;
//   (4) buffers that held plain file bytes, and the piece key, are wiped on
//       every way out.
//
// Thread safety: runs on the caller's thread, with workers of its own that end
// before it returns, and takes no lock of the application.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "backup/check.h"
#include "backup/format.h"
#include "base/result.h"
#include "base/secret.h"

namespace quill {

inline constexpr const char* kBackupInsideLibrary =
    "Save the backup outside your library folder. A backup inside the folder it protects is lost with it.";
// The folder the backup was being written in went away before it was done
// (its drive pulled out, a network folder down): whatever the system said.
inline constexpr const char* kBackupPlaceGone =
    "The drive or folder the backup was being written to went away before the backup was finished, so no backup "
    "was made there. Check that it is plugged in and there, then back up again.";

// One library file chosen for a backup.
struct BackupFile {
  std::optional<uint64_t> modified;  // Unix milliseconds; absent before 1970
  std::string path;                  // library-relative, "/" between parts
  std::filesystem::path full_path;   // resolved, used to open it
  EntryKind kind = EntryKind::File;
  std::optional<uint32_t> mode;  // permission bits, at most 0777
};

// What a backup is made from. Owns its database copy: the file is deleted when
// the source is released, whatever the outcome.
class BackupSource {
 public:
  BackupSource(std::filesystem::path database_copy, std::filesystem::path library, int32_t schema_version)
      : database_copy_(std::move(database_copy)), library_(std::move(library)), schema_version_(schema_version) {}
  BackupSource(BackupSource&& other) noexcept;
  BackupSource& operator=(BackupSource&&) = delete;
  BackupSource(const BackupSource&) = delete;
  ~BackupSource();

  const std::filesystem::path& database_copy() const { return database_copy_; }
  const std::filesystem::path& library() const { return library_; }
  int32_t schema_version() const { return schema_version_; }
  std::vector<BackupFile>& files() { return files_; }
  const std::vector<BackupFile>& files() const { return files_; }
  // Deletes the copy now (a failure is ignored).
  void release();

 private:
  std::filesystem::path database_copy_;
  std::filesystem::path library_;
  int32_t schema_version_;
  std::vector<BackupFile> files_;
};

// Said when a backup stops because Quillomere is closing.
inline constexpr const char* kBackupStopped =
    "The backup stopped because Quillomere was closing. Nothing was saved; make the backup again.";

// Writes, proves and names one container. Failures: see the sentences in
// writer.cpp; the destination is touched only by the final rename. Once `stop`
// is asked, it stops before the next piece it writes or reads back, and fails
// with kBackupStopped as any failure does, its working file deleted.
Result<BackupReport> write_backup(BackupSource source, const nlohmann::ordered_json& vault, const DatabaseKey& key,
                                  const std::filesystem::path& destination, const std::optional<std::string>& device,
                                  const std::filesystem::path& temporary_folder, std::stop_token stop = {});

struct StreamWritten {
  uint64_t size = 0;
  uint32_t number = 0;
  std::string sha256;
};

// One stream from an open readable descriptor, cut into 1 MiB pieces with one
// piece of look-ahead, so a content of whole MiB ends on a full last piece.
// Failures: "could not read a file for the backup: {}", seal_backup_piece's.
Result<StreamWritten> write_backup_stream(BackupWriter& writer, int fd);

// Seals `bytes` (held in memory) as one stream with the same piece rules.
Result<StreamWritten> write_backup_bytes(BackupWriter& writer, std::span<const unsigned char> bytes);

// COMPUTERNAME, else HOSTNAME, else the system's host name; nothing when the
// chosen value is empty.
std::optional<std::string> device_name();

}  // namespace quill
