/*
 * Records in memory what the app asks of its platform, and answers as the public knobs say. The
 * lists and the page-save count share one mutex, and their readers return copies, so a test can
 * look through a result while other threads go on recording. Tasks and the page saver run with the
 * mutex free, because they may call back into the fake. TestApp ties the parts together: it puts a
 * fake in a temporary folder, gives it to an App and hands that App its hooks.
 */
#include "support/fake_platform.h"

#include "root/area_hooks.h"

namespace quill::testing {

Result<std::filesystem::path> FakePlatform::app_data_dir() {
  // Only the path is answered here; the folder itself is not created.
  if (fail_data_dir) return fail("no application data folder");
  return root_ / "data";
}

void FakePlatform::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  std::lock_guard<std::mutex> hold(mutex_);
  // An nlohmann::json object sorts its keys, so the text is dumped from the ordered payload before
  // that order is lost.
  events_.push_back({std::string(event), nlohmann::json(payload), payload.dump()});
}

Status FakePlatform::open_path(const std::filesystem::path& path) {
  // A refused call returns before it is recorded, so opened() lists only calls that succeeded.
  if (!fail_shell.empty()) return fail(fail_shell);
  std::lock_guard<std::mutex> hold(mutex_);
  opened_.push_back("open:" + path.string());
  return Status::Ok();
}

Status FakePlatform::reveal_path(const std::filesystem::path& path) {
  if (!fail_shell.empty()) return fail(fail_shell);
  std::lock_guard<std::mutex> hold(mutex_);
  opened_.push_back("reveal:" + path.string());
  return Status::Ok();
}

Status FakePlatform::open_url(std::string_view url) {
  if (!fail_shell.empty()) return fail(fail_shell);
  std::lock_guard<std::mutex> hold(mutex_);
  opened_.push_back("url:" + std::string(url));
  return Status::Ok();
}

Status FakePlatform::notify(std::string_view title, std::string_view body) {
  if (!fail_shell.empty()) return fail(fail_shell);
  std::lock_guard<std::mutex> hold(mutex_);
  notifications_.push_back(std::string(title) + "|" + std::string(body));
  return Status::Ok();
}

Status FakePlatform::autostart_enable() {
  // A failure leaves the kept state as it was, so autostart_enabled() still answers the earlier
  // value.
  if (!fail_autostart.empty()) return fail(fail_autostart);
  autostart_ = true;
  return Status::Ok();
}

Status FakePlatform::autostart_disable() {
  if (!fail_autostart.empty()) return fail(fail_autostart);
  autostart_ = false;
  return Status::Ok();
}

Result<bool> FakePlatform::autostart_enabled() {
  return autostart_;
}

void FakePlatform::run_async(std::function<void()> task) {
  if (queue_async) {
    std::lock_guard<std::mutex> hold(mutex_);
    queued_.push_back(std::move(task));
    return;
  }
  task();
}

void FakePlatform::run_queued() {
  for (;;) {
    std::function<void()> task;
    {
      // The lock ends before the task runs, so a task may queue another one; the loop then runs
      // that too and returns once the queue is empty.
      std::lock_guard<std::mutex> hold(mutex_);
      if (queued_.empty()) return;
      task = std::move(queued_.front());
      queued_.pop_front();
    }
    task();
  }
}

std::vector<EmittedEvent> FakePlatform::events() {
  std::lock_guard<std::mutex> hold(mutex_);
  return events_;
}

void FakePlatform::clear_events() {
  std::lock_guard<std::mutex> hold(mutex_);
  events_.clear();
}

std::vector<std::string> FakePlatform::opened() {
  std::lock_guard<std::mutex> hold(mutex_);
  return opened_;
}

std::vector<std::string> FakePlatform::notifications() {
  std::lock_guard<std::mutex> hold(mutex_);
  return notifications_;
}

void FakePlatform::save_page_edits(std::chrono::milliseconds, std::stop_token) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    ++page_saves_;
  }
  if (page_saver) page_saver();
}

int FakePlatform::page_saves() {
  std::lock_guard<std::mutex> hold(mutex_);
  return page_saves_;
}

TestApp::TestApp() : TestApp([](AreaHooks&) {}) {}

TestApp::TestApp(const std::function<void(AreaHooks&)>& adjust) {
  auto fake = std::make_unique<FakePlatform>(dir.path());
  // The pointer is taken before the move below empties `fake`.
  platform = fake.get();
  app = std::make_unique<App>(std::move(fake), std::vector<std::string>{"quillomere"});
  AreaHooks hooks = build_area_hooks();
  adjust(hooks);
  manage_area_hooks(*app, std::move(hooks));
}

}  // namespace quill::testing
