// The one thread that runs the --mcp mode's answer waits; see deadline_timer.h. Deadlines are never taken back,
// which keeps arming one cheap.
#include "mcp/deadline_timer.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace quill {

DeadlineTimer::~DeadlineTimer() {
  std::thread thread;
  {
    MutexLock hold(mutex_);
    stopping_ = true;
    changed_.notify_all();
    thread = std::move(thread_);
  }
  if (thread.joinable()) thread.join();
}

DeadlineTimer& DeadlineTimer::shared() {
  // Deliberately never destroyed (see the header).
  static DeadlineTimer* timer = new DeadlineTimer();
  return *timer;
}

bool DeadlineTimer::at(Clock::time_point when, std::function<void()> action) {
  MutexLock hold(mutex_);
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::exception&) {
      return false;
    }
  }
  bool earliest = entries_.empty() || when < entries_.front().when;
  entries_.push_back(Entry{when, std::move(action)});
  std::push_heap(entries_.begin(), entries_.end(), Later{});
  if (earliest) changed_.notify_one();
  return true;
}

void DeadlineTimer::run() {
  MutexLock hold(mutex_);
  while (!stopping_) {
    if (entries_.empty()) {
      hold.wait(changed_);
      continue;
    }
    Clock::time_point due = entries_.front().when;
    if (Clock::now() < due) {
      hold.wait_until(changed_, due);
      continue;  // look again: an earlier deadline may have arrived
    }
    std::pop_heap(entries_.begin(), entries_.end(), Later{});
    std::function<void()> action = std::move(entries_.back().action);
    entries_.pop_back();
    hold.unlock();
    try {
      action();
    } catch (...) {
      // An action reports its own failures; later deadlines still run.
    }
    action = nullptr;
    hold.lock();
  }
}

}  // namespace quill
