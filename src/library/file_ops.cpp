// Safe whole-file writes, exclusive renames and confined folder creation: see file_ops.h.
#include "library/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <vector>

namespace quill {
namespace fs = std::filesystem;
namespace {

// Our temporary files begin with "." so that neither the listing nor the
// watcher sees them; the process id and a counter keep two writers apart.
std::atomic<uint64_t> temp_counter{0};

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int release() { return std::exchange(fd, -1); }
};

Status errno_status(int err) {
  return fail(system_error_text(err));
}

// Creates a new temporary file beside `target`; answers its path and descriptor.
Result<std::pair<fs::path, int>> make_temp_beside(const fs::path& target) {
  const fs::path dir = target.parent_path();
  std::string base = ".";  // (not `"." + name`: GCC 12 warns falsely on that form)
  base += target.filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path temp =
        dir / (base + "." + std::to_string(::getpid()) + "-" + std::to_string(temp_counter.fetch_add(1)) + ".part");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) return std::make_pair(temp, fd);
    if (errno != EEXIST) return fail(system_error_text(errno));
  }
  return fail(system_error_text(EEXIST));
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_status(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

Status copy_fd(int from, int to) {
  // copy_file_range lets the kernel (or the file system) do the copy; it may be
  // refused across file systems, after which a plain read/write loop serves.
  for (;;) {
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n == 0) return Status::Ok();
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM) break;
    return errno_status(errno);
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n == 0) return Status::Ok();
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_status(errno);
    }
    if (Status s = write_all(to, std::string_view(buffer.data(), static_cast<size_t>(n))); !s.ok()) return s;
  }
}

void sync_folder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

enum class Place { Replace, NoReplace };

// Fills a temporary file through `fill`, syncs it, and puts it at `target`.
template <class Fill>
Status write_through_temp(const fs::path& target, Place place, Fill&& fill) {
  auto temp = make_temp_beside(target);
  if (!temp.ok()) return temp.failure();
  Fd fd(temp->second);
  const fs::path& temp_path = temp->first;
  auto give_up = [&](Status s) {
    ::unlink(temp_path.c_str());
    return s;
  };
  if (place == Place::Replace) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::fchmod(fd.fd, st.st_mode & 07777);
  }
  if (Status s = fill(fd.fd); !s.ok()) return give_up(s);
  if (::fsync(fd.fd) != 0) return give_up(errno_status(errno));
  if (::close(fd.release()) != 0) return give_up(errno_status(errno));
  if (place == Place::Replace) {
    if (::rename(temp_path.c_str(), target.c_str()) != 0) return give_up(errno_status(errno));
  } else if (Status s = rename_noreplace(temp_path, target); !s.ok()) {
    return give_up(s);
  }
  sync_folder(target.parent_path());
  return Status::Ok();
}

}  // namespace

std::string system_error_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

Status write_file_replacing(const fs::path& target, std::string_view bytes) {
  return write_through_temp(target, Place::Replace, [&](int fd) { return write_all(fd, bytes); });
}

Status write_new_file(const fs::path& target, std::string_view bytes) {
  return write_through_temp(target, Place::NoReplace, [&](int fd) { return write_all(fd, bytes); });
}

Status copy_into_new_file(const fs::path& source, const fs::path& target) {
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return errno_status(errno);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return errno_status(errno);
  if (S_ISDIR(st.st_mode)) return errno_status(EISDIR);
  return write_through_temp(target, Place::NoReplace, [&](int fd) { return copy_fd(in.fd, fd); });
}

Status rename_noreplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Status::Ok();
  const int err = errno;
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return errno_status(err);
  // A file system without RENAME_NOREPLACE: a hard link is made exclusively,
  // then the old name is dropped; a folder can only be checked, then renamed.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return errno_status(errno);
  if (!S_ISDIR(st.st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) return errno_status(errno);
    if (::unlink(from.c_str()) != 0) return errno_status(errno);
    return Status::Ok();
  }
  if (entry_exists(to)) return errno_status(EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) return errno_status(errno);
  return Status::Ok();
}

Result<std::string> read_whole_file(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.fd < 0) return fail(system_error_text(errno));
  std::string out;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(fd.fd, buffer.data(), buffer.size());
    if (n == 0) return out;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    out.append(buffer.data(), static_cast<size_t>(n));
  }
}

Status make_folders_inside(const GrantedFolder& folder, const fs::path& relative) {
  fs::path at = folder.root();
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") return fail(folder_error_text({FolderErrorKind::Outside, {}}));
    at /= part;
    struct stat st {};
    if (::lstat(at.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        auto inside = resolve_in_folder(folder, at.string(), Hidden::Allow);
        if (!inside.ok()) return inside.failure();
      }
      continue;
    }
    if (errno != ENOENT) return errno_status(errno);
    if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) return errno_status(errno);
  }
  return Status::Ok();
}

Status check_existing_target(const GrantedFolder& folder, const fs::path& target) {
  if (!entry_exists(target)) return Status::Ok();
  auto inside = resolve_in_folder(folder, target.string(), Hidden::Allow);
  if (!inside.ok()) return inside.failure();
  return Status::Ok();
}

}  // namespace quill
