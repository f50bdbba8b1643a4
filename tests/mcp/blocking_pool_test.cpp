// The blocking pool and the deadline timer behind the --mcp mode's tool calls.
// Nothing here measures time: jobs and actions are held and released with
// latches, and waits for the pool's own bookkeeping are bounded loops.
#include "mcp/blocking_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mcp/deadline_timer.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// Waits (bounded, so a broken pool fails the test) until `done` holds.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Each test declares what its jobs touch before the pool or timer, whose end
// waits for their threads: a job still returning from count_down() never
// touches a latch that is gone.

TEST(BlockingPool, AJobThatNeverEndsHoldsUpNoOther) {
  std::latch release(1);
  std::latch stuck_running(3);
  std::latch done(1);
  BlockingPool pool(BlockingPool::kMaxWorkers, BlockingPool::kKeepAlive);
  // Let go on every way out, so the pool's end never waits on a stuck job.
  struct LetGo {
    std::latch& latch;
    ~LetGo() { latch.count_down(); }
  } let_go{release};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pool.spawn([&] {
      stuck_running.count_down();
      release.wait();
    }));
  }
  stuck_running.wait();  // three workers are busy at once
  ASSERT_TRUE(pool.spawn([&] { done.count_down(); }));
  done.wait();
}

TEST(BlockingPool, AnIdleWorkerTakesTheNextJob) {
  BlockingPool pool(BlockingPool::kMaxWorkers, BlockingPool::kKeepAlive);
  std::mutex m;
  std::vector<std::thread::id> ran_on;
  std::atomic<int> finished{0};
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(pool.spawn([&] {
      std::lock_guard<std::mutex> hold(m);
      ran_on.push_back(std::this_thread::get_id());
      ++finished;
    }));
    // One job at a time: the next is handed over only once this one is done
    // and its worker is back waiting.
    ASSERT_TRUE(eventually([&] { return finished == i + 1; }));
    ASSERT_TRUE(eventually([&] { return pool.TEST_idle_workers() == 1; }));
  }
  for (const auto& id : ran_on) EXPECT_EQ(id, ran_on.front());
}

TEST(BlockingPool, JobsQueueWhenEveryWorkerIsBusyAndAllRun) {
  std::atomic<int> ran{0};
  std::latch release(1);
  {
    BlockingPool pool(2, BlockingPool::kKeepAlive);
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(pool.spawn([&, i] {
        if (i < 2) release.wait();
        ++ran;
      }));
    }
    EXPECT_LE(pool.TEST_workers(), 2u);
    release.count_down();
  }  // the destructor waits for the queued jobs
  EXPECT_EQ(ran, 10);
}

TEST(BlockingPool, IdleWorkersEndAndNewOnesStart) {
  std::latch first(1);
  std::latch second(1);
  BlockingPool pool(BlockingPool::kMaxWorkers, 1ms);
  ASSERT_TRUE(pool.spawn([&] { first.count_down(); }));
  first.wait();
  ASSERT_TRUE(eventually([&] { return pool.TEST_workers() == 0; }));
  ASSERT_TRUE(pool.spawn([&] { second.count_down(); }));
  second.wait();
}

TEST(BlockingPool, AThrowingJobLeavesTheWorkerServing) {
  std::latch done(1);
  BlockingPool pool(1, BlockingPool::kKeepAlive);
  ASSERT_TRUE(pool.spawn([] { throw std::runtime_error("boom"); }));
  ASSERT_TRUE(pool.spawn([&] { done.count_down(); }));
  done.wait();
}

TEST(DeadlineTimer, ActionsRunInTheOrderOfTheirTimes) {
  // A first action holds the timer's thread while the others are armed, so
  // their order depends on their times alone.
  std::latch gate(1);
  std::latch holding(1);
  std::mutex m;
  std::string order;
  std::latch all(3);
  DeadlineTimer timer;
  const auto now = DeadlineTimer::Clock::now();
  ASSERT_TRUE(timer.at(now - 10s, [&] {
    holding.count_down();
    gate.wait();
  }));
  holding.wait();
  auto record = [&](char c) {
    return [&, c] {
      std::lock_guard<std::mutex> hold(m);
      order.push_back(c);
      all.count_down();
    };
  };
  ASSERT_TRUE(timer.at(now - 1s, record('c')));
  ASSERT_TRUE(timer.at(now - 3s, record('a')));
  ASSERT_TRUE(timer.at(now - 2s, record('b')));
  gate.count_down();
  all.wait();
  EXPECT_EQ(order, "abc");
}

TEST(DeadlineTimer, AnEarlierDeadlineIsNotHeldUpByALaterOne) {
  std::atomic<bool> late_ran{false};
  std::latch due(1);
  {
    DeadlineTimer timer;
    ASSERT_TRUE(timer.at(DeadlineTimer::Clock::now() + 1h, [&] { late_ran = true; }));
    ASSERT_TRUE(timer.at(DeadlineTimer::Clock::now(), [&] { due.count_down(); }));
    due.wait();
  }  // the destructor drops the action not yet due
  EXPECT_FALSE(late_ran);
}

}  // namespace
}  // namespace quill
