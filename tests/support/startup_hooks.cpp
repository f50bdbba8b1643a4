#include "support/startup_hooks.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace quill::testing {

StartupHooks doing_nothing_but(StartupHooks h) {
  auto nothing = [](App&) {};
  if (!h.manage_area_hooks) h.manage_area_hooks = nothing;
  // Fails instead of answering an empty path, so there is no folder for a caller to go on with.
  if (!h.library_folder)
    h.library_folder = [](App&) -> Result<std::filesystem::path> { return fail("no library in this test"); };
  if (!h.finish_pending_restore)
    h.finish_pending_restore = [](App&, const std::filesystem::path&, const std::filesystem::path&) {
      return Status::Ok();
    };
  if (!h.tidy_undo_copy) h.tidy_undo_copy = nothing;
  if (!h.clear_backup_work_files) h.clear_backup_work_files = nothing;
  if (!h.repair_vault) h.repair_vault = nothing;
  // Looks at the real file, so a test makes a vault exist by writing vault.json. The error_code
  // form answers false on a failed lookup instead of throwing.
  if (!h.vault_exists)
    h.vault_exists = [](const std::filesystem::path& data) {
      std::error_code ec;
      return std::filesystem::exists(data / "vault.json", ec);
    };
  if (!h.manage_activity) h.manage_activity = [](App&, uint64_t) {};
  if (!h.auto_lock_loop) h.auto_lock_loop = nothing;
  if (!h.session_watch_thread) h.session_watch_thread = nothing;
  if (!h.manage_reader) h.manage_reader = nothing;
  if (!h.manage_pending) h.manage_pending = nothing;
  if (!h.manage_sharing_session) h.manage_sharing_session = [](App&, const std::string&) {};
  if (!h.manage_bridge_health) h.manage_bridge_health = nothing;
  if (!h.manage_asking) h.manage_asking = nothing;
  if (!h.bridge_server_thread) h.bridge_server_thread = nothing;
  if (!h.manage_library_watcher) h.manage_library_watcher = nothing;
  if (!h.library_root_path)
    h.library_root_path = [](App&) -> Result<std::filesystem::path> { return std::filesystem::path("/nowhere"); };
  if (!h.start_library_watcher)
    h.start_library_watcher = [](App&, const std::filesystem::path&) { return Status::Ok(); };
  if (!h.stop_library_watcher) h.stop_library_watcher = nothing;
  if (!h.stop_reader) h.stop_reader = nothing;
  return h;
}

}  // namespace quill::testing
