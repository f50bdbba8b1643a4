// The start-up parts of each subsystem built into this program, handed to
// setup_app. Each subsystem fills its hooks here; an empty one is a fault of
// the start (app/startup.h).
#include "app/setup.h"
#include "backup/restore_startup.h"
#include "backup/work_files.h"
#include "documents/documents_startup.h"
#include "library/library_root.h"
#include "library/watcher.h"
#include "root/area_hooks.h"
#include "sharing/sharing_commands.h"
#include "vault/activity.h"
#include "vault/protect_repair.h"
#include "vault/session_lock.h"
#include "vault/vault_file.h"

namespace quill {

StartupHooks build_startup_hooks() {
  StartupHooks hooks;
  hooks.manage_area_hooks = [](App& app) { manage_area_hooks(app); };
  hooks.repair_vault = [](App& app) { repair_interrupted_protect(app); };
  hooks.vault_exists = [](const std::filesystem::path& data) { return vault_exists(data); };
  // Activity reads the clock itself, once, for both stamps.
  hooks.manage_activity = [](App& app, uint64_t) { app.manage<Activity>(); };
  hooks.auto_lock_loop = [](App& app) { auto_lock_loop(app); };
  hooks.session_watch_thread = [](App& app) { session_watch_thread(app); };
  hooks.library_folder = [](App& app) -> Result<std::filesystem::path> {
    auto folder = library_folder(app);
    if (!folder.ok()) return folder.failure();
    return folder->root();
  };
  hooks.manage_library_watcher = [](App& app) { app.manage<LibraryWatcher>(); };
  hooks.library_root_path = [](App& app) { return library_root_path(app); };
  hooks.start_library_watcher = [](App& app, const std::filesystem::path& root) {
    return start_library_watcher(app, root);
  };
  hooks.stop_library_watcher = [](App& app) { stop_library_watcher(app); };
  install_documents_startup(hooks);
  install_sharing_startup(hooks);
  install_restore_startup(hooks);
  install_backup_startup(hooks);
  return hooks;
}

}  // namespace quill
