// The window mode's setup hook: runs once on the main thread after the window
// `main` exists and before any command is dispatched. It finishes what the last
// run left pending, opens the plain database unless a vault protects it,
// creates every managed state, starts the background threads and the library
// watcher, and re-reads the library after an update. Its order is fixed; each
// step relies on the ones before it.
//
// The way out mirrors it: once the App's stop is asked and the window's calls
// have ended, finish_app stops and joins every thread the start began, in a
// fixed order (the watcher, which may ask for readings; the host's threads;
// the reader thread, which other threads and the commands start), so that no
// thread of ours still runs while the process runs its exit handlers.
//
// These are the composition's: they open the database and reach every area,
// so they are defined in src/root (setup.cpp, startup_hooks.cpp). They are
// declared here, as build_command_table is in app/dispatcher.h, because the
// window layer calls them and may not include src/root. Only src/root and the
// window include this header (scripts/check-includes); an area's start-up part
// needs only the hooks' types (app/startup.h).
//
// Thread safety: setup_app and finish_app run on the main thread, once each.
#pragma once

#include <string>
#include <vector>

#include "app/app.h"
#include "app/startup.h"
#include "base/result.h"

namespace quill {

// Configures FoundUpdate (updates/updates.h, which a caller includes to make one).
struct UpdateSource;

// The hooks of every subsystem built into this program.
StartupHooks build_startup_hooks();

// Runs the setup steps. `updates` configures FoundUpdate. On failure (the
// database cannot be opened and migrated) answers that error; nothing after
// that step has run.
Status setup_app(App& app, SetupHost& host, const StartupHooks& hooks, UpdateSource updates);

// The way out: stops the library watcher, joins the host's threads, then the
// reader thread. REQUIRES: app.request_stop() was called and no command of the
// window runs any more (each could start a reading).
void finish_app(App& app, SetupHost& host, const StartupHooks& hooks);

// True when `args` holds an entry equal to "--startup".
bool launched_at_startup(const std::vector<std::string>& args);

}  // namespace quill
