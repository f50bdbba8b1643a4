// The one step of every folder walk: see folder_step.h.
#include "base/folder_step.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/sync.h"

namespace quill {

UniqueFd open_folder_step(int dirfd, const std::string& name, mode_t make_mode, bool sync_made) {
  constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd next(::openat(dirfd, name.c_str(), kFolderFlags));
  if (next.get() >= 0 || errno != ENOENT || make_mode == 0) return next;
  if (::mkdirat(dirfd, name.c_str(), make_mode) != 0 && errno != EEXIST) return next;
  if (sync_made) {
    if (const int err = sync_folder_fd(dirfd); err != 0) {
      errno = err;
      return next;
    }
  }
  next.reset(::openat(dirfd, name.c_str(), kFolderFlags));
  return next;
}

}  // namespace quill
