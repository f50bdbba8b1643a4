// Start-up hooks of the restore; see restore_startup.h.
#include "backup/restore_startup.h"

#include "backup/restore_plan.h"
#include "backup/restore_prepare.h"
#include "vault/unlock_hooks.h"

namespace quill {

void install_restore_startup(StartupHooks& hooks) {
  hooks.finish_pending_restore = [](App&, const std::filesystem::path& data,
                                    const std::filesystem::path& library) -> Status {
    auto folder = grant_folder("library", library);
    if (!folder.ok()) return folder.failure();
    auto finished = finish_pending_restore(data, *folder);
    if (!finished.ok()) return finished.failure();
    return Status::Ok();
  };
  hooks.tidy_undo_copy = [](App& app) { tidy_undo_copy(app); };
  hooks.manage_pending = [](App& app) { app.manage<Pending>(); };
  set_cancel_prepared_restore_hook(&backup_restore_cancel);
}

}  // namespace quill
