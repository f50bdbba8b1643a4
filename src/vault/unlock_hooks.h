// What locking and unlocking ask of other areas, as hooks those areas install
// during set-up (before any command or background thread runs):
//   - after an unlock, the documents area queues the library's statements again
//     when the application's version changed since they were last read;
//   - on every lock, the backup area drops a prepared restore.
// While a hook is not installed (its area is not part of this build) the step
// is simply not taken: there is nothing to re-read and nothing prepared.
//
// Thread safety: the hooks are atomic pointers; set them once during set-up.
// They are called from the commands worker and from the auto-lock and
// session-watch threads.
#pragma once

#include <atomic>

namespace quill {

class App;

using UnlockHook = void (*)(App& app);

// Installed by the documents area: re-read the library after an update. Never fails the unlock.
void set_reread_after_update_hook(UnlockHook hook);
// Installed by the backup area: cancel the prepared restore (backup_restore_cancel).
void set_cancel_prepared_restore_hook(UnlockHook hook);

// Called by the vault: each runs its hook when one is installed.
void reread_after_update(App& app);
void cancel_prepared_restore(App& app);

}  // namespace quill
