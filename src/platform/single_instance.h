// The single-instance guard of the window mode: one running window per user.
// The first launch holds an exclusive lock on "instance.lock" and listens on
// the Unix socket "instance.sock", both in $XDG_RUNTIME_DIR/com.quillomere.desktop
// (or a 0700 folder under /tmp named after the user when there is no runtime
// folder). A later launch fails to take the lock, connects, knocks once and
// ends with status 0; the running one then brings its window forward.
//
// The kernel drops the lock when its holder dies, so a socket left behind by a
// crash is recognised (the lock is free) and replaced.
//
// Thread safety: one guard per process, used from the main thread.
#pragma once

#include <filesystem>
#include <optional>

#include "app/result.h"

namespace quill {

class SingleInstance {
 public:
  enum class Role { Primary, HandedOver };

  // Takes the guard in `folder` (created 0700 when missing). Answers
  // HandedOver after knocking at a running instance.
  static Result<SingleInstance> acquire(const std::filesystem::path& folder);
  // The folder for this user: $XDG_RUNTIME_DIR/com.quillomere.desktop, else
  // /tmp/quillomere-<uid>.
  static std::filesystem::path default_folder();

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

  Role role() const { return role_; }
  // The listening socket (Primary only), for the event loop to watch.
  int listen_fd() const { return listen_fd_; }
  // Accepts and reads pending knocks; answers true when at least one came.
  bool take_knocks();

 private:
  SingleInstance(Role role, int lock_fd, int listen_fd, std::filesystem::path socket_path)
      : role_(role), lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

  Role role_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_path_;
};

}  // namespace quill
