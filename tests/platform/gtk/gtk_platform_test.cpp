// The window's platform without a display: events are queued for the GTK
// thread and never run on the thread that emits them, so an emitter holding a
// lock never waits for the page; asynchronous tasks run on the pool.
#include "platform/gtk/gtk_platform.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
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

TEST(GtkPlatform, AsyncTasksRunOffTheCallingThread) {
  GtkPlatform platform;
  std::promise<std::thread::id> ran;
  platform.run_async([&] { ran.set_value(std::this_thread::get_id()); });
  EXPECT_NE(ran.get_future().get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace quill
