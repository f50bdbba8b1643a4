// Unpacking a backup into the staged files; see restore_unpack.h.
#include "backup/restore_unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>

#include "backup/buffered_file.h"
#include "backup/restore_walk.h"
#include "base/system_error.h"
#include "base/unique_fd.h"

namespace quill {
namespace {

Failure unpack_failure(int err) {
  return unpack_failure(system_failure(err));
}

}  // namespace

Failure unpack_failure(const Failure& why) {
  return fail("could not unpack the backup: " + why.message, why.code);
}

Result<std::vector<StreamResult>> unpack_backup(ContainerReader& reader, const PieceKey& key,
                                                const DestinationTable& destinations,
                                                std::filesystem::path* stopped_in) {
  if (!reader.file.seek(reader.data_start)) return fail(kDamagedBackup);
  std::vector<StreamResult> results;
  const PieceSink discard = [](std::span<const unsigned char>) { return Status::Ok(); };
  // The staged files share a few folders: each is opened once, and one
  // syncfs per file system at the end stands for a sync of every file and
  // folder written here.
  std::unordered_map<std::string, UniqueFd> folders;
  struct Drive {
    int fd;
    std::filesystem::path folder;
  };
  std::unordered_map<dev_t, Drive> file_systems;
  for (uint32_t stream = 0; stream < reader.manifest_stream; ++stream) {
    auto it = destinations.find(stream);
    if (it == destinations.end()) {
      auto result = read_backup_stream(reader, key, stream, discard);
      if (!result.ok()) return result.failure();
      results.push_back(std::move(*result));
      continue;
    }
    const std::filesystem::path& path = it->second.path;
    if (stopped_in != nullptr) *stopped_in = path.parent_path();
    auto folder = folders.find(path.parent_path().string());
    if (folder == folders.end()) {
      auto opened = open_folder_parts(path.parent_path(), {}, 0, false);
      if (!opened.ok()) return unpack_failure(opened.failure());
      struct stat st {};
      if (::fstat(opened->get(), &st) != 0) return unpack_failure(errno);
      folder = folders.emplace(path.parent_path().string(), std::move(*opened)).first;
      file_systems.try_emplace(st.st_dev, Drive{folder->second.get(), path.parent_path()});
    }
    UniqueFd fd(::openat(folder->second.get(), path.filename().c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return unpack_failure(errno);
    BufferedOutput out(fd.release());
    auto result =
        read_backup_stream(reader, key, stream, [&](std::span<const unsigned char> piece) { return out.write(piece); });
    if (!result.ok()) return result.failure();
    if (Status s = out.flush(); !s.ok()) return s.failure();
    // The creation mode passed through the umask; the kept one is set as it is.
    if (::fchmod(out.fd(), it->second.mode) != 0) return unpack_failure(errno);
    results.push_back(std::move(*result));
  }
  if (reader.file.position() != reader.manifest_offset) return fail(kDamagedBackup);
  // Forced to the disk now: a plan written later counts on these bytes.
  for (const auto& [dev, drive] : file_systems) {
    if (::syncfs(drive.fd) != 0) {
      const int err = errno;
      if (stopped_in != nullptr) *stopped_in = drive.folder;
      return system_failure(err);
    }
  }
  return results;
}

}  // namespace quill
