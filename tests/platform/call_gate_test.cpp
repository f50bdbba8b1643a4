// The calls a window has handed over: closing the gate waits for every call
// still in flight, however it ends (answered, failed on its worker, or its
// answer copied to another thread first), and takes no call after it.
#include "platform/call_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/work_queue.h"

namespace quill {
namespace {

TEST(CallGate, ClosedGateTakesNoCall) {
  auto gate = CallGate::make();
  EXPECT_TRUE(gate->open());
  gate->close_and_wait();  // nothing in flight: answers at once
  EXPECT_FALSE(gate->open());
  EXPECT_EQ(gate->enter(), nullptr);
  EXPECT_EQ(gate->in_flight(), 0u);
  gate->close_and_wait();  // a second close answers at once too
}

TEST(CallGate, CloseWaitsForTheLastCopyOfATicket) {
  auto gate = CallGate::make();
  auto ticket = gate->enter();
  ASSERT_NE(ticket, nullptr);
  // The answer's copies, as the dispatcher hands them from thread to thread.
  std::function<void()> answer = [ticket] {};
  std::function<void()> copy = answer;
  ticket.reset();
  EXPECT_EQ(gate->in_flight(), 1u);

  std::atomic<bool> closed{false};
  std::thread closer([&] {
    gate->close_and_wait();
    closed = true;
  });
  while (gate->open()) std::this_thread::yield();  // the closer has begun
  EXPECT_FALSE(closed.load());                     // and cannot return while a copy lives
  answer = nullptr;
  EXPECT_FALSE(closed.load());
  EXPECT_EQ(gate->enter(), nullptr);  // closing: no new call
  copy = nullptr;
  closer.join();
  EXPECT_TRUE(closed.load());
  EXPECT_EQ(gate->in_flight(), 0u);
}

TEST(CallGate, ACallThatFailsOnItsWorkerStillEnds) {
  auto gate = CallGate::make();
  WorkerPool pool("test-gate", 2);
  std::promise<void> go;
  std::shared_future<void> going = go.get_future().share();
  for (int i = 0; i < 4; ++i) {
    pool.post([ticket = gate->enter(), going, i] {
      going.wait();
      if (i % 2 == 0) throw std::runtime_error("the body failed before it answered");
    });
  }
  EXPECT_EQ(gate->in_flight(), 4u);
  go.set_value();
  gate->close_and_wait();
  EXPECT_EQ(gate->in_flight(), 0u);
}

TEST(CallGate, ATicketKeepsItsGateAlive) {
  auto gate = CallGate::make();
  auto ticket = gate->enter();
  std::weak_ptr<CallGate> seen = gate;
  gate.reset();
  EXPECT_FALSE(seen.expired());  // the ticket's leave still has a gate to count down
  ticket.reset();
  EXPECT_TRUE(seen.expired());
}

}  // namespace
}  // namespace quill
