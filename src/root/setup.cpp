// The setup hook and the way out (app/setup.h): the composition's, since the
// start opens the database and configures the updater.
#include "app/setup.h"

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "base/clock.h"
#include "db/database.h"
#include "db/open.h"
#include "updates/updates.h"
#include "vault/unlock_hooks.h"

namespace quill {
namespace {

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

// An empty hook is a subsystem the composition forgot: starting without it
// would run without its part (no restore finished, no lock, no reading), so
// it is a fault before anything runs, never a step skipped.
template <typename... Named>
void require_every_hook(const StartupHooks& hooks, const std::tuple<Named...>& named) {
  std::apply(
      [&hooks](const auto&... hook) {
        const auto require = [&hooks](const auto& h) {
          if (!(hooks.*h.field)) throw FatalFault(std::string("the start-up hook ") + h.name + " is empty");
        };
        (require(hook), ...);
      },
      named);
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
  require_every_hook(hooks, kStartHooks);
  if (launched_at_startup(app.args())) host.minimise_main_window();
  hooks.manage_area_hooks(app);
  // Step 15 runs the unlock's re-read hook: left empty, it would fault only
  // once the threads have started.
  if (!app.state<UnlockHooks>().reread_after_update.installed())
    throw FatalFault("the start-up hook reread_after_update is empty");

  // 2. A restore the previous run left pending; without both folders it waits
  // for a later start, silently.
  {
    auto data = app.platform().app_data_dir();
    auto library = data.ok() ? hooks.library_folder(app) : Result<std::filesystem::path>(data.failure());
    if (data.ok() && library.ok()) {
      if (Status s = hooks.finish_pending_restore(app, *data, *library); !s.ok()) say(s.error());
    }
  }

  // 3. The undo copy of a restore never outlives the run that made it.
  hooks.tidy_undo_copy(app);
  // Nor do the copies of the records a backup works on.
  hooks.clear_backup_work_files(app);

  // 4. The plain database, unless a vault protects it (then unlocking opens it).
  // A protect stopped part-way is put right first, so that the answer is
  // either the plain records or the vault that opens the encrypted ones.
  hooks.repair_vault(app);
  bool vault = false;
  if (auto data = app.platform().app_data_dir(); data.ok()) {
    vault = hooks.vault_exists(*data);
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
  hooks.manage_activity(app, now);

  // Every state exists before any thread starts, so no thread can ask for a
  // state that is not there yet; the threads still start in their order.
  hooks.manage_reader(app);
  hooks.manage_pending(app);
  const std::string session_id = uuid_v4();
  hooks.manage_sharing_session(app, session_id);
  hooks.manage_bridge_health(app);
  hooks.manage_asking(app);
  app.manage<FoundUpdate>(std::move(updates));
  hooks.manage_library_watcher(app);

  // 7, 8, 12. Background threads, kept by the host until the way out.
  host.start_thread("auto-lock", [&app, f = hooks.auto_lock_loop] { f(app); });
  host.start_thread("session-watch", [&app, f = hooks.session_watch_thread] { f(app); });
  host.start_thread("bridge", [&app, f = hooks.bridge_server_thread] { f(app); });

  // 14. The library watcher; its problems never stop the start.
  {
    auto root = hooks.library_root_path(app);
    if (!root.ok()) {
      say("could not locate the library to watch: " + root.error());
    } else if (Status s = hooks.start_library_watcher(app, *root); !s.ok()) {
      say(s.error());
    }
  }

  // 15. Re-read after an update, only when this hook opened the database; with
  // a vault the unlock does it, through the same hook.
  if (opened_here) reread_after_update(app);
  return Status::Ok();
}

void finish_app(App& app, SetupHost& host, const StartupHooks& hooks) {
  require_every_hook(hooks, kWayOutHooks);
  // The watcher first: a burst it was gathering asks for a check, which the
  // stopped queue no longer starts.
  hooks.stop_library_watcher(app);
  host.join_threads();
  // Last: the threads above and the commands may each have started a reading.
  hooks.stop_reader(app);
}

}  // namespace quill
