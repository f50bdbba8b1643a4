// The listening side of the bridge's local socket; see local_listener.h. Apart from the client, since only the
// listener must refuse a place it does not own and a peer of another user.
#include "platform/local_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/system_error.h"

namespace quill {
namespace {

// The queue of connections waiting while the bridge serves one: the kernel's
// own ceiling, so that a burst of clients waits rather than being refused.
constexpr int kListenBacklog = SOMAXCONN;

// A function-local static is built on first use, so the hook and its mutex do not depend on the
// order in which other globals are set up.
std::mutex& peer_hook_mutex() {
  static std::mutex mutex;
  return mutex;
}
// Read or replace the hook only while holding peer_hook_mutex().
std::function<uint32_t(uint32_t)>& peer_hook() {
  static std::function<uint32_t(uint32_t)> hook;
  return hook;
}

// The hook runs with the mutex held, so it must not create or destroy a TEST_ScopedPeerUid, which
// would lock the same mutex again.
uint32_t seen_peer_uid(uint32_t actual) {
  std::lock_guard lock(peer_hook_mutex());
  return peer_hook() ? peer_hook()(actual) : actual;
}

// Answers false for an empty path or one that leaves no room for the closing zero byte. With
// Linux's 108-byte sun_path, the longest path accepted is 107 bytes. The copy takes size + 1 bytes
// to include that zero.
bool socket_address(const std::filesystem::path& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// Milliseconds left until `deadline` for poll(); 0 once it has passed.
int poll_millis(SocketDeadline deadline) {
  // Rounded up, so 0.2 ms left gives 1 and not a zero that would read as expired. Waits are cut to
  // 60 seconds to fit poll's int, so callers must loop: a poll that ran out need not mean the
  // deadline has passed.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

// Ready means only that poll reported something on the descriptor, which includes a hang-up or an
// error; the read, accept or send that follows finds out which.
enum class Ready { Ready, TimedOut, Stopped, Failed };

// Waits until `fd` has `events`, the deadline passes or the wake fires.
Ready wait_ready(int fd, short events, SocketDeadline deadline, const LocalWake* stop) {
  for (;;) {
    // Without a wake only the first entry is passed to poll, and the second is never looked at.
    pollfd fds[2] = {{fd, events, 0}, {stop != nullptr ? stop->fd() : -1, POLLIN, 0}};
    const int timeout = poll_millis(deadline);
    const int n = ::poll(fds, stop != nullptr ? 2 : 1, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is left as poll set it, for accept() to turn into text.
      return Ready::Failed;
    }
    // The wake is tested before the descriptor, so a steady flow of data or clients cannot hold
    // off a stop.
    if (stop != nullptr && (fds[1].revents & POLLIN) != 0) return Ready::Stopped;
    if (n > 0 && fds[0].revents != 0) return Ready::Ready;
    // Reached when poll ran out of time. If the wait had been cut to 60 seconds and the deadline
    // is still ahead, the loop polls again.
    if (timeout == 0 || std::chrono::steady_clock::now() >= deadline) return Ready::TimedOut;
  }
}

// Whether some listener answers on `addr`: a non-blocking probe connection
// succeeds, or finds the listener's queue full.
Result<bool> someone_listens(const sockaddr_un& addr) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return system_failure("could not make a socket", errno);
  // Owns the descriptor from here on, so each return below closes the probe.
  LocalStream probe(fd);
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno == EINTR) continue;
    // For a Unix socket EAGAIN means the listener's queue is full, so somebody does hold the name.
    // ECONNREFUSED means the file is there but nobody listens. Other errors prove neither, so they
    // are returned as a failure and open() leaves the file alone.
    if (errno == EAGAIN || errno == EINPROGRESS) return true;
    if (errno == ECONNREFUSED) return false;
    return system_failure("could not test the socket " + std::string(addr.sun_path), errno);
  }
}

}  // namespace

LocalWake::LocalWake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_.get() < 0) throw FatalFault("could not make an eventfd: " + errno_text(errno));
}

void LocalWake::wake() {
  const uint64_t one = 1;
  // The counter only grows; a full counter is already woken.
  while (::write(fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// Polls with a zero timeout, so it returns at once, and does not read the counter, so asking never
// uses up the wake.
bool LocalWake::woken() const {
  pollfd fds{fd_.get(), POLLIN, 0};
  return ::poll(&fds, 1, 0) > 0 && (fds.revents & POLLIN) != 0;
}

LocalListener::LocalListener(LocalListener&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::move(other.path_)), dev_(other.dev_), ino_(other.ino_) {
  // A moved-from path has an unspecified value, so it is emptied explicitly; the socket file now
  // belongs to the new owner alone.
  other.path_.clear();
}

LocalListener& LocalListener::operator=(LocalListener&& other) noexcept {
  // Without this test, assigning a listener to itself would close it and remove its socket file.
  // Otherwise close() must come before the members are overwritten, while path_, dev_ and ino_
  // still describe the old socket.
  if (this != &other) {
    close();
    fd_ = std::move(other.fd_);
    path_ = std::move(other.path_);
    dev_ = other.dev_;
    ino_ = other.ino_;
    other.path_.clear();
  }
  return *this;
}

LocalListener::~LocalListener() {
  close();
}

void LocalListener::close() {
  // A listener that never opened, or was closed before, holds no descriptor and so removes no
  // file.
  if (fd_.get() < 0) return;
  fd_.reset();
  // Only our own socket file goes: a later listener may have replaced it.
  struct stat st {};
  // lstat looks at the name itself, not at what a link there points to. Device and inode must both
  // match what open() recorded; a new file under the same path has another identity and stays.
  if (!path_.empty() && ::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev_ &&
      st.st_ino == ino_)
    ::unlink(path_.c_str());
}

// Works in a fixed order: prepare the folder, check that the path fits, clear a stale socket, then
// bind, listen and record the file's identity for close(). A path outside the default folder gets
// no preparation, so its folder must already exist.
Result<LocalListener> LocalListener::open(const std::filesystem::path& path) {
  if (path.parent_path() == local_socket_folder()) {
    if (Status s = prepare_local_socket_folder(); !s.ok()) return s.failure();
  }
  sockaddr_un addr{};
  if (!socket_address(path, addr)) return fail("the socket path " + path.string() + " is too long");

  // What stands in the socket's place decides whether we may take it.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // Each test guards the next: the probe is made only to a real socket of this user, and the
    // file is unlinked only after the probe was refused.
    if (S_ISLNK(st.st_mode)) return fail(path.string() + " is a symbolic link; Quillomere will not listen there");
    if (!S_ISSOCK(st.st_mode)) return fail(path.string() + " exists and is not a socket");
    if (st.st_uid != geteuid()) return fail(path.string() + " belongs to another user");
    auto listening = someone_listens(addr);
    if (!listening.ok()) return listening.failure();
    if (*listening) return fail("another program is listening on " + path.string(), ErrorCode::busy);
    // ENOENT is accepted because the file being gone already is the result wanted.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return system_failure("could not remove the stale socket " + path.string(), errno);
  } else if (errno != ENOENT) {
    // A missing file is the usual first start. Any other error leaves unknown what stands there,
    // so open() gives up.
    return system_failure("could not read " + path.string(), errno);
  }

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return system_failure("could not make a socket", errno);
  // Closes the socket on every failure below, until release() hands it to the listener.
  LocalStream owned(fd);
  // bind never follows a symbolic link: a name that appeared meanwhile fails here.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // The stale file was removed above, so a name in use here was taken in the meantime; it is
    // reported with the same busy code as a live listener.
    if (errno == EADDRINUSE) return fail("another program is listening on " + path.string(), ErrorCode::busy);
    return system_failure("could not listen on " + path.string(), errno);
  }
  if (::listen(fd, kListenBacklog) != 0) return system_failure("could not listen on " + path.string(), errno);
  // Device and inode are read once bind has created the file; close() compares against them before
  // it unlinks.
  if (::lstat(path.c_str(), &st) != 0) return system_failure("could not read " + path.string(), errno);

  LocalListener listener;
  listener.fd_.reset(owned.release());
  listener.path_ = path;
  listener.dev_ = st.st_dev;
  listener.ino_ = st.st_ino;
  return listener;
}

AcceptOutcome LocalListener::accept(LocalStream& stream, std::string& error, const LocalWake* stop) {
  for (;;) {
    // The largest deadline makes this wait endless in effect: wait_ready repeats its 60-second
    // polls itself until a client or the wake arrives.
    switch (wait_ready(fd_.get(), POLLIN, SocketDeadline::max(), stop)) {
      case Ready::Stopped:
        return AcceptOutcome::Stopped;
      case Ready::Failed:
        error = errno_text(errno);
        return AcceptOutcome::Failed;
      case Ready::TimedOut:
        continue;
      case Ready::Ready:
        // Leaves only the switch and goes on to accept4, while the continue above starts the loop
        // again.
        break;
    }
    int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A client that gave up between poll and accept is no failure of ours.
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      error = errno_text(errno);
      return AcceptOutcome::Failed;
    }
    // Owned before the check, so a peer that is turned away is closed on return. The caller's
    // stream is replaced only on success.
    LocalStream accepted(fd);
    if (Status peer = check_peer_is_this_user(fd); !peer.ok()) {
      error = peer.error();
      return AcceptOutcome::OtherUser;
    }
    stream = std::move(accepted);
    return AcceptOutcome::Accepted;
  }
}

// The cap counts the bytes before the line feed, while the returned line includes it. A line
// without one at its end was ended by the peer closing the stream. After Failed, Stopped or
// TooLong, line may hold the part read so far.
LineRead read_line_until(int fd, size_t cap, SocketDeadline deadline, const LocalWake* stop, std::string& line) {
  line.clear();
  char buffer[8192];
  for (;;) {
    switch (wait_ready(fd, POLLIN, deadline, stop)) {
      case Ready::Stopped:
        return LineRead::Stopped;
      case Ready::TimedOut:
      case Ready::Failed:
        return LineRead::Failed;
      case Ready::Ready:
        break;
    }
    // Peek first, so that nothing after the line feed is taken from the stream.
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_PEEK);
    if (n < 0) {
      // The data may be gone again after poll; going round waits anew under the same deadline, so
      // retries never extend the time allowed.
      if (errno == EINTR || errno == EAGAIN) continue;
      return LineRead::Failed;
    }
    if (n == 0) return LineRead::Line;
    std::string_view got(buffer, static_cast<size_t>(n));
    const size_t lf = got.find('\n');
    const size_t take = lf == std::string_view::npos ? got.size() : lf + 1;
    // Example with cap 10, 6 bytes in line and "abcd\nxy" peeked: lf is 4, take is 5 and content
    // is 10, so it fits; line grows to 11 bytes and "xy" stays in the socket. One more byte before
    // the line feed gives TooLong, with the peeked bytes left unread.
    const size_t content = lf == std::string_view::npos ? line.size() + take : line.size() + lf;
    if (content > cap) return LineRead::TooLong;
    ssize_t taken = 0;
    do {
      taken = ::recv(fd, buffer, take, MSG_DONTWAIT);
    } while (taken < 0 && errno == EINTR);
    // The bytes were just seen by the peek, so a different count means another reader took some,
    // or the read failed.
    if (taken != static_cast<ssize_t>(take)) return LineRead::Failed;
    line.append(buffer, take);
    if (lf != std::string_view::npos) return LineRead::Line;
  }
}

// Unlike read_line_until, this does not clear line: a Partial result is continued by calling again
// with the same string, and the cap applies to the whole of it. The caller must empty it before
// starting another line.
LineProgress read_line_available(int fd, size_t cap, std::string& line) {
  char buffer[8192];
  for (;;) {
    // Peek first, so that nothing after the line feed is taken from the stream.
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_PEEK);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return LineProgress::Partial;
      return LineProgress::Failed;
    }
    // The end of the stream counts as a complete line even if nothing arrived, so line may be
    // empty or lack its line feed.
    if (n == 0) return LineProgress::Line;
    std::string_view got(buffer, static_cast<size_t>(n));
    const size_t lf = got.find('\n');
    const size_t take = lf == std::string_view::npos ? got.size() : lf + 1;
    const size_t content = lf == std::string_view::npos ? line.size() + take : line.size() + lf;
    if (content > cap) return LineProgress::TooLong;
    ssize_t taken = 0;
    do {
      taken = ::recv(fd, buffer, take, MSG_DONTWAIT);
    } while (taken < 0 && errno == EINTR);
    if (taken != static_cast<ssize_t>(take)) return LineProgress::Failed;
    line.append(buffer, take);
    if (lf != std::string_view::npos) return LineProgress::Line;
  }
}

// Sends in as many pieces as the socket takes, with done marking how far it got. Empty input
// succeeds without waiting. After false, part of the bytes may already have been sent, so the call
// cannot simply be repeated on the same stream.
bool write_all_until(int fd, std::string_view bytes, SocketDeadline deadline, const LocalWake* stop) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (wait_ready(fd, POLLOUT, deadline, stop) != Ready::Ready) return false;
    // MSG_NOSIGNAL: a peer that went away is an ordinary failure, not a signal.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool wait_for_wake(const LocalWake* stop, SocketDeadline deadline) {
  for (;;) {
    // poll ignores a negative descriptor, so with a null stop this is a plain sleep until the
    // deadline.
    pollfd fds{stop != nullptr ? stop->fd() : -1, POLLIN, 0};
    const int timeout = poll_millis(deadline);
    const int n = ::poll(&fds, 1, timeout);
    if (n > 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (timeout == 0 || std::chrono::steady_clock::now() >= deadline) return false;
  }
}

// The kernel supplies the peer's ids, so nothing the peer sends can alter them. The comparison
// uses this process's effective user id and passes through the test hook.
Status check_peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t len = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0)
    return system_failure("could not learn who connected", errno);
  if (seen_peer_uid(peer.uid) != geteuid()) return fail("a program of another user connected, and was turned away");
  return Status::Ok();
}

TEST_ScopedPeerUid::TEST_ScopedPeerUid(std::function<uint32_t(uint32_t)> seen) {
  std::lock_guard lock(peer_hook_mutex());
  // The hook found here is kept and put back by the destructor, so these objects can nest; they
  // must end in reverse order of creation, or an older hook would be restored over a newer one.
  previous_ = std::exchange(peer_hook(), std::move(seen));
}

TEST_ScopedPeerUid::~TEST_ScopedPeerUid() {
  std::lock_guard lock(peer_hook_mutex());
  peer_hook() = std::move(previous_);
}

}  // namespace quill
