// The one step of every folder walk: see folder_step.h.
#include "base/folder_step.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/sync.h"
#include "base/system_error.h"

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

namespace {

struct DirStreamCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

FolderEntryKind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return FolderEntryKind::folder;
  if (S_ISREG(mode)) return FolderEntryKind::file;
  if (S_ISLNK(mode)) return FolderEntryKind::link;
  return FolderEntryKind::other;
}

}  // namespace

Result<std::vector<FolderEntry>> folder_entries(int dirfd) {
  // The stream reads a copy opened afresh, so the caller's descriptor keeps
  // its own offset and stays open when the stream closes.
  UniqueFd copy(::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (copy.get() < 0) return system_failure(errno);
  std::unique_ptr<DIR, DirStreamCloser> dir(::fdopendir(copy.get()));
  if (!dir) return system_failure(errno);
  (void)copy.release();  // the stream owns it now
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (const int err = errno; err != 0) return system_failure(err);
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return system_failure(errno);
    }
    entries.push_back(FolderEntry{name, kind_of(st.st_mode)});
  }
  // Byte order over the names: char_traits<char> compares as unsigned bytes.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace quill
