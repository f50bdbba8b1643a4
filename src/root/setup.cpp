// The setup hook and the way out (app/setup.h): the composition's, since the
// start opens the database and configures the updater.
#include "app/setup.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "base/clock.h"
#include "db/database.h"
#include "db/open.h"
#include "updates/updates.h"

namespace quill {
namespace {

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

bool vault_file_present(const std::filesystem::path& data) {
  std::error_code ec;
  return std::filesystem::exists(data / "vault.json", ec);
}

}  // namespace

bool launched_at_startup(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--startup") return true;
  }
  return false;
}

Status setup_app(App& app, SetupHost& host, const StartupHooks& hooks, UpdateSource updates) {
  // 1. Start with the computer: minimised, never hidden.
  if (launched_at_startup(app.args())) host.minimise_main_window();
  if (hooks.manage_area_hooks) hooks.manage_area_hooks(app);

  // 2. A restore the previous run left pending; without both folders it waits
  // for a later start, silently.
  if (hooks.finish_pending_restore && hooks.library_folder) {
    auto data = app.platform().app_data_dir();
    auto library = data.ok() ? hooks.library_folder(app) : Result<std::filesystem::path>(data.failure());
    if (data.ok() && library.ok()) {
      if (Status s = hooks.finish_pending_restore(app, *data, *library); !s.ok()) say(s.error());
    }
  }

  // 3. The undo copy of a restore never outlives the run that made it.
  if (hooks.tidy_undo_copy) hooks.tidy_undo_copy(app);
  // Nor do the copies of the records a backup works on.
  if (hooks.clear_backup_work_files) hooks.clear_backup_work_files(app);

  // 4. The plain database, unless a vault protects it (then unlocking opens it).
  // A protect stopped part-way is put right first, so that the answer is
  // either the plain records or the vault that opens the encrypted ones.
  if (hooks.repair_vault) hooks.repair_vault(app);
  bool vault = false;
  if (auto data = app.platform().app_data_dir(); data.ok()) {
    vault = hooks.vault_exists ? hooks.vault_exists(*data) : vault_file_present(*data);
  }
  std::optional<Connection> connection;
  if (!vault) {
    auto opened = open_and_migrate(app, nullptr);
    if (!opened.ok()) return opened.failure();
    connection.emplace(std::move(*opened));
  }
  const bool opened_here = connection.has_value();

  // 5, 6. Database, then Activity with both stamps at one reading of the clock.
  app.manage<Database>(std::move(connection));
  const uint64_t now = now_seconds();
  if (hooks.manage_activity) hooks.manage_activity(app, now);

  // Every state exists before any thread starts, so no thread can ask for a
  // state that is not there yet; the threads still start in their order.
  if (hooks.manage_reader) hooks.manage_reader(app);
  if (hooks.manage_pending) hooks.manage_pending(app);
  const std::string session_id = uuid_v4();
  if (hooks.manage_sharing_session) hooks.manage_sharing_session(app, session_id);
  if (hooks.manage_bridge_health) hooks.manage_bridge_health(app);
  if (hooks.manage_asking) hooks.manage_asking(app);
  app.manage<FoundUpdate>(std::move(updates));
  if (hooks.manage_library_watcher) hooks.manage_library_watcher(app);

  // 7, 8, 12. Background threads, kept by the host until the way out.
  if (hooks.auto_lock_loop) host.start_thread("auto-lock", [&app, f = hooks.auto_lock_loop] { f(app); });
  if (hooks.session_watch_thread)
    host.start_thread("session-watch", [&app, f = hooks.session_watch_thread] { f(app); });
  if (hooks.bridge_server_thread) host.start_thread("bridge", [&app, f = hooks.bridge_server_thread] { f(app); });

  // 14. The library watcher; its problems never stop the start.
  if (hooks.library_root_path && hooks.start_library_watcher) {
    auto root = hooks.library_root_path(app);
    if (!root.ok()) {
      say("could not locate the library to watch: " + root.error());
    } else if (Status s = hooks.start_library_watcher(app, *root); !s.ok()) {
      say(s.error());
    }
  }

  // 15. Re-read after an update, only when this hook opened the database; with
  // a vault the unlock commands do it.
  if (opened_here && hooks.reread_after_update) hooks.reread_after_update(app);
  return Status::Ok();
}

void finish_app(App& app, SetupHost& host, const StartupHooks& hooks) {
  // The watcher first: a burst it was gathering asks for a check, which the
  // stopped queue no longer starts.
  if (hooks.stop_library_watcher) hooks.stop_library_watcher(app);
  host.join_threads();
  // Last: the threads above and the commands may each have started a reading.
  if (hooks.stop_reader) hooks.stop_reader(app);
}

}  // namespace quill
