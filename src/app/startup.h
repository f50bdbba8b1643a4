// The start-up hooks' types: what each subsystem plugs into the window mode's
// start and way out, which setup_app and finish_app (app/setup.h) run in
// their fixed order.
// Subsystems fill their parts of StartupHooks (build_startup_hooks() in
// src/root/startup_hooks.cpp hands every one of them the same value). Every
// hook must be filled: setup_app and finish_app fault on an empty one before
// they run any, rather than start without a subsystem's part.
//
// Thread safety: the hooks run on the main thread, in setup_app and
// finish_app; the thread bodies run on the threads the SetupHost starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app.h"
#include "base/result.h"

namespace quill {

// What the setup hook asks of the window layer.
class SetupHost {
 public:
  virtual ~SetupHost() = default;
  // Asks the window `main` to minimise; ignored when it is missing.
  virtual void minimise_main_window() = 0;
  // Starts a thread running `body`, kept until join_threads. A refusal of the
  // operating system is a fatal fault. Each body returns once the App's stop
  // is asked.
  virtual void start_thread(const std::string& name, std::function<void()> body) = 0;
  // Waits for every thread start_thread began, the last started first.
  // REQUIRES: the App's stop was asked.
  virtual void join_threads() = 0;
};

// The parts of later subsystems that start-up calls, in the order it calls them.
struct StartupHooks {
  // Makes the calls the lower areas make upward managed states, before anything
  // can open the database (src/root/area_hooks.h).
  std::function<void(App&)> manage_area_hooks;
  // Restore left pending by the previous run (backup and restore).
  std::function<Result<std::filesystem::path>(App&)> library_folder;
  std::function<Status(App&, const std::filesystem::path& data, const std::filesystem::path& library)>
      finish_pending_restore;
  std::function<void(App&)> tidy_undo_copy;
  // Deletes the work files a killed backup or check left (backup).
  std::function<void(App&)> clear_backup_work_files;
  // Finishes or undoes a protect that the previous run left part-way, before
  // anything asks whether a vault exists (vault).
  std::function<void(App&)> repair_vault;
  // Whether vault.json exists in the data folder (vault).
  std::function<bool(const std::filesystem::path& data)> vault_exists;
  // Creates `Activity` with both stamps at `now` (vault and lock).
  std::function<void(App&, uint64_t now)> manage_activity;
  // Thread bodies (vault and lock); each returns once the App's stop is asked.
  std::function<void(App&)> auto_lock_loop;
  std::function<void(App&)> session_watch_thread;
  // Creates `Reader` (reading queue), then `Pending` (restore).
  std::function<void(App&)> manage_reader;
  std::function<void(App&)> manage_pending;
  // Creates `SharingSession` with this run's id, then `BridgeHealth`, `Asking` (AI sharing).
  std::function<void(App&, const std::string& session_id)> manage_sharing_session;
  std::function<void(App&)> manage_bridge_health;
  std::function<void(App&)> manage_asking;
  // Thread body of the bridge server (AI sharing).
  std::function<void(App&)> bridge_server_thread;
  // Creates an empty `LibraryWatcher`, finds the library root and starts the watcher (library).
  std::function<void(App&)> manage_library_watcher;
  std::function<Result<std::filesystem::path>(App&)> library_root_path;
  std::function<Status(App&, const std::filesystem::path& root)> start_library_watcher;
  // Queues the library's statements when the version changed (documents).
  std::function<void(App&)> reread_after_update;

  // The way out (finish_app), in the order it calls them: stops the library
  // watch and joins its thread (library); waits for the reader thread to
  // finish its file and joins it (documents).
  std::function<void(App&)> stop_library_watcher;
  std::function<void(App&)> stop_reader;
};

}  // namespace quill
