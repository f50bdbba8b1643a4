// The platform of the modes without a window (MCP, disconnect) and the base of
// the window's: real XDG folders and autostart, events dropped (there is no
// page), asynchronous tasks on detached threads, and no desktop shell.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include "app/platform.h"

namespace quill {

class HeadlessPlatform : public Platform {
 public:
  Result<std::filesystem::path> app_data_dir() override;
  Result<std::filesystem::path> documents_dir() override;
  Result<std::filesystem::path> home_dir() override;
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  Status open_path(const std::filesystem::path& path) override;
  Status reveal_path(const std::filesystem::path& path) override;
  Status open_url(std::string_view url) override;
  Status notify(std::string_view title, std::string_view body) override;
  Status autostart_enable() override;
  Status autostart_disable() override;
  Result<bool> autostart_enabled() override;
  void run_async(std::function<void()> task) override;
};

}  // namespace quill
