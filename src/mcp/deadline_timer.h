// One thread that runs short actions at given times: the --mcp mode's answer
// waits. A tool call arms one deadline; whichever comes first, the bridge
// worker's answer or the deadline, answers the call, and the other finds
// nothing left to do. Deadlines are never taken back: one whose call was
// answered long before simply runs its (then empty) action when its time comes.
// That keeps arming cheap: the thread is woken only when a deadline earlier
// than every pending one arrives, which for calls made one after another with
// the same wait is only the first.
//
// Actions run on the timer's thread, one after another, in the order of their
// times; they must be short.
//
// Thread safety: at() may be called from any thread. The process-wide timer is
// never destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <vector>

#include "base/thread_annotations.h"

namespace quill {

class DeadlineTimer {
 public:
  using Clock = std::chrono::steady_clock;

  DeadlineTimer() = default;
  // Stops the thread; actions not yet due are dropped without running.
  ~DeadlineTimer();
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  // The timer of the --mcp mode.
  static DeadlineTimer& shared();

  // Runs `action` on the timer's thread once `when` has come. Returns false,
  // without keeping it, only when the thread could not be started.
  [[nodiscard]] bool at(Clock::time_point when, std::function<void()> action);

 private:
  struct Entry {
    Clock::time_point when;
    std::function<void()> action;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const { return a.when > b.when; }
  };

  void run() EXCLUDES(mutex_);

  // State below is protected by mutex_.
  Mutex mutex_;
  std::condition_variable changed_;                // an earlier deadline arrived, or stopping
  std::vector<Entry> entries_ GUARDED_BY(mutex_);  // a heap, the earliest at the front
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_ GUARDED_BY(mutex_);  // started by the first at()
};

}  // namespace quill
