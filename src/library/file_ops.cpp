// Safe whole-file writes and exclusive renames relative to open folders: see file_ops.h.
#include "library/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "base/sync.h"
#include "base/system_error.h"
#include "library/folder_fd.h"

namespace quill {
namespace fs = std::filesystem;
namespace {

// Our temporary files begin with "." so that neither the listing nor the
// watcher sees them; the process id and a counter keep two writers apart.
std::atomic<uint64_t> temp_counter{0};

// The system's text; a name already taken is a conflict, so that a caller
// choosing names can try another without reading the words.
Status errno_status(int err) {
  return fail(errno_text(err), err == EEXIST ? ErrorCode::conflict : ErrorCode::failed);
}

// Creates a new temporary file in `dirfd` named after `target`; answers its name and descriptor.
Result<std::pair<std::string, UniqueFd>> make_temp_in(int dirfd, const std::string& target) {
  const size_t longest = longest_name_in(dirfd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string tail =
        "." + std::to_string(::getpid()) + "-" + std::to_string(temp_counter.fetch_add(1)) + ".part";
    // A long target's name is cut (never inside a character) so that the
    // temporary name fits where the target itself just fits; the process id
    // and the counter keep it apart from every other.
    size_t keep = std::min(target.size(), longest > tail.size() + 1 ? longest - tail.size() - 1 : 0);
    while (keep > 0 && keep < target.size() && (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80) --keep;
    std::string temp = ".";  // (not `"." + name`: GCC 12 warns falsely on that form)
    temp += target.substr(0, keep);
    temp += tail;
    int fd = ::openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) return std::make_pair(std::move(temp), UniqueFd(fd));
    if (errno != EEXIST) return system_failure(errno);
  }
  return errno_status(EEXIST).failure();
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

enum class Place { Replace, NoReplace };

// Fills a temporary file through `fill`, syncs it, and puts it at `target` in `dirfd`.
template <class Fill>
Status write_through_temp(int dirfd, const std::string& target, Place place, Fill&& fill) {
  auto temp = make_temp_in(dirfd, target);
  if (!temp.ok()) return temp.failure();
  const std::string temp_name = temp->first;
  UniqueFd fd = std::move(temp->second);
  auto give_up = [&](Status s) {
    ::unlinkat(dirfd, temp_name.c_str(), 0);
    return s;
  };
  if (place == Place::Replace) {
    struct stat st {};
    if (::fstatat(dirfd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      (void)::fchmod(fd.get(), st.st_mode & 07777);
  }
  if (Status s = fill(fd.get()); !s.ok()) return give_up(s);
  if (::fsync(fd.get()) != 0) return give_up(errno_status(errno));
  if (const int err = fd.close(); err != 0) return give_up(errno_status(err));
  if (place == Place::Replace) {
    if (::renameat(dirfd, temp_name.c_str(), dirfd, target.c_str()) != 0) return give_up(errno_status(errno));
  } else if (Status s = rename_noreplace_at(dirfd, temp_name, dirfd, target); !s.ok()) {
    return give_up(s);
  }
  (void)sync_folder_fd(dirfd);
  return Status::Ok();
}

}  // namespace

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

size_t longest_name_in(int dirfd) {
  const long most = ::fpathconf(dirfd, _PC_NAME_MAX);
  return most > 0 ? static_cast<size_t>(most) : 255;
}

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool entry_exists_at(int dirfd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Status write_file_replacing_at(int dirfd, const std::string& name, std::string_view bytes) {
  return write_through_temp(dirfd, name, Place::Replace, [&](int fd) { return write_all(fd, bytes); });
}

Status write_file_replacing(const fs::path& target, std::string_view bytes) {
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return errno_status(errno);
  return write_file_replacing_at(dir.get(), target.filename().string(), bytes);
}

Status write_new_file_at(int dirfd, const std::string& name, std::string_view bytes) {
  return write_through_temp(dirfd, name, Place::NoReplace, [&](int fd) { return write_all(fd, bytes); });
}

Status copy_into_new_file_at(int source_fd, int dirfd, const std::string& name) {
  return write_through_temp(dirfd, name, Place::NoReplace, [&](int fd) { return copy_fd(source_fd, fd); });
}

Status rename_noreplace_at(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return Status::Ok();
  const int err = errno;
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return errno_status(err);
  // A file system without RENAME_NOREPLACE: a hard link is made exclusively,
  // then the old name is dropped; a folder can only be checked, then renamed.
  struct stat st {};
  if (::fstatat(from_dir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno_status(errno);
  if (!S_ISDIR(st.st_mode)) {
    if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return errno_status(errno);
    if (::unlinkat(from_dir, from.c_str(), 0) != 0) return errno_status(errno);
    return Status::Ok();
  }
  if (entry_exists_at(to_dir, to)) return errno_status(EEXIST);
  if (::renameat(from_dir, from.c_str(), to_dir, to.c_str()) != 0) return errno_status(errno);
  return Status::Ok();
}

Result<std::string> read_all(int fd) {
  std::string out;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) return out;
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    out.append(buffer.data(), static_cast<size_t>(n));
  }
}

Result<std::string> read_whole_file(const fs::path& path) {
  auto fd = open_regular_file(path);
  if (!fd.ok()) return fd.failure();
  return read_all(fd->get());
}

}  // namespace quill
