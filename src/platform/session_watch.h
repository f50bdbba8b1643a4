// The session watch: listens on D-Bus for the moments the vault must lock —
// logind's PrepareForSleep(true) before the computer sleeps, this login
// session's Lock signal and its LockedHint turning true, and a screen saver's
// ActiveChanged(true) — and hands each signal it receives to a callback.
// Which signals lock is decided by session_signal_locks, apart from any bus.
//
// logind lives on the system bus and screen savers on the session bus; the
// watch uses whichever of the two it can reach, and fails only when it can
// reach neither. It is set up once per process: a second start answers
// "already listening". Its GLib main loop runs on the calling thread until
// `stop` is asked (the App's stop, as the process ends) or a test quits it.
//
// Thread safety: run_session_watch blocks its thread; the callback runs on that
// thread. session_signal_locks is a pure function.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.h"

namespace quill {

// One D-Bus signal as the watch received it.
struct SessionSignal {
  std::string interface;  // e.g. "org.freedesktop.login1.Manager"
  std::string member;     // e.g. "PrepareForSleep"
  // The signal's boolean argument (PrepareForSleep, ActiveChanged), or the new
  // LockedHint of a PropertiesChanged on the login session.
  std::optional<bool> flag;
  // For PropertiesChanged: the interface whose properties changed.
  std::string changed_interface;
};

// True for the signals that lock: sleep coming, the session locked (by its
// Lock signal or its LockedHint), a screen saver becoming active.
bool session_signal_locks(const SessionSignal& signal);

struct SessionWatchOptions {
  // Bus addresses; empty means the machine's system bus and the user's session bus.
  std::string system_bus_address;
  std::string session_bus_address;
  // logind's object for this login session; nothing means ask logind for the
  // session of this process.
  std::optional<std::string> session_path;
  // Called on the watch's thread once the signals are subscribed (the bus has
  // the match rules: a signal sent after this is received), with a function
  // that ends the loop (tests; production never ends it).
  std::function<void(std::function<void()> quit)> on_ready;
  // Asking it ends the loop, also before the loop has begun.
  std::stop_token stop;
};

// Sets up the watch and runs its loop. Failures: "already listening",
// "could not connect to the message bus: {}". Warnings for a missing bus or
// session go to standard error and the watch runs with what it has.
Status run_session_watch(const SessionWatchOptions& options,
                         const std::function<void(const SessionSignal&)>& on_signal);

// Clears the one-watch-per-process mark, for tests that start a watch after
// another test in the same process has run one to its end.
void TEST_reset_session_watch();

}  // namespace quill
