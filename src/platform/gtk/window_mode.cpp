// The window mode, the desktop application itself; see window_mode.h. Its own file, as it owns the process's main
// thread from the guard to the end of the GTK loop.
#include "platform/gtk/window_mode.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/app.h"
#include "app/dispatcher.h"
#include "app/setup.h"
#include "app/window_module.h"
#include "backup/backup_commands.h"
#include "base/system_error.h"
#include "documents/documents_commands.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/loop_signals.h"
#include "platform/gtk/main_window.h"
#include "platform/inherited_children.h"
#include "platform/single_instance.h"
#include "platform/xdg_paths.h"
#include "sharing/sharing_commands.h"
#include "updates/updates.h"
#include "web/build_context.h"
#include "web/web_files.h"

namespace quill {
namespace {

constexpr size_t kConfigStack = 8u << 20;  // 8 MiB, as the configuration's builder needs

struct ConfigJob {
  std::optional<Result<BuildContext>> result;
};

void* build_config(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  pthread_setname_np(pthread_self(), "quill-config");
  job->result.emplace(generated_context(compiled_build_settings(), web_files()));
  return nullptr;
}

// Builds the configuration on its own thread with an 8 MiB stack and waits for it.
Result<BuildContext> configuration_on_big_stack() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStack);
  ConfigJob job;
  pthread_t thread;
  if (pthread_create(&thread, &attr, build_config, &job) != 0) {
    pthread_attr_destroy(&attr);
    throw FatalFault("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

class WindowHost : public SetupHost {
 public:
  explicit WindowHost(MainWindow& window) : window_(window) {}
  // Called by setup_app, which runs on the GTK thread.
  void minimise_main_window() override {
    gtk_thread.assert_held();
    window_.minimise();
  }
  void start_thread(const std::string& name, std::function<void()> body) override {
    try {
      threads_.emplace_back([name, body = std::move(body)] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        try {
          body();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "fault in the %s thread: %s\n", name.c_str(), e.what());
        }
      });
    } catch (const std::system_error& e) {
      throw FatalFault("could not start the " + name + " thread: " + e.what());
    }
  }
  void join_threads() override {
    for (auto it = threads_.rbegin(); it != threads_.rend(); ++it) it->join();
    threads_.clear();
  }

 private:
  MainWindow& window_;
  // Started and joined on the GTK thread.
  std::vector<std::thread> threads_;
};

// A signal to end (a logout's SIGTERM, a terminal's SIGHUP or SIGINT) closes
// the window as its close button does: the page writes what it holds first.
void close_on_end_signals(MainWindow& window) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    g_unix_signal_add(
        signal,
        +[](gpointer data) -> gboolean {
          gtk_thread.assert_held();
          static_cast<MainWindow*>(data)->close_after_saving();
          return G_SOURCE_CONTINUE;
        },
        &window);
  }
}

bool automation_requested() {
#ifdef QUILLOMERE_AUTOMATION
  // WebKitWebDriver starts the program with its inspector address in this variable.
  return std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
#else
  return false;
#endif
}

}  // namespace

int run_window_mode(const std::vector<std::string>& args) {
  // This thread initialises GTK below and runs its loop: it is the GTK thread.
  gtk_thread.assert_held();
  // After a restart in place, the processes of the image before are ours to
  // reap; before the window starts any of its own.
  reap_inherited_children();
  // The build-time configuration, on its own thread.
  auto context = configuration_on_big_stack();
  if (!context.ok()) {
    std::fprintf(stderr, "the generated configuration failed during its creation: %s\n", context.error().c_str());
    return 101;
  }

  // 1. The single-instance guard: a second launch hands over and ends here.
  auto guard = SingleInstance::acquire(SingleInstance::default_folder());
  if (!guard.ok()) {
    std::fprintf(stderr, "could not start Quillomere: %s\n", guard.error().c_str());
    return 1;
  }
  if (guard->role() == SingleInstance::Role::HandedOver) return 0;

  int gtk_argc = 1;
  char program[] = "quillomere";
  char* gtk_argv_storage[] = {program, nullptr};
  char** gtk_argv = gtk_argv_storage;
  if (!gtk_init_check(&gtk_argc, &gtk_argv)) {
    std::fprintf(stderr, "could not start Quillomere: there is no display to show the window on\n");
    return 1;
  }

  auto platform_owner = std::make_unique<GtkPlatform>();
  GtkPlatform* platform = platform_owner.get();
  // Let go at the very end, once every thread that uses it has been joined.
  auto app_owner = std::make_unique<App>(std::move(platform_owner), args);
  App& app = *app_owner;

  auto data = app.platform().app_data_dir();
  if (!data.ok()) {
    std::fprintf(stderr, "could not start Quillomere: %s\n", data.error().c_str());
    return 1;
  }
  MainWindow::Options options;
  options.context = &*context;
  options.web_data = *data / "webview";
  options.automation = automation_requested();
  // Let go before the App, whose platform its teardown may still reach.
  auto window_owner = std::make_unique<MainWindow>(options);
  MainWindow& window = *window_owner;
  bool closed = false;
  window.on_closed = [&closed] {
    closed = true;
    gtk_main_quit();
  };
  platform->set_event_sink([&window](const std::string& event, const std::string& payload) {
    gtk_thread.assert_held();  // the platform calls its sink on the GTK thread
    window.deliver_event(event, payload);
  });
  platform->set_page_saver([&window](std::function<void()> saved) {
    gtk_thread.assert_held();  // and its saver
    window.save_page_then(std::move(saved));
  });
  close_on_end_signals(window);

  // A second launch knocks: the window comes forward.
  g_unix_fd_add(
      guard->listen_fd(), G_IO_IN,
      +[](gint, GIOCondition, gpointer user_data) -> gboolean {
        gtk_thread.assert_held();
        auto* pair = static_cast<std::pair<SingleInstance*, MainWindow*>*>(user_data);
        if (pair->first->take_knocks()) pair->second->present();
        return G_SOURCE_CONTINUE;
      },
      new std::pair<SingleInstance*, MainWindow*>(&*guard, &window));

  // The updater: the running executable is what an install replaces, and a
  // restart starts it again in place of this process.
  UpdateSource updates;
  updates.endpoints = context->updater.endpoints;
  updates.pubkey = context->updater.pubkey;
  updates.current_version = context->version;
  updates.platform_key = "linux-x86_64";
  if (auto exe = own_executable(); exe.ok()) updates.executable = *exe;
  StartupHooks hooks = build_startup_hooks();
#ifdef QUILLOMERE_AUTOMATION
  install_sharing_automation_startup(hooks);
#endif
  updates.restart = [args, exe = updates.executable, tidy = hooks.tidy_undo_copy, &app, &window] {
    post_to_gtk_thread([args, exe, tidy, &app, &window] {
      gtk_thread.assert_held();
      // The page goes with the process it is replaced by: it writes what it
      // holds first, and a page that stopped answering is ended as a close
      // ends it, or it would outlive this process's own image.
      window.save_page_then([args, exe, tidy, &app, &window] {
        gtk_thread.assert_held();
        window.end_unanswered_page();
        if (tidy) tidy(app);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        std::fprintf(stderr, "could not restart Quillomere: %s\n", errno_text(errno).c_str());
      });
    });
  };

#ifdef QUILLOMERE_AUTOMATION
  // Test builds only: SIGUSR2 restarts the program as an installed update
  // does, so that a test meets the restart with the page in any state, a
  // stopped one too (SIGUSR1 is the JavaScript engine's: loop_signals.h).
  auto restart = std::make_unique<std::function<void()>>(updates.restart);
  if (watch_signal_on_loop(
          kRestartSignal,
          +[](gpointer task) -> gboolean {
            gtk_thread.assert_held();
            (*static_cast<std::function<void()>*>(task))();
            return G_SOURCE_CONTINUE;
          },
          restart.get()) != 0)
    restart.release();  // the loop's, for the whole run
#endif

  WindowHost host(window);
  if (Status s = setup_app(app, host, hooks, std::move(updates)); !s.ok()) {
    std::fprintf(stderr, "Failed to setup app: %s\n", s.error().c_str());
    return 1;
  }

  CommandTable table = build_command_table();
#ifdef QUILLOMERE_AUTOMATION
  // Test builds only: lets the end-to-end test send a change event to the page.
  table.add("automation_emit_changed", [](Invocation& in) {
    std::vector<std::string> topics;
    if (Status s = in.args("topics", topics); !s.ok()) return CommandReply::rejected(s.failure());
    in.app().platform().emit("data://changed", topics);
    return CommandReply::ok(nullptr);
  });
  register_sharing_automation_commands(table);
  register_backup_automation_commands(table);
  register_documents_automation_commands(table);
  // Test builds only: holds the command worker, so that a test can close the
  // window while commands are still waiting for it.
  table.add("automation_wait", [](Invocation& in) {
    int64_t ms = 0;
    if (Status s = in.args("ms", ms); !s.ok()) return CommandReply::rejected(s.failure());
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<int64_t>(ms, 0, 10000)));
    return CommandReply::ok(nullptr);
  });
  // Test builds only: answers the JSON text it is given, as it is, the way a
  // body that writes its own text answers: the channel's tests send the page
  // any value through the road every reply takes.
  table.add("automation_reply", [](Invocation& in) {
    std::string text;
    if (Status s = in.args("text", text); !s.ok()) return CommandReply::rejected(s.failure());
    return CommandReply::written(JsonText{std::move(text)});
  });
  // Test builds only: files dropped on the window, as the drag code reports them.
  table.add("automation_emit_drop", [](Invocation& in) {
    std::vector<std::string> paths;
    if (Status s = in.args("paths", paths); !s.ok()) return CommandReply::rejected(s.failure());
    in.app().platform().emit("quill://drag-drop", {{"paths", paths}, {"position", {{"x", 0}, {"y", 0}}}});
    return CommandReply::ok(nullptr);
  });
#endif
  window.attach(app, table);
  window.load();
  if (!closed) gtk_main();
  // Nobody will see a backup or a check end now: they stop at their next
  // safe point, leaving nothing behind, instead of holding the quit.
  app.request_stop();
#ifdef QUILLOMERE_AUTOMATION
  // A command the test held part-way goes on now that the window has closed.
  release_backup_automation_hold();
#endif
  // The commands still running end here, a restore finishing what it began;
  // what they answer goes nowhere, and what they emit reaches no window.
  window.detach();
  // Then every thread the start began, in order: the watcher, the auto-lock,
  // session-watch and bridge threads, the reader thread once it has given up
  // the reading it waited for. None is left hashing or filing while the
  // process runs its exit handlers.
  finish_app(app, host, hooks);
  platform->set_event_sink({});
  platform->set_page_saver({});

  // The application is exiting: the undo copy of a restore never outlives its run.
  if (hooks.tidy_undo_copy) hooks.tidy_undo_copy(app);
  window_owner.reset();
  // Nothing uses the App now: the records' connection closes and the
  // asynchronous pool's idle workers are joined.
  app_owner.reset();
  return 0;
}

}  // namespace quill

// The window module's entry, looked up by name by the executable that loads
// it (app/window_module.h).
extern "C" __attribute__((visibility("default"))) int quillomere_window_main(const std::vector<std::string>* args) {
  return quill::run_window_mode(*args);
}
static_assert(std::is_same_v<decltype(quillomere_window_main), quill::WindowEntry>);
