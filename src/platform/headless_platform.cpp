// The Platform of the modes without a window, and the base of the window's; see headless_platform.h. No GTK here,
// so the core and its tests run without a desktop.
#include "platform/headless_platform.h"

#include <thread>

#include "platform/autostart.h"
#include "platform/xdg_paths.h"

namespace quill {
namespace {
// Answers the platform's calls where no desktop is present. Folder requests go to shared helpers,
// events are dropped, and whatever needs a desktop fails with this one sentence. Autostart still
// works, since it needs only the configuration folder and, to enable it, the program's own path.
constexpr const char* kNoDesktop = "there is no desktop session to show it";
}

Result<std::filesystem::path> HeadlessPlatform::app_data_dir() {
  return app_data_folder();
}
Result<std::filesystem::path> HeadlessPlatform::documents_dir() {
  return documents_folder();
}
Result<std::filesystem::path> HeadlessPlatform::home_dir() {
  return home_folder();
}
void HeadlessPlatform::emit(std::string_view, const nlohmann::ordered_json&) {}
Status HeadlessPlatform::open_path(const std::filesystem::path&) {
  return fail(kNoDesktop);
}
Status HeadlessPlatform::reveal_path(const std::filesystem::path&) {
  return fail(kNoDesktop);
}
Status HeadlessPlatform::open_url(std::string_view) {
  return fail(kNoDesktop);
}
Status HeadlessPlatform::notify(std::string_view, std::string_view) {
  return fail(kNoDesktop);
}

Status HeadlessPlatform::autostart_enable() {
  // Both lookups come before autostart_enable_at, so a failure of either is returned as it is and
  // nothing has been changed.
  auto config = xdg_config_home();
  if (!config.ok()) return config.failure();
  auto exe = own_executable();
  if (!exe.ok()) return exe.failure();
  return autostart_enable_at(*config, *exe);
}

// Needs no executable path, so it works even when that cannot be found.
Status HeadlessPlatform::autostart_disable() {
  auto config = xdg_config_home();
  if (!config.ok()) return config.failure();
  return autostart_disable_at(*config);
}

Result<bool> HeadlessPlatform::autostart_enabled() {
  auto config = xdg_config_home();
  if (!config.ok()) return config.failure();
  return autostart_enabled_at(*config);
}

void HeadlessPlatform::run_async(std::function<void()> task) {
  // Nothing joins a detached thread: the task must own, or otherwise keep alive, what it uses, and
  // an exception leaving it ends the process.
  std::thread(std::move(task)).detach();
}

}  // namespace quill
