// The workers that run the --mcp mode's blocking work; see blocking_pool.h. Kept alive between jobs, since a woken
// thread seldom waits for a processor as a newly started one can.
#include "mcp/blocking_pool.h"

#include <exception>
#include <thread>
#include <utility>

namespace quill {
namespace {

void run_job(std::function<void()>& job) {
  try {
    job();
  } catch (...) {
    // The job answers its own failures; the worker goes on serving.
  }
  job = nullptr;  // release what the job captured before waiting for the next
}

}  // namespace

BlockingPool::BlockingPool(std::size_t max_workers, std::chrono::milliseconds keep_alive)
    : max_workers_(max_workers == 0 ? 1 : max_workers), keep_alive_(keep_alive) {}

BlockingPool::~BlockingPool() {
  MutexLock hold(mutex_);
  stopping_ = true;
  wake_.notify_all();
  while (workers_ != 0) hold.wait(ended_);
}

BlockingPool& BlockingPool::shared() {
  // Deliberately never destroyed (see the header).
  static BlockingPool* pool = new BlockingPool(kMaxWorkers, kKeepAlive);
  return *pool;
}

bool BlockingPool::spawn(std::function<void()> job) {
  {
    MutexLock hold(mutex_);
    // An idle worker not yet claimed by an earlier queued job takes it.
    if (idle_ > jobs_.size() || workers_ >= max_workers_) {
      jobs_.push_back(std::move(job));
      wake_.notify_one();
      return true;
    }
    ++workers_;
  }
  // Held apart from the thread's callable so that a failed start keeps the job.
  auto first = std::make_shared<std::function<void()>>(std::move(job));
  try {
    std::thread([this, first] { work(std::move(*first)); }).detach();
    return true;
  } catch (const std::exception&) {
    // No new thread: leave the job to a worker that exists, when there is one.
    MutexLock hold(mutex_);
    --workers_;
    ended_.notify_all();
    if (workers_ == 0) return false;
    jobs_.push_back(std::move(*first));
    wake_.notify_one();
    return true;
  }
}

std::size_t BlockingPool::TEST_workers() {
  MutexLock hold(mutex_);
  return workers_;
}

std::size_t BlockingPool::TEST_idle_workers() {
  MutexLock hold(mutex_);
  return idle_;
}

void BlockingPool::work(std::function<void()> first) {
  run_job(first);
  MutexLock hold(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      if (stopping_) break;
      ++idle_;
      const auto until = std::chrono::steady_clock::now() + keep_alive_;
      bool woken = true;
      while (woken && jobs_.empty() && !stopping_)
        woken = hold.wait_until(wake_, until) == std::cv_status::no_timeout || !jobs_.empty() || stopping_;
      --idle_;
      if (!woken) break;         // idle for the whole keep-alive
      if (jobs_.empty()) break;  // stopping, nothing left
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    hold.unlock();
    run_job(job);
    hold.lock();
  }
  --workers_;
  ended_.notify_all();
}

}  // namespace quill
