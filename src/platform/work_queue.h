// Threads that run the commands off the window's thread: a SerialWorker runs
// its tasks one after another in the order given (the synchronous commands keep
// their order), a WorkerPool runs tasks side by side (the asynchronous ones).
// Both start their threads at construction and finish the queued tasks before
// their destructor returns.
//
// Thread safety: post() may be called from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_annotations.h"

namespace quill {

class WorkerPool {
 public:
  // `threads` workers named `name`; at least one.
  WorkerPool(std::string name, size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);

 private:
  void work() EXCLUDES(mutex_);

  Mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> threads_;
};

// One worker: tasks run in the order posted.
class SerialWorker : public WorkerPool {
 public:
  explicit SerialWorker(std::string name) : WorkerPool(std::move(name), 1) {}
};

}  // namespace quill
