// Durable whole-file replacement: see durable_file.h.
#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/sync.h"
#include "base/system_error.h"
#include "base/unique_fd.h"

namespace quill {
namespace {

// Keeps two writers of one process apart when the temporary name is fresh.
std::atomic<uint64_t> temp_counter{0};

// The folder a path lies in; "." for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// Closes the descriptor, and removes the temporary file unless it was put in place.
class TempFile {
 public:
  TempFile(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  ~TempFile() {
    fd_.reset();
    if (!placed_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }
  // Closes the descriptor; answers errno of a failed close, else 0.
  int close() { return fd_.close(); }
  void placed() { placed_ = true; }

 private:
  std::filesystem::path path_;
  UniqueFd fd_;
  bool placed_ = false;
};

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;

// Step 1: the temporary file, made exclusively so that nothing planted at its
// name (a link, a file someone else holds open) is ever written through.
Result<UniqueFd> create_temp(const std::filesystem::path& folder, const std::filesystem::path& target,
                             const DurableWrite& how, mode_t create_mode, std::filesystem::path& temp) {
  if (!how.temp_name.empty()) {
    temp = folder / how.temp_name;
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return system_failure(errno);
    UniqueFd fd(::open(temp.c_str(), kCreateFlags, create_mode));
    if (fd.get() < 0) return system_failure(errno);
    return fd;
  }
  std::string base = ".";  // (not `"." + name`: GCC 12 warns falsely on that form)
  base += target.filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp =
        folder / (base + "." + std::to_string(::getpid()) + "-" + std::to_string(temp_counter.fetch_add(1)) + ".tmp");
    UniqueFd fd(::open(temp.c_str(), kCreateFlags, create_mode));
    if (fd.get() >= 0) return fd;
    if (errno != EEXIST) return system_failure(errno);
  }
  return system_failure(EEXIST);
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

// Step 2: the permissions (and, for root, the owner) the new file must have.
Status set_permissions(int fd, const std::filesystem::path& target, FileMode mode) {
  if (mode == FileMode::kSecret) {
    if (::fchmod(fd, 0600) != 0) return system_failure(errno);
    return Status::Ok();
  }
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode_t kept = old.st_mode & 07777;
    // A program that is replaced must still run: whoever may read it may run it.
    if (mode == FileMode::kKeepExecutable) kept |= (kept & 0444) >> 2;
    if (::fchmod(fd, kept) != 0) return system_failure(errno);
    // Only root can hand a file to another owner; for anyone else the owner
    // is already the same.
    if (::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0)) (void)::fchown(fd, old.st_uid, old.st_gid);
    return Status::Ok();
  }
  if (mode == FileMode::kKeepExecutable && ::fchmod(fd, 0755) != 0) return system_failure(errno);
  return Status::Ok();
}

}  // namespace

Status reserve_room(const std::filesystem::path& path, uint64_t bytes) {
  if (bytes == 0) return Status::Ok();
  if (bytes > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return system_failure(EFBIG);
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return system_failure(errno);
  if (::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0) return Status::Ok();
  const int err = errno;
  if (err == EOPNOTSUPP || err == ENOSYS) return Status::Ok();
  return system_failure(err);
}

Status rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return system_failure(errno);
  return sync_folder(folder_of(to));
}

Status write_file_durably(const std::filesystem::path& target, std::string_view bytes, const DurableWrite& how,
                          DurableStep* failed_at) {
  auto stop = [&](DurableStep step, Status s) {
    if (failed_at != nullptr) *failed_at = step;
    return s;
  };
  const std::filesystem::path folder = folder_of(target);
  const mode_t create_mode = how.mode == FileMode::kSecret ? 0600 : 0666;
  std::filesystem::path temp_path;
  auto fd = create_temp(folder, target, how, create_mode, temp_path);
  if (!fd.ok()) return stop(DurableStep::kWrite, fd.failure());
  TempFile temp(temp_path, std::move(*fd));

  if (Status s = set_permissions(temp.fd(), target, how.mode); !s.ok()) return stop(DurableStep::kWrite, s);
  if (Status s = write_all(temp.fd(), bytes); !s.ok()) return stop(DurableStep::kWrite, s);
  if (const int err = sync_file_fd(temp.fd()); err != 0) return stop(DurableStep::kWrite, system_failure(err));
  if (int err = temp.close(); err != 0) return stop(DurableStep::kWrite, system_failure(err));

  if (::rename(temp.path().c_str(), target.c_str()) != 0) return stop(DurableStep::kReplace, system_failure(errno));
  temp.placed();
  if (Status s = sync_folder(folder); !s.ok()) return stop(DurableStep::kReplace, s);
  return Status::Ok();
}

}  // namespace quill
