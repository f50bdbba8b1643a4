// The session-watch thread of the vault: locks a protected, unlocked vault
// (through lock_once_page_saved) when the session watch reports sleep coming, the
// login session locked or a screen saver starting. Unlocking the session or
// waking from sleep never unlocks the vault.
//
// Thread safety: session_watch_thread blocks the thread it runs on until the
// App's stop is asked; handle_session_signal may run on any thread.
#pragma once

#include "app/app.h"
#include "platform/session_watch.h"

namespace quill {

// Locks when the signal is one that locks; true when it locked.
bool handle_session_signal(App& app, const SessionSignal& signal);

// The thread body: runs the watch; when it fails, writes
// "could not listen for session locking or sleep: {}" to standard error and ends.
void session_watch_thread(App& app);
void session_watch_thread(App& app, const SessionWatchOptions& options);

}  // namespace quill
