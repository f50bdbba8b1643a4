// Forcing files and folders to the disk: see sync.h.
#include "base/sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/system_error.h"
#include "base/unique_fd.h"

namespace quill {
namespace {

std::atomic<int (*)(int)> folder_fsync{nullptr};
std::atomic<int (*)(int)> file_fsync{nullptr};

}  // namespace

Status sync_folder(const std::filesystem::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return system_failure(errno);
  if (const int err = sync_folder_fd(fd.get()); err != 0) return system_failure(err);
  return Status::Ok();
}

Status sync_file(const std::filesystem::path& file) {
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return system_failure(errno);
  if (const int err = sync_file_fd(fd.get()); err != 0) return system_failure(err);
  return Status::Ok();
}

int sync_file_fd(int fd) {
  auto* sync = file_fsync.load();
  return (sync != nullptr ? sync(fd) : ::fsync(fd)) == 0 ? 0 : errno;
}

int sync_folder_fd(int fd) {
  auto* sync = folder_fsync.load();
  if ((sync != nullptr ? sync(fd) : ::fsync(fd)) == 0) return 0;
  // A file system that cannot sync a folder at all says EINVAL; its renames
  // are then as durable as they can be made.
  return errno == EINVAL ? 0 : errno;
}

void TEST_set_file_fsync(int (*fsync_file)(int fd)) {
  file_fsync.store(fsync_file);
}

void TEST_set_folder_fsync(int (*fsync_folder)(int fd)) {
  folder_fsync.store(fsync_folder);
}

}  // namespace quill
