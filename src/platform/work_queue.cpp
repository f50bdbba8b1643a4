// The threads that run commands off the window's thread; see work_queue.h. Apart from the window, so the order of
// the synchronous commands can be tested without one.
#include "platform/work_queue.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace quill {

WorkerPool::WorkerPool(std::string name, size_t threads) {
  if (threads == 0) threads = 1;
  name.resize(std::min<size_t>(name.size(), 15));  // the kernel keeps 15 characters
  for (size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { work(); });
    pthread_setname_np(threads_.back().native_handle(), name.c_str());
  }
}

WorkerPool::~WorkerPool() {
  {
    MutexLock hold(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    MutexLock hold(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::work() {
  while (true) {
    std::function<void()> task;
    {
      MutexLock hold(mutex_);
      while (!stopping_ && tasks_.empty()) hold.wait(ready_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      // A task's fault ends that task only; the worker goes on.
      std::fprintf(stderr, "fault in a background task: %s\n", e.what());
    }
  }
}

}  // namespace quill
