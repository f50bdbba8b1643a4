// The bridge's local socket: its name and its client side; see local_socket.h. One place decides the name, so
// both sides always find each other.
#include "platform/local_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/system_error.h"

namespace quill {

std::filesystem::path local_socket_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime);
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = (tmp != nullptr && tmp[0] == '/') ? std::filesystem::path(tmp) : "/tmp";
  return base / ("quillomere-" + std::to_string(static_cast<unsigned long>(geteuid())));
}

std::filesystem::path local_socket_path() {
  return local_socket_folder() / kBridgeSocketName;
}

Status prepare_local_socket_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return Status::Ok();
  std::filesystem::path folder = local_socket_folder();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return system_failure("could not create the folder " + folder.string(), errno);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return system_failure("could not read the folder " + folder.string(), errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return fail("the folder " + folder.string() + " is not private to this user");
  return Status::Ok();
}

bool LocalStream::write_all(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL: a peer that went away is an ordinary failure, not a signal.
    ssize_t n = ::send(fd_.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> LocalStream::read_line() {
  std::string line;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return line;
    std::string_view got(buffer, static_cast<size_t>(n));
    size_t lf = got.find('\n');
    if (lf != std::string_view::npos) {
      // One exchange per connection: whatever follows the line is not read.
      line.append(got.substr(0, lf + 1));
      return line;
    }
    line.append(got);
  }
}

ConnectOutcome connect_local_socket(const std::filesystem::path& path, LocalStream& stream,
                                    std::chrono::steady_clock::time_point deadline) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof addr.sun_path) return ConnectOutcome::NotThere;
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);

  // The socket must be ours before we tell it anything.
  struct stat st {};
  if (::lstat(text.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? ConnectOutcome::NotThere : ConnectOutcome::Failed;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return ConnectOutcome::NotThere;

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ConnectOutcome::Failed;
  LocalStream owned(fd);
  for (;;) {
    // A blocking connect to a full queue waits for room without end; on a
    // local socket the send timeout bounds that wait.
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ConnectOutcome::Failed;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
    tv.tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000);
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return ConnectOutcome::Failed;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
    if (errno == EINTR) continue;
    if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR) return ConnectOutcome::NotThere;
    return ConnectOutcome::Failed;
  }
  ucred peer{};
  socklen_t len = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0) return ConnectOutcome::Failed;
  if (peer.uid != geteuid()) return ConnectOutcome::NotThere;
  stream = std::move(owned);
  return ConnectOutcome::Connected;
}

}  // namespace quill
