// The single-instance guard of the window mode; see single_instance.h. Its own file, since it takes a lock and a
// socket before any window exists.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "base/system_error.h"
#include "platform/local_listener.h"
#include "platform/xdg_paths.h"

namespace quill {
namespace {

constexpr char kKnock[] = "activate\n";

Status make_private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return system_failure("could not create " + folder.string(), errno);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return system_failure("could not read " + folder.string(), errno);
  // Someone else's folder, or a link, is never trusted with our socket.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return fail(folder.string() + " does not belong to this user");
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return system_failure("could not protect " + folder.string(), errno);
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

constexpr char kAcknowledgement[] = "ok\n";

enum class Knock {
  Answered,      // the running instance acknowledged
  NotListening,  // no socket, or nobody listening on it (yet)
  NoAnswer,      // connected or queued, but no acknowledgement by the deadline
};

using Clock = std::chrono::steady_clock;

int millis_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Connects without blocking (a full queue of connections is retried until the
// deadline), knocks, and waits for the acknowledgement until the deadline.
Knock knock(const sockaddr_un& addr, Clock::time_point deadline) {
  const UniqueFd owned(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int fd = owned.get();
  if (fd < 0) return Knock::NotListening;
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Knock::NotListening;
    // The running instance's queue is full: it is not accepting.
    if (Clock::now() >= deadline) return Knock::NoAnswer;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (::send(fd, kKnock, sizeof kKnock - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kKnock - 1))
    return Knock::NoAnswer;
  std::string reply;
  while (reply.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, millis_until(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Knock::NoAnswer;
    char buf[16];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Knock::NoAnswer;
    reply.append(buf, static_cast<size_t>(n));
  }
  return reply == kAcknowledgement ? Knock::Answered : Knock::NoAnswer;
}

}  // namespace

std::filesystem::path SingleInstance::default_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / kAppIdentifier;
  return std::filesystem::path("/tmp") / ("quillomere-" + std::to_string(::getuid()));
}

Result<SingleInstance> SingleInstance::acquire(const std::filesystem::path& folder,
                                               std::chrono::milliseconds hand_over_wait) {
  if (Status s = make_private_folder(folder); !s.ok()) return s.failure();
  const auto lock_path = folder / "instance.lock";
  const auto socket_path = folder / "instance.sock";
  auto addr = socket_address(socket_path);
  if (!addr.ok()) return addr.failure();

  UniqueFd lock_fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock_fd.get() < 0) return system_failure("could not open " + lock_path.string(), errno);

  // The running instance may still be starting: its socket may not be there
  // yet. Everything, waiting for it included, ends at one deadline.
  const auto deadline = Clock::now() + hand_over_wait;
  for (;;) {
    if (::flock(lock_fd.get(), LOCK_EX | LOCK_NB) == 0) {
      // Ours now: any socket there is stale.
      ::unlink(socket_path.c_str());
      UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
          ::listen(fd.get(), 8) != 0) {
        const std::string why = errno_text(errno);
        // The socket goes before the lock is let go.
        fd.reset();
        lock_fd.reset();
        return fail("could not listen on " + socket_path.string() + ": " + why);
      }
      return SingleInstance(Role::Primary, std::move(lock_fd), std::move(fd), socket_path);
    }
    if (errno != EWOULDBLOCK) {
      const std::string why = errno_text(errno);
      return fail("could not lock " + lock_path.string() + ": " + why);
    }
    Knock k = knock(*addr, deadline);
    if (k == Knock::Answered) {
      lock_fd.reset();
      return SingleInstance(Role::HandedOver, UniqueFd(), UniqueFd(), {});
    }
    if (k == Knock::NoAnswer || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(100, std::max(1, millis_until(deadline)))));
  }
  lock_fd.reset();
  return fail(
      "Quillomere is already running but did not answer, so this launch is ending. If its window stays "
      "unresponsive, end it and start Quillomere again.");
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : role_(other.role_),
      lock_fd_(std::move(other.lock_fd_)),
      listen_fd_(std::move(other.listen_fd_)),
      socket_path_(std::move(other.socket_path_)) {}

SingleInstance::~SingleInstance() {
  if (listen_fd_.get() >= 0) {
    listen_fd_.reset();
    ::unlink(socket_path_.c_str());
  }
  // Let go last: while the lock is held no later launch takes the socket's name.
  lock_fd_.reset();
}

bool SingleInstance::take_knocks() {
  bool knocked = false;
  while (true) {
    const UniqueFd accepted(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    const int c = accepted.get();
    if (c < 0) return knocked;
    // A program of another user is closed unheard and unanswered: only this
    // user's own launches bring the window forward.
    if (Status peer = check_peer_is_this_user(c); !peer.ok()) {
      std::fprintf(stderr, "single instance: %s\n", peer.error().c_str());
      continue;
    }
    // Whatever the second launch says (its arguments, its folder) is ignored.
    pollfd p{c, POLLIN, 0};
    char buf[64];
    if (::poll(&p, 1, 200) > 0) (void)::read(c, buf, sizeof buf);
    (void)::send(c, kAcknowledgement, sizeof kAcknowledgement - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    knocked = true;
  }
}

}  // namespace quill
