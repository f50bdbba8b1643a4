// The session-watch thread that locks the vault; see session_lock.h. Its own thread, since the session watch
// blocks the thread it runs on.
#include "vault/session_lock.h"

#include <cstdio>

#include "vault/vault_ops.h"

namespace quill {

bool handle_session_signal(App& app, const SessionSignal& signal) {
  if (!session_signal_locks(signal)) return false;
  return lock_once_page_saved(app);
}

void session_watch_thread(App& app, const SessionWatchOptions& options) {
  Status s = run_session_watch(options, [&app](const SessionSignal& signal) {
    try {
      (void)handle_session_signal(app, signal);
    } catch (const std::exception&) {
      // A fault while locking breaks the lock it held; the watch keeps listening.
    }
  });
  if (!s.ok()) std::fprintf(stderr, "could not listen for session locking or sleep: %s\n", s.error().c_str());
}

void session_watch_thread(App& app) {
  SessionWatchOptions options;
  options.stop = app.stop_token();
  session_watch_thread(app, options);
}

}  // namespace quill
