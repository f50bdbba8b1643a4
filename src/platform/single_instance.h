// The single-instance guard of the window mode: one running window per user.
// The first launch holds an exclusive lock on "instance.lock" and listens on
// the Unix socket "instance.sock", both in $XDG_RUNTIME_DIR/com.quillomere.desktop
// (or a 0700 folder under /tmp named after the user when there is no runtime
// folder). A later launch fails to take the lock, connects, knocks once and
// waits for the running one to acknowledge the knock; then it ends with status
// 0 and the running one brings its window forward.
//
// The hand-over has a deadline: a running instance that is stopped or hung
// (its queue of connections full, or no acknowledgement coming) makes the later
// launch fail with a sentence saying so, rather than wait for ever or claim a
// hand-over that never happened.
//
// Only this user's launches are heard: a peer of another user (a folder whose
// permissions let one through) is closed before a byte is read, and is
// answered nothing (check_peer_is_this_user, local_listener.h).
//
// The kernel drops the lock when its holder dies, so a socket left behind by a
// crash is recognised (the lock is free) and replaced.
//
// Thread safety: one guard per process, used from the main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>

#include "base/result.h"
#include "base/unique_fd.h"

namespace quill {

class SingleInstance {
 public:
  enum class Role { Primary, HandedOver };

  // How long a later launch waits for the running instance, from its first
  // attempt: long enough for a busy window to get to its main loop, short
  // enough that a person who launched it is told something.
  static constexpr std::chrono::milliseconds kHandOverWait{10'000};

  // Takes the guard in `folder` (created 0700 when missing). Answers
  // HandedOver once a running instance has acknowledged the knock; fails
  // when none does within `hand_over_wait`.
  static Result<SingleInstance> acquire(const std::filesystem::path& folder,
                                        std::chrono::milliseconds hand_over_wait = kHandOverWait);
  // The folder for this user: $XDG_RUNTIME_DIR/com.quillomere.desktop, else
  // /tmp/quillomere-<uid>.
  static std::filesystem::path default_folder();

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

  Role role() const { return role_; }
  // The listening socket (Primary only), for the event loop to watch.
  int listen_fd() const { return listen_fd_.get(); }
  // Accepts, reads and acknowledges pending knocks; answers true when at
  // least one came.
  bool take_knocks();

 private:
  SingleInstance(Role role, UniqueFd lock_fd, UniqueFd listen_fd, std::filesystem::path socket_path)
      : role_(role),
        lock_fd_(std::move(lock_fd)),
        listen_fd_(std::move(listen_fd)),
        socket_path_(std::move(socket_path)) {}

  Role role_;
  UniqueFd lock_fd_;
  UniqueFd listen_fd_;
  std::filesystem::path socket_path_;
};

}  // namespace quill
