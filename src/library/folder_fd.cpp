// Descriptor-anchored opening below a granted folder: see folder_fd.h.
#include "library/folder_fd.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/folder_step.h"
#include "base/nul_name.h"
#include "base/system_error.h"
#include "library/file_ops.h"

namespace quill {
namespace fs = std::filesystem;

const char* const kNotAFile = "That is a named pipe, socket or device, not a file.";

namespace {

// 1 unknown yet, 0 missing (ENOSYS, or refused by a seccomp filter), 2 present.
std::atomic<int> openat2_state{1};
std::atomic<bool> force_part_by_part{false};

Failure outside_failure() {
  return fail(folder_error_text({FolderErrorKind::Outside, {}}), ErrorCode::outside);
}

Failure errno_failure(int err) {
  if (err == ENOENT) return fail(folder_error_text({FolderErrorKind::Missing, {}}));
  return system_failure(err);
}

// The failure of opening `name` in `dirfd` as a folder without following it:
// a link there was planted after the path was resolved.
Failure folder_open_failure(int dirfd, const std::string& name, int err) {
  if (err == ELOOP) return outside_failure();
  if (err == ENOTDIR) {
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return outside_failure();
  }
  return errno_failure(err);
}

// Checks that every part of `relative` is a plain name.
bool plain_parts(const fs::path& relative) {
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name == "." || name == ".." || name == "/") return false;
  }
  return true;
}

// Opens `relative` below `rootfd` in one call; answers -1 with errno set, and
// ENOSYS when the kernel lacks openat2 (remembered for later calls).
int openat2_beneath(int rootfd, const fs::path& relative) {
  if (force_part_by_part.load() || openat2_state.load() == 0) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const long fd = ::syscall(SYS_openat2, rootfd, relative.c_str(), &how, sizeof how);
    if (fd >= 0) {
      openat2_state.store(2);
      return static_cast<int>(fd);
    }
    // EAGAIN: a rename elsewhere raced the lookup; the kernel asks for a retry.
    if (errno == EAGAIN || errno == EINTR) continue;
    if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
      openat2_state.store(0);
      errno = ENOSYS;
    }
    return -1;
  }
  return -1;
}

Result<UniqueFd> walk_parts(UniqueFd at, const fs::path& relative, MakeFolders make) {
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name.empty()) continue;
    UniqueFd next = open_folder_step(at.get(), name, make == MakeFolders::Yes ? 0777 : 0);
    if (next.get() < 0) return folder_open_failure(at.get(), name, errno);
    at = std::move(next);
  }
  return at;
}

// The system's text for a path that could not be looked at or opened, of the
// kind a caller words its own sentence by (nothing there, not allowed).
Failure path_failure(int err) {
  ErrorCode code = ErrorCode::failed;
  if (err == ENOENT) code = ErrorCode::missing;
  if (err == EACCES || err == EPERM) code = ErrorCode::not_allowed;
  return fail(errno_text(err), code);
}

Failure folder_not_file() {
  return fail(errno_text(EISDIR), ErrorCode::is_folder);
}

// Checks what `fd` was opened on: only a regular file passes.
Status check_regular(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return system_failure(errno);
  if (S_ISDIR(st.st_mode)) return folder_not_file();
  if (!S_ISREG(st.st_mode)) return fail(kNotAFile, ErrorCode::not_a_file);
  // O_NONBLOCK means nothing for a regular file's reads, but is cleared so
  // that the descriptor behaves as any other.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return Status::Ok();
}

Status check_mode(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return folder_not_file();
  if (!S_ISREG(st.st_mode)) return fail(kNotAFile, ErrorCode::not_a_file);
  return Status::Ok();
}

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

Result<UniqueFd> open_folder_below(const fs::path& root, const fs::path& relative, MakeFolders make) {
  if (!plain_parts(relative)) return outside_failure();
  UniqueFd rootfd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (rootfd.get() < 0) return errno == ELOOP ? outside_failure() : errno_failure(errno);
  if (relative.empty()) return rootfd;
  if (make == MakeFolders::No) {
    const int fd = openat2_beneath(rootfd.get(), relative);
    if (fd >= 0) return UniqueFd(fd);
    if (errno == ELOOP || errno == EXDEV) return outside_failure();
    if (errno != ENOSYS) return errno_failure(errno);
  }
  return walk_parts(std::move(rootfd), relative, make);
}

Result<EntryAt> open_parent_in(const GrantedFolder& folder, const fs::path& path, MakeFolders make) {
  if (!path_starts_with(path, folder.root())) return outside_failure();
  const fs::path relative = path.lexically_relative(folder.root());
  const std::string name = relative.filename().string();
  if (relative.empty() || name.empty() || name == "." || name == "..") return outside_failure();
  auto dir = open_folder_below(folder.root(), relative.parent_path(), make);
  if (!dir.ok()) return dir.failure();
  return EntryAt{std::move(*dir), name};
}

Result<UniqueFd> open_regular_at(int dirfd, const std::string& name) {
  // Looked at before it is opened: opening a device can have effects of its own.
  struct stat st {};
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno_failure(errno);
  if (S_ISLNK(st.st_mode)) return outside_failure();
  if (Status s = check_mode(st); !s.ok()) return s.failure();
  UniqueFd fd(::openat(dirfd, name.c_str(), kReadFlags | O_NOFOLLOW));
  if (fd.get() < 0) return errno == ELOOP ? outside_failure() : errno_failure(errno);
  if (Status s = check_regular(fd.get()); !s.ok()) return s.failure();
  return fd;
}

Result<UniqueFd> open_regular_file(const fs::path& path) {
  if (holds_nul(path.native())) return fail(kNulInNameSentence);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return path_failure(errno);
  if (Status s = check_mode(st); !s.ok()) return s.failure();
  UniqueFd fd(::open(path.c_str(), kReadFlags));
  if (fd.get() < 0) return path_failure(errno);
  if (Status s = check_regular(fd.get()); !s.ok()) return s.failure();
  return fd;
}

Result<UniqueFd> open_regular_in(const GrantedFolder& folder, const fs::path& path) {
  auto entry = open_parent_in(folder, path);
  if (!entry.ok()) return entry.failure();
  return open_regular_at(entry->folder.get(), entry->name);
}

void TEST_force_part_by_part(bool force) {
  force_part_by_part.store(force);
}

}  // namespace quill
