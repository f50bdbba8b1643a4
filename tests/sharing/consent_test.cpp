// The consent question's commands: an answer reaches the one waiting request
// and only while its question is open; the bridge's start-up problem is read
// back as stored.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/clock.h"
#include "sharing_fixture.h"

namespace quill::testing {
namespace {

// ask_consent blocks until its question is settled, so most tests run it on a second thread, wait
// until the question shows up in asking->pending, and then play the page by running commands from
// the test thread.
class ConsentTest : public SharingTest {
 protected:
  // Waits (at most ten seconds) until the question `id` is open.
  bool question_open(const std::string& id) {
    // The steady clock keeps the ten-second limit true even if the system time is changed during
    // the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      // A failed lock, an empty slot and a question with another id all just lead to the next
      // poll. The guard lives only as long as this if statement, so nothing is held during the
      // sleep and the asking thread can get in to post.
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
  // Nothing has been asked yet, and an id that was never posted gets the same reply as a closed
  // one.
  EXPECT_EQ(run_error("sharing_answer", {{"id", "q1"}, {"answer", "once"}}), "that question has already closed");
  // The async policy forces a real thread; a deferred call would not start until get(), and the
  // question would never open. If an assertion ends the test early, the future's destructor still
  // waits for ask_consent to return, so the references captured here stay valid.
  auto waiting =
      std::async(std::launch::async, [&] { return ask_consent(app(), question("q1"), std::chrono::seconds(20)); });
  // An answer sent before the question is posted would be refused and the request left waiting, so
  // each test must see the question open first.
  ASSERT_TRUE(question_open("q1")) << "the question q1 was never posted";
  EXPECT_EQ(run_error("sharing_answer", {{"id", "q0"}, {"answer", "no"}}), "that question has already closed");
  EXPECT_TRUE(run_ok("sharing_answer", {{"id", "q1"}, {"answer", "for_this_session"}}).is_null());
  // Ten seconds is shorter than the question's own twenty, so being ready here means the answer
  // woke the request, not its timeout.
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "ask_consent never returned";
  EXPECT_EQ(waiting.get(), ConsentAnswer::for_this_session);
  EXPECT_EQ(run_error("sharing_answer", {{"id", "q1"}, {"answer", "once"}}), "that question has already closed");
  // A word outside the accepted answers is checked by error code, not by message text.
  EXPECT_EQ(run("sharing_answer", {{"id", "q1"}, {"answer", "always"}}).code, ErrorCode::invalid);
}

// A question still open when the window closes cannot be answered by anyone:
// the waiting request learns so at once, and the page can never send it.
TEST_F(ConsentTest, AQuestionOpenWhenTheWindowClosesIsSettledAsSo) {
  auto waiting =
      std::async(std::launch::async, [&] { return ask_consent(app(), question("q9"), std::chrono::seconds(60)); });
  ASSERT_TRUE(question_open("q9")) << "the question q9 was never posted";
  // The question has sixty seconds to run, so a return within the ten allowed below can only come
  // from the stop request.
  app().request_stop();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "ask_consent never returned";
  EXPECT_EQ(waiting.get(), ConsentAnswer::window_closed);
  EXPECT_EQ(run_error("sharing_answer", {{"id", "q9"}, {"answer", "once"}}), "that question has already closed");
  EXPECT_EQ(run("sharing_answer", {{"id", "q9"}, {"answer", "window_closed"}}).code, ErrorCode::invalid);
}

TEST_F(ConsentTest, NobodyAnsweringGivesNothing) {
  // With no time to wait, the call returns by itself and needs no second thread.
  EXPECT_EQ(ask_consent(app(), question("q2"), std::chrono::milliseconds(0)), std::nullopt);
  EXPECT_EQ(run_error("sharing_answer", {{"id", "q2"}, {"answer", "once"}}), "that question has already closed");
}

TEST_F(ConsentTest, AQuestionIsSettledExactlyOnceByItsFirstAnswer) {
  auto waiting =
      std::async(std::launch::async, [&] { return ask_consent(app(), question("q3"), std::chrono::seconds(20)); });
  ASSERT_TRUE(question_open("q3")) << "the question q3 was never posted";
  EXPECT_TRUE(run_ok("sharing_answer", {{"id", "q3"}, {"answer", "no"}}).is_null());
  // A second answer, even before the bridge took the question out, changes nothing.
  EXPECT_EQ(run_error("sharing_answer", {{"id", "q3"}, {"answer", "once"}}), "that question has already closed");
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "ask_consent never returned";
  EXPECT_EQ(waiting.get(), ConsentAnswer::no);
  // Counted only after ask_consent has returned, so whatever it emitted itself is already in the
  // list. Two answers were sent for q3, but just one settled event may carry its id.
  size_t settled = 0;
  for (const auto& e : t.platform->events()) settled += e.name == "sharing://settled" && e.payload == "q3";
  EXPECT_EQ(settled, 1u);
}

TEST_F(ConsentTest, AnAnswerAfterTheDeadlineChangesNothing) {
  // The waiting side has not woken yet, but the deadline has passed: the
  // answer is refused, and the wait still ends with nobody having answered.
  AnswerChannel late(std::chrono::steady_clock::now() - std::chrono::milliseconds(1));
  // The deadline is fixed one millisecond in the past, so the refusal does not depend on how the
  // threads are scheduled.
  EXPECT_FALSE(late.send(ConsentAnswer::once));
  EXPECT_EQ(late.wait(), std::nullopt);

  // An answer sent before anyone waits is kept: wait() called afterwards still returns the first
  // one, and the refused second one does not replace it.
  AnswerChannel open(std::chrono::steady_clock::now() + std::chrono::seconds(20));
  EXPECT_TRUE(open.send(ConsentAnswer::once));
  EXPECT_FALSE(open.send(ConsentAnswer::no));
  EXPECT_EQ(open.wait(), ConsentAnswer::once);

  // Long enough to be seen open on a loaded machine before it runs out.
  auto waiting =
      std::async(std::launch::async, [&] { return ask_consent(app(), question("q4"), std::chrono::seconds(2)); });
  ASSERT_TRUE(question_open("q4")) << "the question q4 was never posted";
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "ask_consent never returned";
  EXPECT_EQ(waiting.get(), std::nullopt);
  EXPECT_EQ(run_error("sharing_answer", {{"id", "q4"}, {"answer", "once"}}), "that question has already closed");
}

TEST_F(ConsentTest, AnAnswerForAnotherIdLeavesTheOpenQuestionAlone) {
  auto waiting =
      std::async(std::launch::async, [&] { return ask_consent(app(), question("q6"), std::chrono::seconds(20)); });
  ASSERT_TRUE(question_open("q6")) << "the question q6 was never posted";
  EXPECT_EQ(run_error("sharing_answer", {{"id", "q5"}, {"answer", "no"}}), "that question has already closed");
  // Ids are compared with their case, so Q6 does not match q6.
  EXPECT_EQ(run_error("sharing_answer", {{"id", "Q6"}, {"answer", "no"}}), "that question has already closed");
  // Being accepted here shows that the two refused answers neither closed nor used up the
  // question.
  EXPECT_TRUE(run_ok("sharing_answer", {{"id", "q6"}, {"answer", "once"}}).is_null());
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "ask_consent never returned";
  EXPECT_EQ(waiting.get(), ConsentAnswer::once);
}

TEST_F(ConsentTest, TheQuestionReachesThePageWithItsFieldsInOrder) {
  // Taken before asking: with a wait of zero, the deadline must lie between this reading and the
  // one made after the call.
  const uint64_t before = unix_millis_now();
  EXPECT_EQ(
      ask_consent(app(), AskEvent{"q7", "Claude", std::nullopt, "your monthly summaries", "every account, all dates"},
                  std::chrono::milliseconds(0)),
      std::nullopt);
  std::string text;
  for (const auto& e : t.platform->events()) {
    if (e.name == "sharing://asked") text = e.text;
  }
  // The raw text is compared because parsing it into nlohmann::json would sort the keys and lose
  // their order. The prefix stops right before the deadline's digits, the one part that differs
  // from run to run.
  const std::string start =
      "{\"id\":\"q7\",\"ai\":\"Claude\",\"program\":null,\"wants\":\"your monthly summaries\","
      "\"within\":\"every account, all dates\",\"deadline_ms\":";
  // rfind from position 0 is a plain prefix test. It has to stop the test on failure, since substr
  // below throws when the text is shorter than the prefix.
  ASSERT_EQ(text.rfind(start, 0), 0u) << text;
  // stoull stops at the first character that is not a digit, so the closing brace does no harm.
  const uint64_t deadline = std::stoull(text.substr(start.size()));
  EXPECT_GE(deadline, before);
  EXPECT_LE(deadline, unix_millis_now());
  EXPECT_EQ(text.back(), '}');
}

TEST_F(ConsentTest, APageLoadedAgainFindsTheOpenQuestionAndAnswersIt) {
  EXPECT_TRUE(run_ok("sharing_open_question").is_null());
  auto waiting =
      std::async(std::launch::async, [&] { return ask_consent(app(), question("q8"), std::chrono::seconds(20)); });
  ASSERT_TRUE(question_open("q8")) << "the question q8 was never posted";
  // The page that saw "sharing://asked" is gone; the one loaded after it asks.
  nlohmann::json asked;
  for (const auto& e : t.platform->events())
    if (e.name == "sharing://asked") asked = e.payload;
  // Without this check, a missing event would leave null here, and the comparison below would pass
  // against a null reply.
  ASSERT_FALSE(asked.is_null());
  EXPECT_EQ(run_ok("sharing_open_question"), asked);
  EXPECT_TRUE(run_ok("sharing_answer", {{"id", "q8"}, {"answer", "once"}}).is_null());
  // Holds as soon as the answer is accepted, whether or not the waiting thread has woken yet.
  EXPECT_TRUE(run_ok("sharing_open_question").is_null()) << "an answered question is no longer open";
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "ask_consent never returned";
  EXPECT_EQ(waiting.get(), ConsentAnswer::once);
  EXPECT_TRUE(run_ok("sharing_open_question").is_null());
}

TEST_F(ConsentTest, AQuestionPastItsDeadlineIsNotOpen) {
  EXPECT_EQ(ask_consent(app(), question("q9"), std::chrono::milliseconds(0)), std::nullopt);
  EXPECT_TRUE(run_ok("sharing_open_question").is_null());
  // Comes last because the slot stays marked broken. The command must then report an error, since
  // null would claim that no question is open.
  asking->pending.TEST_mark_broken();
  EXPECT_EQ(run_error("sharing_open_question"), "Quillomere is busy");
}

TEST_F(ConsentTest, TheBridgeProblemIsReadBackAsStored) {
  EXPECT_TRUE(run_ok("sharing_bridge_problem").is_null());
  **health->problem.try_lock_unbroken() = "another Quillomere holds the socket";
  EXPECT_EQ(run_ok("sharing_bridge_problem"), "another Quillomere holds the socket");
}

}  // namespace
}  // namespace quill::testing
