// The command workers: a serial worker keeps the order of its tasks, a pool
// runs tasks side by side, a faulting task does not stop the worker, and both
// finish what was queued before they are destroyed.
#include "platform/work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <vector>

namespace quill {
namespace {

TEST(WorkQueue, SerialWorkerKeepsOrderAndSurvivesAFault) {
  std::vector<int> seen;
  {
    SerialWorker worker("test-serial");
    for (int i = 0; i < 100; ++i) {
      worker.post([&seen, i] {
        if (i == 50) throw std::runtime_error("a body failed");
        seen.push_back(i);
      });
    }
  }  // the destructor drains the queue
  ASSERT_EQ(seen.size(), 99u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
}

TEST(WorkQueue, PoolRunsTasksSideBySide) {
  WorkerPool pool("test-pool", 2);
  std::promise<void> first_started, release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> second_ran;
  pool.post([&, released] {
    first_started.set_value();
    released.wait();
  });
  first_started.get_future().wait();
  // The first task blocks; the second still runs on the other worker.
  pool.post([&] { second_ran.set_value(); });
  // A generous bound: a pool that ran one task at a time would never get there.
  const bool ran = second_ran.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  release.set_value();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quill
