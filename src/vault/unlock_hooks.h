// What locking and unlocking ask of other areas, as hooks src/root builds from
// those areas (root/area_hooks.h) and the App holds as a managed state:
//   - after an unlock (and at a start without a vault, which opens the
//     database itself: setup_app runs the same hook), the documents area queues
//     the library's statements again when the application's version changed
//     since they were last read;
//   - on every lock, the backup area drops a prepared restore.
// An App without them, or a hook left empty, is a fault of the composition
// where the vault calls it: a lock that silently kept a prepared restore would
// let it be applied behind the lock.
//
// Thread safety: constant once managed. They are called from the commands
// worker and from the auto-lock and session-watch threads.
#pragma once

#include "base/hook.h"

namespace quill {

class App;

struct UnlockHooks {
  // The documents area's: re-read the library after an update. Never fails the unlock or the start.
  Hook<void(App&)> reread_after_update{"the re-reading of the library once the database opens"};
  // The backup area's: cancel the prepared restore (backup_restore_cancel).
  Hook<void(App&)> cancel_prepared_restore{"the drop of a prepared restore on a lock"};
};

// Called by the vault: each runs the App's hook.
// REQUIRES: `app` manages UnlockHooks, both installed (otherwise a FatalFault).
void reread_after_update(App& app);
void cancel_prepared_restore(App& app);

}  // namespace quill
