// The setup hook against a real data folder: the plain database is created and
// migrated on a first start, a vault keeps it closed, and the steps of later
// subsystems run in their order with their failures reported, not fatal.
#include "app/setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/migrations.h"
#include "db/open.h"
#include "db/sqlite.h"
#include "root/area_hooks.h"
#include "support/fake_platform.h"
#include "support/startup_hooks.h"
#include "updates/updates.h"

namespace quill {
namespace {

using testing::TestApp;

// A host that starts no thread: it puts each request into one ordered list, so a whole start or
// way out compares with a single expected vector. The way-out test lets its hooks push into the
// same list, which places the join between them.
class RecordingHost : public SetupHost {
 public:
  void minimise_main_window() override { calls.push_back("minimise"); }
  // Runs the body on the caller's stack, so what it logs lands before `setup_app` goes on and the
  // order in `log` is the same on each run. A body that waited for a stop request would hang the
  // test here.
  void start_thread(const std::string& name, std::function<void()> body) override {
    calls.push_back("thread:" + name);
    body();  // the recorded bodies return at once
  }
  void join_threads() override { calls.push_back("join"); }
  std::vector<std::string> calls;
};

// The arguments go in through the App's constructor, so this builds a second App on the folder of
// `t` and leaves `t.app` unused. Its area hooks have to be put in by hand as well.
std::unique_ptr<App> app_with_args(TestApp& t, std::vector<std::string> args) {
  auto platform = std::make_unique<testing::FakePlatform>(t.dir.path());
  auto app = std::make_unique<App>(std::move(platform), std::move(args));
  AreaHooks hooks = build_area_hooks();
  // An empty re-read would make `setup_app` throw a FatalFault, so it gets a function that does
  // nothing.
  hooks.unlock.reread_after_update = {"the re-reading", [](App&) {}};
  manage_area_hooks(*app, std::move(hooks));
  return app;
}

// Hooks that record each call into `log`.
StartupHooks recording_hooks(std::vector<std::string>& log) {
  // The hooks keep a reference to `log`, so the vector must outlive them. A test that needs a step
  // to fail replaces that one hook afterwards, and the step's entry then no longer appears.
  StartupHooks h;
  h.library_folder = [&log](App&) -> Result<std::filesystem::path> {
    log.push_back("library_folder");
    return std::filesystem::path("/tmp/library");
  };
  h.finish_pending_restore = [&log](App&, const std::filesystem::path&, const std::filesystem::path&) {
    log.push_back("finish_pending_restore");
    return Status::Ok();
  };
  h.tidy_undo_copy = [&log](App&) { log.push_back("tidy_undo_copy"); };
  h.repair_vault = [&log](App&) { log.push_back("repair_vault"); };
  h.manage_activity = [&log](App&, uint64_t) { log.push_back("activity"); };
  h.auto_lock_loop = [&log](App&) { log.push_back("auto_lock_loop"); };
  h.session_watch_thread = [&log](App&) { log.push_back("session_watch_thread"); };
  h.manage_reader = [&log](App&) { log.push_back("reader"); };
  h.manage_pending = [&log](App&) { log.push_back("pending"); };
  h.manage_sharing_session = [&log](App&, const std::string& id) {
    // The text form of a version 4 UUID has 36 characters, with the version digit after 8 + 1 + 4
    // + 1 = 14 others, so at index 14. Any other id changes the entry and breaks the comparison of
    // the whole log.
    log.push_back(id.size() == 36 && id[14] == '4' ? "sharing_session" : "sharing_session with a bad id");
  };
  h.manage_bridge_health = [&log](App&) { log.push_back("bridge_health"); };
  h.manage_asking = [&log](App&) { log.push_back("asking"); };
  h.bridge_server_thread = [&log](App&) { log.push_back("bridge_server_thread"); };
  h.manage_library_watcher = [&log](App&) { log.push_back("library_watcher"); };
  h.library_root_path = [&log](App&) -> Result<std::filesystem::path> {
    log.push_back("library_root_path");
    return std::filesystem::path("/tmp/library");
  };
  h.start_library_watcher = [&log](App&, const std::filesystem::path&) {
    log.push_back("start_library_watcher");
    return Status::Ok();
  };
  return testing::doing_nothing_but(std::move(h));
}

// The App's hook the start runs once it opened the database, recording into `log`.
std::function<void(AreaHooks&)> recording_reread(std::vector<std::string>& log) {
  // `log` is captured by reference twice, here and in the inner hook that the App keeps. The tests
  // therefore declare it before their TestApp, so that it is destroyed after it.
  return [&log](AreaHooks& hooks) {
    hooks.unlock.reread_after_update = {"the re-reading", [&log](App&) { log.push_back("reread_after_update"); }};
  };
}

// One log serves the start-up hooks and the unlock's re-read, so a single comparison fixes the
// order across both.
TEST(Setup, FirstStartCreatesAndMigratesTheDatabaseAndStartsUnlocked) {
  std::vector<std::string> log;
  TestApp t(recording_reread(log));
  RecordingHost host;
  ASSERT_TRUE(setup_app(*t.app, host, recording_hooks(log), UpdateSource{}).ok());

  EXPECT_TRUE(std::filesystem::exists(t.data_dir() / "quillomere.db"));
  EXPECT_TRUE(is_unlocked(t.app->state<Database>()));
  auto guard = with_database(t.app->state<Database>());
  ASSERT_TRUE(guard.ok());
  // SQLite gives a new file the user version 0, so this value can only come from the migrations
  // having run.
  EXPECT_EQ(*guard->connection().query_int64("PRAGMA user_version"), kSchemaVersion);
  EXPECT_NE(t.app->try_state<FoundUpdate>(), nullptr);
  // The first four steps come before the database is opened; the test with a newer database stops
  // after exactly these. The thread bodies follow the `manage_` steps, and the re-read comes last
  // because it needs the open database.
  EXPECT_EQ(log, (std::vector<std::string>{"library_folder", "finish_pending_restore", "tidy_undo_copy", "repair_vault",
                                           "activity", "reader", "pending", "sharing_session", "bridge_health",
                                           "asking", "library_watcher", "auto_lock_loop", "session_watch_thread",
                                           "bridge_server_thread", "library_root_path", "start_library_watcher",
                                           "reread_after_update"}));
  // The log shows that the bodies ran; this list shows that they went through the host under these
  // names, with no minimising and no join.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"thread:auto-lock", "thread:session-watch", "thread:bridge"}));
}

// Calls `f` with each hook `named` names.
template <typename Named, typename F>
void each_hook(const Named& named, F f) {
  // The hooks differ in signature, so they sit in a tuple rather than an array. The fold over the
  // comma operator visits them from left to right.
  std::apply([&f](const auto&... hook) { (f(hook), ...); }, named);
}

TEST(Setup, TheCompositionFillsEveryHookAndAnEmptyOneIsAFaultBeforeAnyRuns) {
  const StartupHooks built = build_startup_hooks();
  // `h.field` is a pointer to a member of StartupHooks, and the function it selects converts to
  // false when it is empty.
  const auto filled = [&built](const auto& h) { EXPECT_TRUE(built.*h.field) << h.name; };
  each_hook(kStartHooks, filled);
  each_hook(kWayOutHooks, filled);

  // Each hook is emptied in turn against a fresh app, log and host. Emptying even a late one, such
  // as `start_library_watcher`, must leave the log empty, so the check has to precede the first
  // step and not wait for the hook's turn.
  each_hook(kStartHooks, [](const auto& h) {
    SCOPED_TRACE(h.name);
    std::vector<std::string> log;
    TestApp t(recording_reread(log));
    RecordingHost host;
    StartupHooks hooks = recording_hooks(log);
    hooks.*h.field = nullptr;
    // Caught by hand because the message must name the hook that is empty, which EXPECT_THROW
    // would not show.
    try {
      (void)setup_app(*t.app, host, hooks, UpdateSource{});
      ADD_FAILURE() << "the start ran without it";
    } catch (const FatalFault& fault) {
      EXPECT_EQ(std::string(fault.what()), std::string("the start-up hook ") + h.name + " is empty");
    }
    EXPECT_TRUE(log.empty()) << "no step ran before the fault";
    EXPECT_TRUE(host.calls.empty());
  });
  {
    // The unlock's re-read, which the start runs at its end, is checked as
    // early as its own hooks.
    SCOPED_TRACE("reread_after_update");
    std::vector<std::string> log;
    // The hook keeps its label and loses only its function, so a label alone does not count as
    // filled.
    TestApp t([](AreaHooks& area) { area.unlock.reread_after_update = {"the re-reading", nullptr}; });
    RecordingHost host;
    EXPECT_THROW((void)setup_app(*t.app, host, recording_hooks(log), UpdateSource{}), FatalFault);
    EXPECT_TRUE(log.empty()) << "no step ran before the fault";
    EXPECT_TRUE(host.calls.empty());
  }
  each_hook(kWayOutHooks, [](const auto& h) {
    SCOPED_TRACE(h.name);
    TestApp t;
    RecordingHost host;
    StartupHooks hooks = testing::doing_nothing_but({});
    hooks.*h.field = nullptr;
    t.app->request_stop();
    EXPECT_THROW(finish_app(*t.app, host, hooks), FatalFault);
    // `stop_reader` has its turn after the join, so an empty one is noticed in time only if the
    // hooks are checked before any of them runs.
    EXPECT_TRUE(host.calls.empty()) << "no thread is joined past the fault";
  });
}

// The start and the unlock run the one hook of the documents area, so a start
// without a vault and an unlock do the same work once the database is open.
TEST(Setup, TheStartRunsTheUnlocksHookOnceTheDatabaseIsOpen) {
  std::vector<std::string> log;
  TestApp t(recording_reread(log));
  RecordingHost host;
  // The other hooks record nothing, so the exact comparison below also shows that the re-read ran
  // once and not twice.
  ASSERT_TRUE(setup_app(*t.app, host, testing::doing_nothing_but({}), UpdateSource{}).ok());
  EXPECT_EQ(log, std::vector<std::string>{"reread_after_update"});
}

TEST(Setup, TheWayOutStopsTheWatcherThenJoinsTheHostsThreadsThenTheReader) {
  TestApp t;
  RecordingHost host;
  // The start-up hooks stay empty here: `finish_app` asks only for those of the way out.
  StartupHooks hooks;
  hooks.stop_library_watcher = [&host](App&) { host.calls.push_back("stop_library_watcher"); };
  hooks.stop_reader = [&host](App&) { host.calls.push_back("stop_reader"); };
  t.app->request_stop();
  finish_app(*t.app, host, hooks);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"stop_library_watcher", "join", "stop_reader"}));
}

TEST(Setup, VaultKeepsTheDatabaseClosedAndSkipsTheReread) {
  std::vector<std::string> log;
  TestApp t(recording_reread(log));
  std::filesystem::create_directories(t.data_dir());
  // The file holds an empty object and no usable vault, yet the start succeeds: its presence is
  // enough to keep the database closed.
  testing::write_file(t.data_dir() / "vault.json", "{}");
  RecordingHost host;
  ASSERT_TRUE(setup_app(*t.app, host, recording_hooks(log), UpdateSource{}).ok());

  // The Database state exists but is locked, unlike after a refused start, where there is none.
  EXPECT_FALSE(is_unlocked(t.app->state<Database>()));
  EXPECT_FALSE(std::filesystem::exists(t.data_dir() / "quillomere.db"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "reread_after_update"), 0);
}

TEST(Setup, StartupArgumentMinimisesOnlyWhenGivenWhole) {
  struct Case {
    std::vector<std::string> args;
    bool minimised;
  };
  const Case cases[] = {
      {{"quillomere"}, false},
      {{"quillomere", "--startup"}, true},
      {{"quillomere", "--Startup"}, false},
      {{"quillomere", "--startup=1"}, false},
      {{"quillomere", "-startup"}, false},
      {{"quillomere", "x", "--startup"}, true},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so no case starts on the database an earlier one created.
    TestApp t;
    auto app = app_with_args(t, c.args);
    RecordingHost host;
    ASSERT_TRUE(setup_app(*app, host, testing::doing_nothing_but({}), UpdateSource{}).ok());
    // A case that should minimise needs exactly one call; a second one would fail it too.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "minimise") == 1, c.minimised) << c.args.back();
  }
}

TEST(Setup, NewerDatabaseStopsTheStartBeforeAnyState) {
  TestApp t;
  std::filesystem::create_directories(t.data_dir());
  {
    // The inner scope closes this connection before `setup_app` opens the same file.
    auto conn = open_database(t.data_dir() / "quillomere.db", nullptr);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->exec("PRAGMA user_version = 99").ok());
  }
  RecordingHost host;
  std::vector<std::string> log;
  Status s = setup_app(*t.app, host, recording_hooks(log), UpdateSource{});
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("newer version"), std::string::npos) << s.error();
  EXPECT_EQ(t.app->try_state<Database>(), nullptr);
  // The steps that come before the opening have already run by then; nothing after it may.
  EXPECT_EQ(log,
            (std::vector<std::string>{"library_folder", "finish_pending_restore", "tidy_undo_copy", "repair_vault"}));
  EXPECT_TRUE(host.calls.empty());
}

TEST(Setup, FailuresOfRestoreAndWatcherGoToStandardErrorAndStartGoesOn) {
  std::vector<std::string> log;
  TestApp t(recording_reread(log));
  RecordingHost host;
  StartupHooks hooks = recording_hooks(log);
  hooks.finish_pending_restore = [](App&, const std::filesystem::path&, const std::filesystem::path&) {
    return Status(fail("the restore plan is damaged"));
  };
  hooks.library_root_path = [](App&) -> Result<std::filesystem::path> { return fail("no library folder chosen"); };
  ::testing::internal::CaptureStderr();
  // The status is kept in a variable so that the captured text is fetched before an assertion can
  // leave the test.
  Status s = setup_app(*t.app, host, hooks, UpdateSource{});
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(s.ok());
  // The restore's message is printed as it stands, while the failed path lookup gets a prefix. The
  // exact comparison also rules out further lines.
  EXPECT_EQ(err,
            "the restore plan is damaged\n"
            "could not locate the library to watch: no library folder chosen\n");
  // Without a path there is nothing to watch, so the watcher is not even tried.
  EXPECT_EQ(std::count(log.begin(), log.end(), "start_library_watcher"), 0);
  EXPECT_TRUE(is_unlocked(t.app->state<Database>()));
}

TEST(Setup, RestoreWaitsSilentlyWithoutTheLibraryFolder) {
  std::vector<std::string> log;
  TestApp t(recording_reread(log));
  RecordingHost host;
  StartupHooks hooks = recording_hooks(log);
  // Only this lookup fails; `library_root_path` still succeeds, so the watcher adds nothing to
  // standard error.
  hooks.library_folder = [](App&) -> Result<std::filesystem::path> { return fail("no library"); };
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(setup_app(*t.app, host, hooks, UpdateSource{}).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(std::count(log.begin(), log.end(), "finish_pending_restore"), 0);
  // Tidying does not depend on the library folder, so it runs although the restore was skipped.
  EXPECT_EQ(std::count(log.begin(), log.end(), "tidy_undo_copy"), 1);
}

TEST(Setup, WatcherThatCannotStartIsReportedAlone) {
  std::vector<std::string> log;
  TestApp t(recording_reread(log));
  RecordingHost host;
  StartupHooks hooks = recording_hooks(log);
  hooks.start_library_watcher = [](App&, const std::filesystem::path&) {
    return Status(fail("could not watch /tmp/library: no space"));
  };
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(setup_app(*t.app, host, hooks, UpdateSource{}).ok());
  // The hook's own sentence appears unchanged, without the prefix for a library that could not be
  // located.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "could not watch /tmp/library: no space\n");
}

}  // namespace
}  // namespace quill
