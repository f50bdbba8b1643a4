// The Platform of the window mode on a Linux desktop: XDG folders and the
// autostart entry as in the headless modes, events handed to the GTK thread
// for the page, asynchronous commands on a pool of workers, and the desktop's
// own services for opening, revealing and notifying (GIO, FileManager1,
// freedesktop notifications through libnotify).
//
// Thread safety: every method may be called from any thread. emit() only
// queues the event for the GTK thread and returns at once, so a thread holding
// the database lock never waits for the page.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/thread_annotations.h"
#include "platform/headless_platform.h"
#include "platform/work_queue.h"

namespace quill {

class GtkPlatform : public HeadlessPlatform {
 public:
  // Receives events on the GTK thread: the event's name and its payload as JSON text.
  using EventSink = std::function<void(const std::string& event, const std::string& payload_json)>;

  GtkPlatform();
  ~GtkPlatform() override;

  // Set once the page exists; events emitted before it are dropped.
  void set_event_sink(EventSink sink);
  // Asks the page, on the GTK thread, to write what it holds unwritten, and
  // calls `saved` there once it has (or once the window stops waiting).
  using PageSaver = std::function<void(std::function<void()> saved)>;
  // Set once the window exists; without one, save_page_edits answers at once.
  void set_page_saver(PageSaver saver);

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  Status open_path(const std::filesystem::path& path) override;
  Status reveal_path(const std::filesystem::path& path) override;
  Status open_url(std::string_view url) override;
  Status notify(std::string_view title, std::string_view body) override;
  // The urgency hint of the window labelled "main": the window list marks it
  // without taking the person's focus.
  void request_attention(bool wanted) override;
  void run_async(std::function<void()> task) override;
  void save_page_edits(std::chrono::milliseconds bound, std::stop_token stop) override;

 private:
  std::shared_ptr<EventSink> sink_;   // read and written on the GTK thread only
  std::shared_ptr<PageSaver> saver_;  // read and written on the GTK thread only
  std::unique_ptr<WorkerPool> pool_;
};

// Being on the GTK thread: the process's main thread in the window mode, the
// one that runs GTK's loop and the only one that may call GTK or WebKit.
inline ThreadRole gtk_thread;

// Queues `task` for the GTK thread's loop; it never runs inline. The task
// says gtk_thread.assert_held() before it touches what that thread keeps.
void post_to_gtk_thread(std::function<void()> task);

}  // namespace quill
