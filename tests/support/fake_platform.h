// A Platform for tests: folders inside a temporary folder, every event, opened
// path, link and notification recorded, autostart kept in memory, and
// asynchronous tasks run at once on the calling thread (or queued, see below).
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/platform.h"
#include "support/temp_dir.h"

namespace quill {
struct AreaHooks;
}  // namespace quill

namespace quill::testing {

struct EmittedEvent {
  std::string name;
  nlohmann::json payload;
  std::string text;  // the payload as the page receives it, members in their sent order
};

class FakePlatform : public Platform {
 public:
  explicit FakePlatform(std::filesystem::path root) : root_(std::move(root)) {}

  Result<std::filesystem::path> app_data_dir() override;
  Result<std::filesystem::path> documents_dir() override { return root_ / "home" / "Documents"; }
  Result<std::filesystem::path> home_dir() override { return root_ / "home"; }
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  Status open_path(const std::filesystem::path& path) override;
  Status reveal_path(const std::filesystem::path& path) override;
  Status open_url(std::string_view url) override;
  Status notify(std::string_view title, std::string_view body) override;
  Status autostart_enable() override;
  Status autostart_disable() override;
  Result<bool> autostart_enabled() override;
  void run_async(std::function<void()> task) override;
  // Counts the request and runs `page_saver`, as the page writing what it holds.
  void save_page_edits(std::chrono::milliseconds bound, std::stop_token stop) override;

  // What the fake saw; guarded by a mutex since background threads emit too.
  std::vector<EmittedEvent> events();
  void clear_events();
  std::vector<std::string> opened();         // "open:<path>", "reveal:<path>", "url:<url>"
  std::vector<std::string> notifications();  // "<title>|<body>"

  // Knobs.
  bool fail_data_dir = false;
  std::string fail_shell;      // when set, open/reveal/url/notify fail with it
  std::string fail_autostart;  // when set, enable/disable fail with it
  bool queue_async = false;    // when true, run_async queues; run_queued() runs them
  void run_queued();
  std::function<void()> page_saver;  // what save_page_edits runs, as the page
  int page_saves();                  // how many times the page was asked to write what it holds

 private:
  std::filesystem::path root_;
  std::mutex mutex_;
  std::vector<EmittedEvent> events_;
  std::vector<std::string> opened_;
  std::vector<std::string> notifications_;
  bool autostart_ = false;
  int page_saves_ = 0;
  std::deque<std::function<void()>> queued_;
};

// A temporary folder with an App on a FakePlatform in it, holding the calls the
// lower areas make upward as the start-up makes them (root/area_hooks.h).
struct TestApp {
  TempDir dir;
  FakePlatform* platform;  // owned by app
  std::unique_ptr<App> app;

  TestApp();
  // The same, with `adjust` run on the hooks before they are made the App's:
  // a test that watches or stands in for one of them.
  explicit TestApp(const std::function<void(AreaHooks&)>& adjust);
  std::filesystem::path data_dir() const { return dir.path() / "data"; }
};

}  // namespace quill::testing
