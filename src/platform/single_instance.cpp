#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/xdg_paths.h"

namespace quill {
namespace {

constexpr char kKnock[] = "activate\n";

Status make_private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("could not create " + folder.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return fail("could not read " + folder.string() + ": " + std::strerror(errno));
  // Someone else's folder, or a link, is never trusted with our socket.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return fail(folder.string() + " does not belong to this user");
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return fail("could not protect " + folder.string() + ": " + std::strerror(errno));
  return Status::Ok();
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.string().size() >= sizeof addr.sun_path)
    return fail("the path " + path.string() + " is too long for a socket");
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// Connects and knocks; answers false when nobody listens.
bool knock(const sockaddr_un& addr) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool done = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
              ::send(fd, kKnock, sizeof kKnock - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kKnock - 1);
  ::close(fd);
  return done;
}

}  // namespace

std::filesystem::path SingleInstance::default_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / kAppIdentifier;
  return std::filesystem::path("/tmp") / ("quillomere-" + std::to_string(::getuid()));
}

Result<SingleInstance> SingleInstance::acquire(const std::filesystem::path& folder) {
  if (Status s = make_private_folder(folder); !s.ok()) return s.failure();
  const auto lock_path = folder / "instance.lock";
  const auto socket_path = folder / "instance.sock";
  auto addr = socket_address(socket_path);
  if (!addr.ok()) return addr.failure();

  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return fail("could not open " + lock_path.string() + ": " + std::strerror(errno));

  // The running instance may still be starting: give its socket a moment.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      // Ours now: any socket there is stale.
      ::unlink(socket_path.c_str());
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 || ::listen(fd, 8) != 0) {
        const std::string why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        ::close(lock_fd);
        return fail("could not listen on " + socket_path.string() + ": " + why);
      }
      return SingleInstance(Role::Primary, lock_fd, fd, socket_path);
    }
    if (errno != EWOULDBLOCK) break;
    if (knock(*addr)) {
      ::close(lock_fd);
      return SingleInstance(Role::HandedOver, -1, -1, {});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string why = std::strerror(errno);
  ::close(lock_fd);
  return fail("could not reach the running Quillomere: " + why);
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : role_(other.role_),
      lock_fd_(std::exchange(other.lock_fd_, -1)),
      listen_fd_(std::exchange(other.listen_fd_, -1)),
      socket_path_(std::move(other.socket_path_)) {}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool SingleInstance::take_knocks() {
  bool knocked = false;
  while (true) {
    int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return knocked;
    // Whatever the second launch says (its arguments, its folder) is ignored.
    pollfd p{c, POLLIN, 0};
    char buf[64];
    if (::poll(&p, 1, 200) > 0) (void)::read(c, buf, sizeof buf);
    ::close(c);
    knocked = true;
  }
}

}  // namespace quill
