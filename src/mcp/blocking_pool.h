// The workers that run the --mcp mode's blocking work: every bridge exchange
// (each tool call and the greeting after the handshake). A worker stays alive
// between jobs, so a tool call costs the wake-up of a sleeping thread rather
// than the start of a new one; on a busy machine a freshly started thread can
// wait several milliseconds for its first turn on a processor, a woken one
// seldom does.
//
// A job that finds no idle worker starts a new one, so a job waiting for a slow
// application never holds up another; only past kMaxWorkers at once do jobs
// wait in line for the next free worker. A worker left idle for kKeepAlive
// ends, so a quiet server holds no threads of its own.
//
//   started --no job for kKeepAlive--> ended
//      ^  |
//      |  +--job--> running --job done--> idle (waits for the next job)
//
// Thread safety: spawn() may be called from any thread. The process-wide pool
// is never destroyed: a worker still waiting on a socket when the process ends
// is simply left behind.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>

#include "base/thread_annotations.h"

namespace quill {

class BlockingPool {
 public:
  // The limits of a common asynchronous runtime's blocking pool: many more
  // workers than calls a client ever has open, and a keep-alive long enough to
  // span the pauses between an assistant's calls.
  static constexpr std::size_t kMaxWorkers = 512;
  static constexpr std::chrono::milliseconds kKeepAlive{10'000};

  BlockingPool(std::size_t max_workers, std::chrono::milliseconds keep_alive);
  // Waits for every job handed over, including queued ones, to finish.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // The pool of the --mcp mode.
  static BlockingPool& shared();

  // Runs `job` on a worker. Returns false, without running it, only when no
  // worker exists and none could be started. An exception leaving the job is
  // swallowed: a job reports its own failures.
  [[nodiscard]] bool spawn(std::function<void()> job);

  // Workers started and not yet ended, and those among them waiting for a job.
  std::size_t TEST_workers();
  std::size_t TEST_idle_workers();

 private:
  void work(std::function<void()> first) EXCLUDES(mutex_);

  // Constant after construction.
  const std::size_t max_workers_;
  const std::chrono::milliseconds keep_alive_;

  // State below is protected by mutex_.
  Mutex mutex_;
  std::condition_variable wake_;   // a job was queued, or the pool is stopping
  std::condition_variable ended_;  // a worker ended
  std::deque<std::function<void()>> jobs_ GUARDED_BY(mutex_);
  std::size_t workers_ GUARDED_BY(mutex_) = 0;  // started and not ended
  std::size_t idle_ GUARDED_BY(mutex_) = 0;     // waiting for a job
  bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace quill
