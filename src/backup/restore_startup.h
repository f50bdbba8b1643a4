// What start-up asks of the restore: finish a plan the last run left (or
// withdraw it, when one of its steps cannot be taken and none has been), tell
// the person what became of a restore the last run did not see to its end
// ("finished", "unfinished": the plan waits and is tried again at each start,
// "stopped": nothing of it was done, or the library is partly restored), keep
// restore-under-way.json while it marks the library partly restored, delete
// the undo copy of an earlier run (kept for this run when the start found
// such a restore, as it is then the way back) and create Pending. (The drop of
// a prepared restore whenever the vault locks is one of the App's hooks,
// root/area_hooks.h.)
//
// Thread safety: install_restore_startup runs once, while the hooks are built;
// restore_at_start on the main thread during start-up.
#pragma once

#include <filesystem>
#include <optional>

#include "app/startup.h"
#include "backup/restore_plan.h"
#include "base/result.h"
#include "library/granted_folder.h"

namespace quill {

struct RestoreStart {
  std::optional<RestoreAtStart> found;  // none: no restore was left
  Status finishing = Status::Ok();      // finish_pending_restore's failure, for standard error
};

// Carries out a plan left in `data`, clears leftovers, and answers what the
// person must be told. restore-under-way.json is removed unless a plan still
// waits or it marks the library partly restored: that record is kept through
// every start until a plan is carried out whole, and each start says so.
RestoreStart restore_at_start(const std::filesystem::path& data, const GrantedFolder& library);

void install_restore_startup(StartupHooks& hooks);

}  // namespace quill
