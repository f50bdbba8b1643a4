// The consent question's commands: an answer reaches the one waiting request
// and only while its question is open; the bridge's start-up problem is read
// back as stored.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "sharing_fixture.h"

namespace quill::testing {
namespace {

class ConsentTest : public SharingTest {
 protected:
  // Waits (at most ten seconds) until the question `id` is open.
  bool question_open(const std::string& id) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (auto held = asking->pending.try_lock_unbroken()) {
        if (**held && (**held)->id == id) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  AskEvent question(const std::string& id) { return AskEvent{id, "Claude", "Claude Desktop", "monthly summaries", ""}; }
};

TEST_F(ConsentTest, TheFirstAnswerReachesTheWaitingRequestWhileItsQuestionIsOpen) {
  EXPECT_EQ(run_error("sharing_answer", {{"id", "q1"}, {"answer", "once"}}), "that question has already closed");
  auto waiting =
      std::async(std::launch::async, [&] { return ask_consent(app(), question("q1"), std::chrono::seconds(20)); });
  ASSERT_TRUE(question_open("q1")) << "the question q1 was never posted";
  EXPECT_EQ(run_error("sharing_answer", {{"id", "q0"}, {"answer", "no"}}), "that question has already closed");
  EXPECT_TRUE(run_ok("sharing_answer", {{"id", "q1"}, {"answer", "for_this_session"}}).is_null());
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "ask_consent never returned";
  EXPECT_EQ(waiting.get(), ConsentAnswer::for_this_session);
  EXPECT_EQ(run_error("sharing_answer", {{"id", "q1"}, {"answer", "once"}}), "that question has already closed");
  EXPECT_EQ(run("sharing_answer", {{"id", "q1"}, {"answer", "always"}}).code, ErrorCode::invalid);
}

TEST_F(ConsentTest, NobodyAnsweringGivesNothing) {
  EXPECT_EQ(ask_consent(app(), question("q2"), std::chrono::milliseconds(0)), std::nullopt);
  EXPECT_EQ(run_error("sharing_answer", {{"id", "q2"}, {"answer", "once"}}), "that question has already closed");
}

TEST_F(ConsentTest, TheBridgeProblemIsReadBackAsStored) {
  EXPECT_TRUE(run_ok("sharing_bridge_problem").is_null());
  **health->problem.try_lock_unbroken() = "another Quillomere holds the socket";
  EXPECT_EQ(run_ok("sharing_bridge_problem"), "another Quillomere holds the socket");
}

}  // namespace
}  // namespace quill::testing
