// The library watcher: tells the page to list the library again when its files
// change outside the application (file manager, sync client, other programs).
// It watches the whole root recursively, ignores changes that only touch
// entries whose names begin with "." (the trash, a pending restore, our own
// temporary files) and access-only events, gathers a burst of changes for
// 400 ms from its first relevant change, and then sends one "data://changed"
// with the single topic files. At most one watch runs; starting another stops
// the old one first.
//
//   waiting --relevant event or error--> gathering --400 ms--> emit --> waiting
//      |                                     |
//      +--stop--> ended      stop (mid-window)--> emit once --> ended
//
// Before each "data://changed" it calls the files-changed hook, which src/root
// builds from the documents area to compare read documents with their files
// (recheck_read_files, root/area_hooks.h) and the App holds; a watch takes it
// from the App when it starts, so an App without it faults on the thread that
// starts the watch, never on the watch's own. The hook only asks and returns.
//
// Thread safety: start_library_watcher may be called from any thread (the main
// thread in practice); the `LibraryWatcher` lock is held only while a watch is
// started or replaced. Each watch has its own thread, joined when the watch is
// replaced or the state is destroyed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "app/app.h"
#include "base/guarded.h"
#include "base/hook.h"
#include "base/result.h"
#include "platform/inotify_watch.h"

namespace quill {

inline constexpr const char* kWatcherBusy = "watcher is busy";
// Why 400 ms: long enough to fold a copy of many files or an editor's
// save-rename-delete dance into one refresh, short enough to feel immediate.
inline constexpr std::chrono::milliseconds kGatheringWindow{400};

// What each burst of changes asks of other areas, before the page is told.
struct FilesChangedHook : Hook<void(App&)> {
  explicit FilesChangedHook(std::function<void(App&)> fn)
      : Hook("the check of the read files after the library changed", std::move(fn)) {}
};

// One running watch and its thread; destroying it stops the thread and waits for it.
class RunningWatch {
 public:
  RunningWatch(std::unique_ptr<RecursiveWatch> watch, App& app, FilesChangedHook changed);
  ~RunningWatch();
  RunningWatch(const RunningWatch&) = delete;
  RunningWatch& operator=(const RunningWatch&) = delete;

 private:
  std::unique_ptr<RecursiveWatch> watch_;
  FilesChangedHook changed_;
  std::thread thread_;
};

// The managed state: the running watch, if any.
class LibraryWatcher {
 public:
  Guarded<std::unique_ptr<RunningWatch>>& slot() { return slot_; }

 private:
  Guarded<std::unique_ptr<RunningWatch>> slot_;
};

// Stops the running watch (if any) and starts one on `root`. Failures:
// "watcher is busy", "could not watch the library folder: {}",
// "could not watch {}: {}"; after a failure no watch runs.
// REQUIRES: the application manages a LibraryWatcher and an installed
// FilesChangedHook (otherwise a FatalFault, before any watch starts).
Status start_library_watcher(App& app, const std::filesystem::path& root);

// The way out: stops the running watch, if any, and joins its thread (a burst
// being gathered is announced first). Nothing when the App manages no
// LibraryWatcher or its lock is broken (the watch then stops with the state).
void stop_library_watcher(App& app);

// True when the message is an event other than an access event with at least
// one path none of whose parts begins with ".".
bool is_relevant_event(const WatchMessage& message);

// The body of the watch thread; returns when the watch is stopped.
void library_watch_loop(RecursiveWatch& watch, App& app, const FilesChangedHook& changed);

}  // namespace quill
