// The window's platform without a display: events are queued for the GTK
// thread and never run on the thread that emits them, so an emitter holding a
// lock never waits for the page; asynchronous tasks run on the pool.
#include "platform/gtk/gtk_platform.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quill {
namespace {

TEST(GtkPlatform, EventsWaitForTheGtkThreadAndKeepTheirOrder) {
  GtkPlatform platform;
  std::vector<std::string> delivered;
  platform.set_event_sink(
      [&](const std::string& event, const std::string& payload) { delivered.push_back(event + " " + payload); });
  std::mutex database_lock;
  std::thread emitter([&] {
    std::lock_guard<std::mutex> hold(database_lock);  // as a command holding the database lock
    platform.emit("data://changed", nlohmann::json::array({"files", "documents"}));
    platform.emit("documents://idle", nullptr);
  });
  emitter.join();  // returned without the GTK thread running
  EXPECT_TRUE(delivered.empty());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(delivered, (std::vector<std::string>{R"(data://changed ["files","documents"])", "documents://idle null"}));
}

TEST(GtkPlatform, TextThatIsNotUtf8IsReplacedNotLost) {
  GtkPlatform platform;
  std::string payload;
  platform.set_event_sink([&](const std::string&, const std::string& p) { payload = p; });
  platform.emit("data://changed", nlohmann::json::array({std::string("bad \xff byte")}));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(payload, "[\"bad \xEF\xBF\xBD byte\"]");
}

// A lock on the person's behalf waits for the page to write what it holds:
// the page is asked on the GTK thread, and the wait ends when it answers, when
// the App's stop is asked, or at the bound, whichever comes first.
TEST(GtkPlatform, ThePageIsAskedOnTheGtkThreadAndTheWaitEndsAtItsAnswerTheStopOrTheBound) {
  GtkPlatform platform;
  const std::thread::id gtk = std::this_thread::get_id();
  std::thread::id asked_on;
  std::function<void()> answer;
  platform.set_page_saver([&](std::function<void()> saved) {
    asked_on = std::this_thread::get_id();
    answer = std::move(saved);
  });
  // Runs save_page_edits on a thread of its own while this one runs the GTK
  // loop until the page is asked; `then` acts as the page or as the stop.
  const auto wait = [&](std::chrono::milliseconds bound, std::stop_token stop, const std::function<void()>& then) {
    answer = nullptr;
    std::atomic<bool> returned{false};
    std::thread locking([&] {
      platform.save_page_edits(bound, stop);
      returned = true;
    });
    while (!answer && !returned) g_main_context_iteration(nullptr, TRUE);
    if (then) then();
    locking.join();
  };
  wait(std::chrono::hours(1), {}, [&] { answer(); });
  EXPECT_EQ(asked_on, gtk);
  std::stop_source stop;
  wait(std::chrono::hours(1), stop.get_token(), [&] { stop.request_stop(); });
  wait(std::chrono::milliseconds(1), {}, nullptr);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(GtkPlatform, WithoutAWindowThereIsNoPageToWaitFor) {
  GtkPlatform platform;
  std::atomic<bool> returned{false};
  std::thread locking([&] {
    platform.save_page_edits(std::chrono::hours(1), {});
    returned = true;
  });
  while (!returned) g_main_context_iteration(nullptr, FALSE);
  locking.join();
}

TEST(GtkPlatform, AsyncTasksRunOffTheCallingThread) {
  GtkPlatform platform;
  std::promise<std::thread::id> ran;
  platform.run_async([&] { ran.set_value(std::this_thread::get_id()); });
  EXPECT_NE(ran.get_future().get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace quill
