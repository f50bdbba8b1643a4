#include "library/watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "library_fixture.h"

namespace quill::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class LibraryWatcherTest : public LibraryTest {
 protected:
  // The check of the read files is counted in place of the documents area's,
  // with how many announcements had gone out before each call.
  LibraryWatcherTest()
      : LibraryTest(Start::Open, [this](AreaHooks& hooks) {
          hooks.files_changed = FilesChangedHook([this](App&) {
            std::lock_guard hold(checks_mutex_);
            checks_.push_back(changes().size());
          });
        }) {}
  std::vector<size_t> checks() {
    std::lock_guard hold(checks_mutex_);
    return checks_;
  }
  // Polls until `n` change events have arrived, or for ten seconds: a loaded
  // machine may be slow to deliver them, and only their count is judged.
  bool wait_for_events(size_t n) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (changes().size() >= n) return true;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }
  // Long enough for a gathering window that may have opened to close.
  void let_a_window_pass() { std::this_thread::sleep_for(kGatheringWindow + milliseconds(250)); }

 private:
  std::mutex checks_mutex_;
  std::vector<size_t> checks_;
};

// The library's App with the check of the read files left empty.
class LibraryWatcherWithoutItsHook : public LibraryTest {
 protected:
  LibraryWatcherWithoutItsHook()
      : LibraryTest(Start::Open, [](AreaHooks& hooks) { hooks.files_changed = FilesChangedHook({}); }) {}
};

TEST_F(LibraryWatcherWithoutItsHook, AWatchWithoutTheCheckOfTheReadFilesIsAFaultWhereItStarts) {
  // Faulting on the watch's own thread would end the program with no one to see it.
  EXPECT_THROW((void)start_library_watcher(app(), lib), FatalFault);
  auto held = app().state<LibraryWatcher>().slot().try_lock_unbroken();
  ASSERT_TRUE(held);
  EXPECT_EQ(**held, nullptr) << "no watch runs";
}

TEST_F(LibraryWatcherTest, NestedChangeIsAnnouncedOnceAfterTheWindow) {
  ASSERT_TRUE(start_library_watcher(app(), lib).ok());
  const auto changed_at = Clock::now();
  put("a/b/c/new.pdf", "x");  // folders made after the watch started
  put("a/b/c/second.pdf", "y");
  ASSERT_TRUE(wait_for_events(1));
  EXPECT_GE(Clock::now() - changed_at, kGatheringWindow - milliseconds(20));
  let_a_window_pass();
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(changes()[0], nlohmann::json({"files"}));
  EXPECT_EQ(checks(), std::vector<size_t>{0}) << "the read files are checked once, before the page is told";

  // The new sub-folders are watched too.
  put("a/b/c/third.pdf", "z");
  ASSERT_TRUE(wait_for_events(2));
  EXPECT_EQ(checks(), (std::vector<size_t>{0, 1}));
}

TEST_F(LibraryWatcherTest, ChangesInHiddenEntriesAreIgnored) {
  fs::create_directories(lib / ".trash");
  ASSERT_TRUE(start_library_watcher(app(), lib).ok());
  put(".trash/1__x.pdf", "x");
  put(".hidden", "h");
  let_a_window_pass();
  EXPECT_TRUE(changes().empty());
  EXPECT_TRUE(checks().empty());
}

TEST_F(LibraryWatcherTest, ANewRootStopsTheOldWatch) {
  const fs::path other = t.dir.path() / "other";
  fs::create_directories(other);
  ASSERT_TRUE(start_library_watcher(app(), lib).ok());
  ASSERT_TRUE(start_library_watcher(app(), other).ok());
  put("old.pdf", "x");
  let_a_window_pass();
  EXPECT_TRUE(changes().empty());
  write_file(other / "new.pdf", "y");
  EXPECT_TRUE(wait_for_events(1));
}

TEST_F(LibraryWatcherTest, AFolderThatCannotBeWatchedLeavesNoWatch) {
  ASSERT_TRUE(start_library_watcher(app(), lib).ok());
  Status s = start_library_watcher(app(), t.dir.path() / "missing");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "could not watch " + (t.dir.path() / "missing").string() + ": No such file or directory");
  put("x.pdf");
  let_a_window_pass();
  EXPECT_TRUE(changes().empty());
}

TEST_F(LibraryWatcherTest, TheWayOutStopsTheWatch) {
  ASSERT_TRUE(start_library_watcher(app(), lib).ok());
  stop_library_watcher(app());
  {
    auto held = app().state<LibraryWatcher>().slot().try_lock_unbroken();
    ASSERT_TRUE(held);
    EXPECT_EQ(**held, nullptr) << "no watch is left running";
  }
  put("after.pdf", "x");
  let_a_window_pass();
  EXPECT_TRUE(changes().empty());
  stop_library_watcher(app());  // a second time: nothing to stop
}

TEST_F(LibraryWatcherTest, BrokenLockAnswersBusy) {
  app().state<LibraryWatcher>().slot().TEST_mark_broken();
  Status s = start_library_watcher(app(), lib);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "watcher is busy");
}

TEST(LibraryWatchRelevance, OfEvents) {
  struct Case {
    WatchKind kind;
    std::vector<fs::path> paths;
    bool relevant;
  } cases[] = {
      {WatchKind::Modify, {"/home/me/Lib/a.pdf"}, true},
      {WatchKind::Access, {"/home/me/Lib/a.pdf"}, false},
      {WatchKind::Create, {"/home/me/Lib/.trash/1__a.pdf"}, false},
      {WatchKind::Remove, {"/home/me/Lib/.trash/x", "/home/me/Lib/a.pdf"}, true},
      {WatchKind::Create, {"/home/me/.data/Lib/a.pdf"}, false},
      {WatchKind::Other, {}, false},
  };
  for (const Case& c : cases) {
    WatchMessage m;
    m.kind = c.kind;
    m.paths = c.paths;
    EXPECT_EQ(is_relevant_event(m), c.relevant) << (c.paths.empty() ? "" : c.paths[0].string());
  }
}

}  // namespace
}  // namespace quill::testing
