#include "mcp/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/clock.h"
#include "app/utf8.h"
#include "sharing/bridge_messages.h"

namespace quill {
namespace {

// Follows a chain of symbolic links to the file they name (which need not
// exist yet); gives up after 40 links, as the system does.
Result<std::filesystem::path> real_target(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::error_code ec;
    std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec) return fail(ec.message());
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return fail(std::strerror(ELOOP));
}

Status write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  return Status::Ok();
}

}  // namespace

std::string path_text(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

Result<std::optional<std::string>> read_config_text(const std::filesystem::path& path) {
  auto failure = [&](const std::string& why) { return fail("could not read " + path_text(path) + ": " + why); };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return failure(std::strerror(errno));
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return failure(std::strerror(e));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return failure("stream did not contain valid UTF-8");
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return std::optional<std::string>(std::move(text));
}

Status write_config_text(const std::filesystem::path& path, const std::string& text) {
  auto failure = [&](const std::string& why) { return fail("could not write " + path_text(path) + ": " + why); };
  auto target = real_target(path);
  if (!target.ok()) return failure(target.error());

  struct stat old {};
  bool existed = ::stat(target->c_str(), &old) == 0;
  std::filesystem::path temp =
      target->parent_path() / ("." + target->filename().string() + "." + uuid_v4().substr(0, 8) + ".tmp");
  // A new file gets the usual permissions (0666 less the umask); a replaced
  // one keeps its own, set below before anything else can read the text.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : 0666);
  if (fd < 0) return failure(std::strerror(errno));
  auto abandon = [&](const std::string& why) {
    ::close(fd);
    ::unlink(temp.c_str());
    return failure(why);
  };
  if (existed) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return abandon(std::strerror(errno));
    // Only root can hand a file to its owner; for anyone else the owner is
    // already the same.
    if (::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0)) (void)::fchown(fd, old.st_uid, old.st_gid);
  }
  if (Status s = write_all(fd, text); !s.ok()) return abandon(s.error());
  if (::fsync(fd) != 0) return abandon(std::strerror(errno));
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return failure(std::strerror(e));
  }
  if (::rename(temp.c_str(), target->c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return failure(std::strerror(e));
  }
  // Make the rename itself durable; a folder that cannot be synced is no reason to fail.
  int dir =
      ::open(target->parent_path().empty() ? "." : target->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return Status::Ok();
}

}  // namespace quill
