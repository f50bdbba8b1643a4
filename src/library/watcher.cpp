// The library watcher: see watcher.h.
#include "library/watcher.h"

#include <cstdio>

#include "app/change_events.h"

namespace quill {
namespace fs = std::filesystem;

// Runs a thread for each watch that waits for file events, folds a burst into one announcement,
// and calls the hook before the page is told. Starting a watch puts a RunningWatch in the locked
// slot; its thread borrows the watch and the hook from that object, so the destructor has to end
// the thread before the members go. The App is held by reference and must outlive the thread.
RunningWatch::RunningWatch(std::unique_ptr<RecursiveWatch> watch, App& app, FilesChangedHook changed)
    : watch_(std::move(watch)), changed_(std::move(changed)) {
  RecursiveWatch* w = watch_.get();
  thread_ = std::thread([this, w, &app] { library_watch_loop(*w, app, changed_); });
}

RunningWatch::~RunningWatch() {
  // The stop comes before the join: an idle loop waits without a deadline, so joining first could
  // block forever.
  watch_->stop();
  if (thread_.joinable()) thread_.join();
}

bool is_relevant_event(const WatchMessage& message) {
  if (message.is_error || message.kind == WatchKind::Access) return false;
  for (const fs::path& path : message.paths) {
    bool hidden = false;
    for (const fs::path& part : path) {
      const std::string name = part.string();
      if (!name.empty() && name[0] == '.') {
        hidden = true;
        break;
      }
    }
    // One visible path is enough: a message carrying both ".plan.tmp" and "plan.md" counts because
    // of the second.
    if (!hidden) return true;
  }
  return false;
}

void library_watch_loop(RecursiveWatch& watch, App& app, const FilesChangedHook& changed) {
  for (;;) {
    auto batch = watch.wait(std::nullopt);
    bool start = false;
    for (const WatchMessage& m : batch.messages) {
      if (m.is_error) {
        std::fprintf(stderr, "library watch: %s — refreshing anyway\n", m.error.c_str());
        start = true;
        break;  // what follows falls inside the window and is dropped
      }
      if (is_relevant_event(m)) {
        start = true;
        break;
      }
    }
    if (!start) {
      if (batch.stopped) return;
      continue;
    }
    bool stopped = batch.stopped;
    // The deadline is fixed once, so later changes do not extend the window and a steady stream
    // cannot put off the announcement.
    const auto deadline = std::chrono::steady_clock::now() + kGatheringWindow;
    while (!stopped) {
      auto more = watch.wait(deadline);
      if (more.stopped) stopped = true;
      // The clock is checked as well, since a wait that keeps returning messages might not report
      // a timeout.
      if (more.timed_out || std::chrono::steady_clock::now() >= deadline) break;
    }
    changed(app);
    emit_changed(app, {ChangeTopic::Files});
    if (stopped) return;
  }
}

Status start_library_watcher(App& app, const fs::path& root) {
  const FilesChangedHook& changed = app.state<FilesChangedHook>();
  if (!changed.installed()) throw FatalFault("the library watch was started without the check of the read files");
  auto held = app.state<LibraryWatcher>().slot().lock(kWatcherBusy);
  if (!held.ok()) return held.failure();
  auto& slot = **held;
  slot.reset();  // the old watch stops before the new one is tried
  auto watch = RecursiveWatch::create();
  if (!watch.ok()) return fail("could not watch the library folder: " + watch.error(), watch.code());
  if (Status s = (*watch)->watch(root); !s.ok())
    return fail("could not watch " + root.string() + ": " + s.error(), s.code());
  // The slot is filled only once the root is being watched, so the failures above leave it empty.
  slot = std::make_unique<RunningWatch>(std::move(*watch), app, changed);
  return Status::Ok();
}

void stop_library_watcher(App& app) {
  LibraryWatcher* watcher = app.try_state<LibraryWatcher>();
  if (watcher == nullptr) return;
  if (auto held = watcher->slot().try_lock_unbroken()) (*held)->reset();
}

}  // namespace quill
