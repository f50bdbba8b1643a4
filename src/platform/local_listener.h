// The listening side of the bridge's local socket (local_socket.h has the
// name and the client). The listener only ever answers its own user:
//
//  - It never takes a place it does not own. A file in the socket's place that
//    is a symbolic link, not a socket, or a socket of another user is refused,
//    never followed, removed or replaced.
//  - A socket of our own is replaced only when it is proved stale: a probe
//    connection is refused. A probe that connects (or finds the queue full)
//    means another listener holds the name: the address-in-use failure.
//  - Every accepted peer is checked with SO_PEERCRED; a peer of another user is
//    closed before a byte is read.
//
// The bounded reads and writes below give a connection a whole deadline (not
// one per system call, so a peer dribbling a byte at a time cannot hold the
// server), cap the line, never raise SIGPIPE and retry EINTR. A LocalWake ends
// any of the waits early, so a server thread can be stopped and joined.
//
// Thread safety: a LocalListener is used by one thread; LocalWake::wake() may
// be called from any thread. TEST_ScopedPeerUid is for test set-up only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"
#include "platform/local_socket.h"

namespace quill {

using SocketDeadline = std::chrono::steady_clock::time_point;

// An eventfd that, once woken, stays readable: every wait given it ends.
class LocalWake {
 public:
  // A failing eventfd is a fatal fault (only tests and shutdown paths make one).
  LocalWake();
  LocalWake(const LocalWake&) = delete;
  LocalWake& operator=(const LocalWake&) = delete;

  void wake();
  bool woken() const;
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

enum class AcceptOutcome {
  Accepted,
  OtherUser,  // a peer of another user: closed unread
  Failed,     // accept itself failed (out of descriptors, …): back off
  Stopped,    // the wake fired
};

class LocalListener {
 public:
  LocalListener() = default;
  LocalListener(LocalListener&& other) noexcept;
  LocalListener& operator=(LocalListener&& other) noexcept;
  LocalListener(const LocalListener&) = delete;
  LocalListener& operator=(const LocalListener&) = delete;
  // Closes the listener and removes the socket file if it is still the one
  // this listener made.
  ~LocalListener();

  // Listens on `path`, preparing its folder first (prepare_local_socket_folder
  // when `path` is the default place). On failure answers the reason; the code
  // is ErrorCode::busy exactly when another listener holds the name.
  static Result<LocalListener> open(const std::filesystem::path& path);

  // Waits for the next connection (EINTR retried). `stop` may be null.
  AcceptOutcome accept(LocalStream& stream, std::string& error, const LocalWake* stop);

  int fd() const { return fd_.get(); }

 private:
  void close();

  UniqueFd fd_;
  std::filesystem::path path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

enum class LineRead {
  Line,     // a line feed arrived, or the stream ended (the line may be empty)
  TooLong,  // more than `cap` bytes before the line feed
  Failed,   // a read failed or the deadline passed
  Stopped,  // the wake fired
};

// Reads up to and including the first line feed, or to the end of the stream,
// by `deadline`; bytes after the line feed are left unread. `stop` may be null.
LineRead read_line_until(int fd, size_t cap, SocketDeadline deadline, const LocalWake* stop, std::string& line);

// Takes what `fd` holds now, without waiting, onto `line`: up to and including
// the first line feed (Line), to the end of the stream (Line), or all there is
// so far (Partial: call again when `fd` is readable). Bytes after the line
// feed are left unread. REQUIRES: nothing else reads `fd`.
enum class LineProgress { Partial, Line, TooLong, Failed };
LineProgress read_line_available(int fd, size_t cap, std::string& line);

// Writes all of `bytes` by `deadline`; false on any failure, the deadline or
// the wake. A peer that has gone is an ordinary failure, never SIGPIPE.
[[nodiscard]] bool write_all_until(int fd, std::string_view bytes, SocketDeadline deadline, const LocalWake* stop);

// Whether the peer of the connected Unix socket `fd` runs as this process's
// user (SO_PEERCRED), checked before a byte of it is read. Fails with "could
// not learn who connected: {}" or "a program of another user connected, and
// was turned away". The bridge's listener and the single-instance guard both
// check their peers with it.
Status check_peer_is_this_user(int fd);

// Waits until `deadline` or the wake; true when the wake fired.
bool wait_for_wake(const LocalWake* stop, SocketDeadline deadline);

// Test hook: while one lives, the peer check sees `seen(actual uid)` in place
// of each peer's own uid, so a test can play a peer of another user.
class TEST_ScopedPeerUid {
 public:
  explicit TEST_ScopedPeerUid(std::function<uint32_t(uint32_t actual)> seen);
  ~TEST_ScopedPeerUid();
  TEST_ScopedPeerUid(const TEST_ScopedPeerUid&) = delete;
  TEST_ScopedPeerUid& operator=(const TEST_ScopedPeerUid&) = delete;

 private:
  std::function<uint32_t(uint32_t)> previous_;
};

}  // namespace quill
