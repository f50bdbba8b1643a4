// Hook<Fn>: a function an upper area installs for a lower one to call, so the
// lower area calls upward without including the upper one. Installed while
// the application is set up and read by whichever thread calls it; a call
// runs on a copy taken under the lock, so the lock is never held while the
// hook runs and a hook installed meanwhile takes effect from the next call.
//
// Thread safety: set and get from any thread.
#pragma once

#include <mutex>
#include <utility>

namespace quill {

template <typename Fn>
class Hook {
 public:
  void set(Fn fn) {
    std::lock_guard<std::mutex> hold(mutex_);
    fn_ = std::move(fn);
  }
  // What is installed; empty when nothing is.
  Fn get() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return fn_;
  }

 private:
  mutable std::mutex mutex_;
  Fn fn_;
};

}  // namespace quill
