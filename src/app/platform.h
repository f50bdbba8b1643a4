// Platform: everything the core asks of the operating system and the desktop
// framework, behind one interface, so the core never sees GTK. The window mode
// supplies the GTK implementation (src/platform/gtk/), the headless modes and the
// tests a plain one (src/platform/headless_platform.h, tests/support/).
//
// Thread safety: every method may be called from any thread. emit() never blocks
// on the page: implementations hand the event to the UI thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quill {

// How long the page is given to write what the person typed and it has not
// written yet (a note's last words) before the window closes, reloads or
// locks anyway. A note's write is one read and one write of a small file,
// well under a second on a loaded machine; five seconds leave room for a
// command already running ahead of it and still end a logout long before a
// session gives up on the program and kills it.
inline constexpr std::chrono::milliseconds kPageSaveBound{5000};

class Platform {
 public:
  virtual ~Platform() = default;

  // The per-application data folder ($XDG_DATA_HOME/com.quillomere.desktop).
  // Not created here; database_path() and other writers create it.
  virtual Result<std::filesystem::path> app_data_dir() = 0;
  // The person's documents folder and home folder.
  virtual Result<std::filesystem::path> documents_dir() = 0;
  virtual Result<std::filesystem::path> home_dir() = 0;

  // Sends one event to the page. Never fails; a lost event is dropped silently.
  // An object payload keeps its members in the order they were added, so the
  // page receives the fields of a record in its own order.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;

  // Shell: open with the default application, reveal in the file manager,
  // open a web link. Each answers the failure's own text.
  virtual Status open_path(const std::filesystem::path& path) = 0;
  virtual Status reveal_path(const std::filesystem::path& path) = 0;
  virtual Status open_url(std::string_view url) = 0;

  // A desktop notification.
  virtual Status notify(std::string_view title, std::string_view body) = 0;

  // Start with the computer (the registered launch passes "--startup").
  virtual Status autostart_enable() = 0;
  virtual Status autostart_disable() = 0;
  virtual Result<bool> autostart_enabled() = 0;

  // Asks the window system for the person's attention, of the informational
  // kind, or withdraws that request. Without a window there is nobody to ask.
  virtual void request_attention(bool /*wanted*/) {}

  // Runs `task` on a worker of the asynchronous runtime.
  virtual void run_async(std::function<void()> task) = 0;

  // Asks the page to write what the person typed and it has not written yet,
  // and waits until it has, at most `bound`, or until `stop` is asked.
  // Without a page it answers at once. REQUIRES: not called on the window's
  // thread nor on the thread that runs the page's commands, since the page's
  // writes go through both.
  virtual void save_page_edits(std::chrono::milliseconds /*bound*/, std::stop_token /*stop*/) {}
};

}  // namespace quill
