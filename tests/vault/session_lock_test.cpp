// The session-watch decisions without a bus, and the whole watch on a private
// message bus started for the test (a dbus-daemon of its own), on which the
// test plays logind and a screen saver.
#include "vault/session_lock.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "support/temp_dir.h"
#include "vault_app.h"

extern char** environ;

namespace quill {
namespace {

using testing::kGoodPassphrase;
using testing::VaultApp;

constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_31";

TEST(SessionSignals, WhichOnesLock) {
  const struct {
    SessionSignal signal;
    bool locks;
  } cases[] = {
      {{"org.freedesktop.login1.Manager", "PrepareForSleep", true, ""}, true},
      {{"org.freedesktop.login1.Manager", "PrepareForSleep", false, ""}, false},  // waking up
      {{"org.freedesktop.login1.Session", "Lock", std::nullopt, ""}, true},
      {{"org.freedesktop.login1.Session", "Unlock", std::nullopt, ""}, false},
      {{"org.freedesktop.DBus.Properties", "PropertiesChanged", true, "org.freedesktop.login1.Session"}, true},
      {{"org.freedesktop.DBus.Properties", "PropertiesChanged", false, "org.freedesktop.login1.Session"}, false},
      {{"org.freedesktop.DBus.Properties", "PropertiesChanged", std::nullopt, "org.freedesktop.login1.Session"}, false},
      {{"org.freedesktop.DBus.Properties", "PropertiesChanged", true, "org.freedesktop.login1.User"}, false},
      {{"org.freedesktop.ScreenSaver", "ActiveChanged", true, ""}, true},
      {{"org.gnome.ScreenSaver", "ActiveChanged", true, ""}, true},
      {{"org.gnome.ScreenSaver", "ActiveChanged", false, ""}, false},
      {{"org.freedesktop.login1.Manager", "PrepareForShutdown", true, ""}, false},
      {{"org.example.Other", "ActiveChanged", true, ""}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(session_signal_locks(c.signal), c.locks) << c.signal.interface << "." << c.signal.member;
}

using SessionLock = VaultApp;

TEST_F(SessionLock, LocksOnlyAProtectedOpenVault) {
  const SessionSignal sleep{"org.freedesktop.login1.Manager", "PrepareForSleep", true, ""};
  EXPECT_FALSE(handle_session_signal(app(), sleep)) << "unprotected";
  EXPECT_TRUE(is_unlocked(db()));
  ASSERT_EQ(call("vault_protect", {{"passphrase", kGoodPassphrase}}).size(), 64u);
  changes();
  EXPECT_FALSE(handle_session_signal(app(), {"org.freedesktop.login1.Session", "Unlock", std::nullopt, ""}));
  EXPECT_TRUE(is_unlocked(db()));
  EXPECT_TRUE(handle_session_signal(app(), sleep));
  EXPECT_FALSE(is_unlocked(db()));
  EXPECT_EQ(changes(), std::vector<std::string>{kAllTopics});
  EXPECT_FALSE(handle_session_signal(app(), sleep)) << "already locked";
  EXPECT_TRUE(changes().empty());
}

TEST_F(SessionLock, ThePageWritesWhatItHoldsBeforeTheRecordsLock) {
  ASSERT_EQ(call("vault_protect", {{"passphrase", kGoodPassphrase}}).size(), 64u);
  std::vector<bool> unlocked_when_asked;
  t_.platform->page_saver = [&] { unlocked_when_asked.push_back(is_unlocked(db())); };
  EXPECT_FALSE(handle_session_signal(app(), {"org.freedesktop.login1.Session", "Unlock", std::nullopt, ""}));
  EXPECT_TRUE(handle_session_signal(app(), {"org.freedesktop.ScreenSaver", "ActiveChanged", true, ""}));
  EXPECT_FALSE(handle_session_signal(app(), {"org.freedesktop.login1.Session", "Lock", std::nullopt, ""}))
      << "already locked";
  // Asked once, for the lock that happened, while the records were still open.
  EXPECT_EQ(unlocked_when_asked, std::vector<bool>{true});
  EXPECT_FALSE(is_unlocked(db()));
}

// A dbus-daemon of the test's own, spawned and reaped by the test. Not GIO's
// GTestDBus: that forks a watcher of the test process, and a fork taken while
// the App's threads run can inherit a held allocator lock; the watcher then
// never exits and holds the test's output open, so the run never ends.
class PrivateBus {
 public:
  PrivateBus() {
    const std::string socket = (dir_ / "bus").string();
    testing::write_file(dir_ / "bus.conf",
                        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:path=" +
                            socket +
                            "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    int address_pipe[2];
    if (pipe2(address_pipe, O_CLOEXEC) != 0) return;
    const std::string config = "--config-file=" + (dir_ / "bus.conf").string();
    const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--nopidfile", "--print-address=1", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, address_pipe[1], 1);
    const int spawned = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(address_pipe[1]);
    if (spawned != 0) pid_ = -1;
    // The daemon prints its address once it listens; end of file means it did not start.
    char c;
    while (pid_ > 0 && read(address_pipe[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(address_pipe[0]);
  }

  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Empty when the daemon could not be started.
  const std::string& address() const { return address_; }

 private:
  testing::TempDir dir_;
  pid_t pid_ = -1;
  std::string address_;
};

// Runs the watch on its own thread against a private bus and records every
// signal it hands on, with whether the vault was locked by it.
class SessionWatchOnBus : public VaultApp {
 protected:
  void SetUp() override {
    VaultApp::SetUp();
    bus_ = std::make_unique<PrivateBus>();
    address_ = bus_->address();
    ASSERT_FALSE(address_.empty()) << "could not start dbus-daemon for the test";
    GError* error = nullptr;
    peer_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(peer_, nullptr) << (error ? error->message : "");
    // The test plays logind: it owns logind's name on the private bus.
    GVariant* owned = g_dbus_connection_call_sync(
        peer_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_NE(owned, nullptr) << (error ? error->message : "");
    g_variant_unref(owned);
  }

  void TearDown() override {
    if (quit_) quit_();
    if (thread_.joinable()) thread_.join();
    if (peer_) g_object_unref(peer_);
    bus_.reset();
  }

  void start() {
    TEST_reset_session_watch();
    SessionWatchOptions options;
    options.system_bus_address = address_;
    options.session_bus_address = address_;
    options.session_path = kSessionPath;
    options.on_ready = [this](std::function<void()> quit) {
      std::lock_guard<std::mutex> hold(mutex_);
      quit_ = std::move(quit);
      cv_.notify_all();
    };
    thread_ = std::thread([this, options] {
      Status s = run_session_watch(options, [this](const SessionSignal& signal) {
        const bool locked = handle_session_signal(app(), signal);
        std::lock_guard<std::mutex> hold(mutex_);
        seen_.push_back(signal.member + (locked ? ":locked" : ":stayed"));
        cv_.notify_all();
      });
      std::lock_guard<std::mutex> hold(mutex_);
      result_ = s.ok() ? "ok" : s.error();
      cv_.notify_all();
    });
    std::unique_lock<std::mutex> hold(mutex_);
    if (!cv_.wait_for(hold, kWait, [this] { return quit_ != nullptr || !result_.empty(); }))
      ADD_FAILURE() << "the watch did not report ready (subscribed) within 30 seconds";
  }

  // Ends the watch's loop and thread, and forgets what it saw.
  void stop() {
    std::function<void()> quit;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      quit = std::exchange(quit_, nullptr);
    }
    if (quit) quit();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(mutex_);
    seen_.clear();
    result_.clear();
  }

  void emit(const char* path, const char* interface, const char* member, GVariant* params) {
    GError* error = nullptr;
    ASSERT_TRUE(g_dbus_connection_emit_signal(peer_, nullptr, path, interface, member, params, &error));
    ASSERT_TRUE(g_dbus_connection_flush_sync(peer_, nullptr, &error));
  }

  // Waits until the watch has handed on `n` signals in all; answers them.
  std::vector<std::string> seen(size_t n) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!cv_.wait_for(hold, kWait, [&] { return seen_.size() >= n; }))
      ADD_FAILURE() << "waited 30 seconds for the watch to hand on signal " << n << "; it handed on " << seen_.size();
    return seen_;
  }

  // The `n`th signal handed on (waiting for it), or "(none)".
  std::string nth(size_t n) {
    std::vector<std::string> all = seen(n);
    return all.size() >= n ? all[n - 1] : "(none)";
  }

  // Generous: a loaded machine delays the bus daemon, never a correct watch.
  static constexpr std::chrono::seconds kWait{30};

  void unlock_again() {
    ASSERT_EQ(call("vault_unlock", {{"passphrase", kGoodPassphrase}}), "null");
    changes();
  }

  std::unique_ptr<PrivateBus> bus_;
  std::string address_;
  GDBusConnection* peer_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::function<void()> quit_;
  std::vector<std::string> seen_;
  std::string result_;
};

TEST_F(SessionWatchOnBus, SleepSessionLockAndScreenSaverLockTheVault) {
  ASSERT_EQ(call("vault_protect", {{"passphrase", kGoodPassphrase}}).size(), 64u);
  changes();
  start();
  ASSERT_TRUE(result_.empty()) << result_;

  // A second start in the same process changes nothing.
  EXPECT_EQ(run_session_watch({}, [](const SessionSignal&) {}).error(), "already listening");

  emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", g_variant_new("(b)", FALSE));
  emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", g_variant_new("(b)", TRUE));
  EXPECT_EQ(seen(2), (std::vector<std::string>{"PrepareForSleep:stayed", "PrepareForSleep:locked"}));
  EXPECT_EQ(changes(), std::vector<std::string>{kAllTopics});

  unlock_again();
  // Another session's lock is not ours: only this session's path is watched.
  emit("/org/freedesktop/login1/session/_99", "org.freedesktop.login1.Session", "Lock", nullptr);
  emit(kSessionPath, "org.freedesktop.login1.Session", "Lock", nullptr);
  EXPECT_EQ(nth(3), "Lock:locked");
  EXPECT_EQ(seen(3).size(), 3u);

  unlock_again();
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "LockedHint", g_variant_new_boolean(TRUE));
  emit(kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
       g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &props, nullptr));
  EXPECT_EQ(nth(4), "PropertiesChanged:locked");

  unlock_again();
  emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", g_variant_new("(b)", TRUE));
  EXPECT_EQ(nth(5), "ActiveChanged:locked");
  EXPECT_FALSE(is_unlocked(db()));
}

// Ready means subscribed: a signal sent the moment the watch reports ready is
// received, on both connections, by name-filtered and open subscriptions
// alike. Many short rounds, since a watch that reports ready early misses the
// first signals only now and then.
TEST_F(SessionWatchOnBus, ASignalSentRightAfterReadyIsReceived) {
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    start();
    ASSERT_TRUE(result_.empty()) << result_;
    emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", g_variant_new("(b)", FALSE));
    emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", g_variant_new("(b)", FALSE));
    std::vector<std::string> got = seen(2);
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, (std::vector<std::string>{"ActiveChanged:stayed", "PrepareForSleep:stayed"}));
    stop();
  }
}

// The App's stop ends the watch's loop, asked before the loop runs or while it runs.
TEST_F(SessionWatchOnBus, TheStopEndsTheWatchBeforeOrWhileItRuns) {
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "asked before" : "asked while it runs");
    TEST_reset_session_watch();
    std::stop_source stop;
    if (before) stop.request_stop();
    SessionWatchOptions options;
    options.system_bus_address = address_;
    options.session_bus_address = address_;
    options.session_path = kSessionPath;
    options.stop = stop.get_token();
    std::mutex mutex;
    std::condition_variable ready;
    bool subscribed = false;
    options.on_ready = [&](std::function<void()>) {
      std::lock_guard<std::mutex> hold(mutex);
      subscribed = true;
      ready.notify_all();
    };
    std::thread watch([&] { EXPECT_TRUE(run_session_watch(options, [](const SessionSignal&) {}).ok()); });
    if (!before) {
      std::unique_lock<std::mutex> hold(mutex);
      ready.wait(hold, [&] { return subscribed; });
      hold.unlock();
      stop.request_stop();
    }
    watch.join();
  }
}

TEST(SessionWatch, NoBusEndsWithTheThreadsLine) {
  testing::TestApp t;
  TEST_reset_session_watch();
  SessionWatchOptions options;
  options.system_bus_address = "unix:path=/nonexistent/quillomere-test-bus";
  options.session_bus_address = "unix:path=/nonexistent/quillomere-test-bus";
  ::testing::internal::CaptureStderr();
  session_watch_thread(*t.app, options);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("could not listen for session locking or sleep: could not connect to the message bus: ", 0), 0u)
      << err;
  EXPECT_EQ(err.back(), '\n');
}

}  // namespace
}  // namespace quill
