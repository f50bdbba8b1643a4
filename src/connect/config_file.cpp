// Reading and replacing an AI client's settings file whole; see config_file.h. Apart from the entries written into
// it, so the file's safe replacement is one routine for JSON and TOML alike.
#include "connect/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/clock.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "platform/durable_file.h"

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
    if (ec) return system_failure(ec);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return system_failure(ELOOP);
}

}  // namespace

std::string path_text(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

Result<std::optional<std::string>> read_config_text(const std::filesystem::path& path) {
  auto failure = [&](const Failure& why) { return wrapped("could not read " + path_text(path), why); };
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return failure(system_failure(errno));
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      return failure(system_failure(e));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  if (!is_valid_utf8(text)) return failure(fail("stream did not contain valid UTF-8"));
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return std::optional<std::string>(std::move(text));
}

Status write_config_text(const std::filesystem::path& path, const std::string& text) {
  auto failure = [&](const Failure& why) { return wrapped("could not write " + path_text(path), why); };
  auto target = real_target(path);
  if (!target.ok()) return failure(target.failure());

  if (Status s = write_file_durably(*target, text); !s.ok()) return failure(s.failure());
  return Status::Ok();
}

}  // namespace quill
