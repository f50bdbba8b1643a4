// The start-up hooks' types: what each subsystem plugs into the window mode's
// start and way out, which setup_app and finish_app (app/setup.h) run in
// their fixed order.
// Subsystems fill their parts of StartupHooks (build_startup_hooks() in
// src/root/startup_hooks.cpp hands every one of them the same value). Every
// hook must be filled: setup_app and finish_app fault on an empty one before
// they run any, rather than start without a subsystem's part. They check the
// hooks kStartHooks and kWayOutHooks name, and a field of StartupHooks that
// neither names does not compile.
//
// Thread safety: the hooks run on the main thread, in setup_app and
// finish_app; the thread bodies run on the threads the SetupHost starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>

#include "app/app.h"
#include "base/field_count.h"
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

  // The way out (finish_app), in the order it calls them: stops the library
  // watch and joins its thread (library); waits for the reader thread to
  // finish its file and joins it (documents).
  std::function<void(App&)> stop_library_watcher;
  std::function<void(App&)> stop_reader;
};

// A hook of StartupHooks with the name its fault says.
template <typename Fn>
struct NamedStartupHook {
  const char* name;
  Fn StartupHooks::*field;
};

template <typename Fn>
constexpr NamedStartupHook<Fn> named_hook(const char* name, Fn StartupHooks::*field) {
  return {name, field};
}

// The hooks setup_app requires, in its order, and those finish_app requires.
inline constexpr auto kStartHooks = std::tuple{
    named_hook("manage_area_hooks", &StartupHooks::manage_area_hooks),
    named_hook("library_folder", &StartupHooks::library_folder),
    named_hook("finish_pending_restore", &StartupHooks::finish_pending_restore),
    named_hook("tidy_undo_copy", &StartupHooks::tidy_undo_copy),
    named_hook("clear_backup_work_files", &StartupHooks::clear_backup_work_files),
    named_hook("repair_vault", &StartupHooks::repair_vault),
    named_hook("vault_exists", &StartupHooks::vault_exists),
    named_hook("manage_activity", &StartupHooks::manage_activity),
    named_hook("auto_lock_loop", &StartupHooks::auto_lock_loop),
    named_hook("session_watch_thread", &StartupHooks::session_watch_thread),
    named_hook("manage_reader", &StartupHooks::manage_reader),
    named_hook("manage_pending", &StartupHooks::manage_pending),
    named_hook("manage_sharing_session", &StartupHooks::manage_sharing_session),
    named_hook("manage_bridge_health", &StartupHooks::manage_bridge_health),
    named_hook("manage_asking", &StartupHooks::manage_asking),
    named_hook("bridge_server_thread", &StartupHooks::bridge_server_thread),
    named_hook("manage_library_watcher", &StartupHooks::manage_library_watcher),
    named_hook("library_root_path", &StartupHooks::library_root_path),
    named_hook("start_library_watcher", &StartupHooks::start_library_watcher),
};
inline constexpr auto kWayOutHooks = std::tuple{
    named_hook("stop_library_watcher", &StartupHooks::stop_library_watcher),
    named_hook("stop_reader", &StartupHooks::stop_reader),
};

namespace startup_detail {

template <typename A, typename B>
constexpr int same_field(const A& a, const B& b) {
  if constexpr (std::is_same_v<A, B>) {
    return a.field == b.field ? 1 : 0;
  } else {
    return 0;
  }
}

template <typename A, typename... B>
constexpr int times_named(const A& a, const B&... b) {
  return (same_field(a, b) + ... + 0);
}

// True iff no field is named twice: with the count below, every field once.
template <typename... Named>
constexpr bool each_named_once(const std::tuple<Named...>& named) {
  return std::apply([](const auto&... n) { return ((times_named(n, n...) == 1) && ... && true); }, named);
}

}  // namespace startup_detail

static_assert(std::tuple_size_v<decltype(kStartHooks)> + std::tuple_size_v<decltype(kWayOutHooks)> ==
                  field_count<StartupHooks>(),
              "every hook of StartupHooks is named in kStartHooks or kWayOutHooks");
static_assert(startup_detail::each_named_once(std::tuple_cat(kStartHooks, kWayOutHooks)), "no hook is named twice");

}  // namespace quill
