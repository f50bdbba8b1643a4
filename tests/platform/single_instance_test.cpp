// The single-instance guard with real Unix sockets and locks in a temporary
// folder: the first guard is primary, a second hands over with a knock the
// first one acknowledges, a guard left by a dead holder is replaced, and a
// holder that is stopped makes later launches fail in time.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform/local_listener.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

// The running instance's main loop: watches the listening socket and takes
// the knocks, as the window's event loop does.
class KnockAnswerer {
 public:
  explicit KnockAnswerer(SingleInstance& primary)
      : thread_([this, &primary] {
          while (!stop_) {
            pollfd p{primary.listen_fd(), POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && primary.take_knocks()) ++knocks_;
          }
        }) {}
  ~KnockAnswerer() {
    stop_ = true;
    thread_.join();
  }
  int knocks() const { return knocks_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> knocks_{0};
  std::thread thread_;
};

TEST(SingleInstance, SecondLaunchHandsOverAndTheFirstHearsIt) {
  testing::TempDir dir;
  auto first = SingleInstance::acquire(dir / "run");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->role(), SingleInstance::Role::Primary);
  EXPECT_FALSE(first->take_knocks());

  KnockAnswerer answerer(*first);
  auto second = SingleInstance::acquire(dir / "run");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->role(), SingleInstance::Role::HandedOver);
  // The knock is counted just after it was acknowledged.
  for (int i = 0; i < 500 && answerer.knocks() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(answerer.knocks(), 1) << "waited 5 seconds for the first instance to count the knock";
}

// Knocks on the running instance's socket as a program of another user would
// where the folder lets one through: in a child that takes on the uid
// `as_uid` (when this test runs as root) and answers 0 when it was
// acknowledged, 1 when it was not, 2 when it could not knock at all.
int knock_as(const std::filesystem::path& socket, uid_t as_uid) {
  pid_t child = fork();
  if (child == 0) {
    ::alarm(30);
    if (as_uid != ::getuid() && (::setgid(as_uid) != 0 || ::setuid(as_uid) != 0)) _exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) _exit(2);
    // The instance may close a peer it turns away before the knock is
    // written: that is an unanswered knock, not a killed child.
    ::signal(SIGPIPE, SIG_IGN);
    if (::write(fd, "activate\n", 9) != 9) _exit(errno == EPIPE || errno == ECONNRESET ? 1 : 2);
    char reply[8] = {};
    // The running instance closes a peer it turns away: the read ends empty.
    _exit(::read(fd, reply, sizeof reply) == 3 && std::string(reply) == "ok\n" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

TEST(SingleInstance, AKnockFromAnotherUserIsTurnedAwayUnanswered) {
  testing::TempDir dir;
  auto first = SingleInstance::acquire(dir / "run");
  ASSERT_TRUE(first.ok()) << first.error();
  // A folder that lets another user through: the peer check is all that stands.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "run").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "run" / "instance.sock").c_str(), 0777), 0);
  const uid_t other = 65534;  // nobody
  std::optional<TEST_ScopedPeerUid> played;
  // Without the right to be another user, the peer check is shown one.
  if (::getuid() != 0) played.emplace([](uint32_t) { return static_cast<uint32_t>(other); });
  KnockAnswerer answerer(*first);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(knock_as(dir / "run" / "instance.sock", ::getuid() == 0 ? other : ::getuid()), 1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "single instance: a program of another user connected, and was turned away\n");
  EXPECT_EQ(answerer.knocks(), 0);

  // This user's own knock is still heard.
  played.reset();
  EXPECT_EQ(knock_as(dir / "run" / "instance.sock", ::getuid()), 0);
  for (int i = 0; i < 500 && answerer.knocks() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(answerer.knocks(), 1);
}

// A running instance that is stopped (SIGSTOP) answers nothing: every later
// launch, the tenth and beyond included (the queue of connections is full by
// then), fails within its deadline with a sentence saying so.
TEST(SingleInstance, AStoppedHolderMakesLaterLaunchesFailInTime) {
  testing::TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    // A stopped process in the group every test shares would be a stopped job
    // there: were that group orphaned, the kernel would hang up on all of it,
    // this holder included, and its lock would pass to a launch. Alone in a
    // group whose parent is this test, it stays stopped and holding.
    ::setpgid(0, 0);
    auto guard = SingleInstance::acquire(dir / "run");
    char ok = guard.ok() && guard->role() == SingleInstance::Role::Primary ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ASSERT_EQ(got, 'y');
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(::getpgid(holder), holder) << "the holder is not in a group of its own";
  ASSERT_EQ(::kill(holder, SIGSTOP), 0);

  // The launches run in a child so that one blocking for good ends the test
  // as a failure (by the alarm) rather than hanging it.
  pid_t launcher = fork();
  if (launcher == 0) {
    ::alarm(60);
    for (int launch = 1; launch <= 14; ++launch) {
      auto later = SingleInstance::acquire(dir / "run", std::chrono::milliseconds(300));
      if (later.ok()) _exit(launch);  // a hand-over to a process that cannot have heard it
      if (later.error().find("already running but did not answer") == std::string::npos) _exit(100 + launch);
    }
    _exit(0);
  }
  int status = 0;
  pid_t waited = 0;
  for (int i = 0; i < 9000 && waited == 0; ++i) {
    waited = ::waitpid(launcher, &status, WNOHANG);
    if (waited == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waited == 0) {
    ::kill(launcher, SIGKILL);
    ::waitpid(launcher, &status, 0);
  }
  // A holder that ended before its time frees the lock, and a launch rightly
  // takes it: the failure then says how the holder ended.
  int held = 0;
  const bool holder_ended = ::waitpid(holder, &held, WNOHANG) == holder;
  if (!holder_ended) {
    ::kill(holder, SIGKILL);
    ::kill(holder, SIGCONT);
    ::waitpid(holder, nullptr, 0);
  }
  ASSERT_FALSE(holder_ended) << "the stopped holder ended during the launches, "
                             << (WIFSIGNALED(held) ? "by signal " + std::to_string(WTERMSIG(held))
                                                   : "with exit code " + std::to_string(WEXITSTATUS(held)));
  ASSERT_NE(waited, 0) << "the launches did not end within 90 seconds";
  ASSERT_TRUE(WIFEXITED(status)) << "a launch blocked until the alarm ended it";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "launch " << WEXITSTATUS(status) % 100
                                    << (WEXITSTATUS(status) > 100 ? " failed with another message"
                                                                  : " claimed a hand-over");
}

TEST(SingleInstance, FolderIsPrivate) {
  testing::TempDir dir;
  auto guard = SingleInstance::acquire(dir / "run");
  ASSERT_TRUE(guard.ok());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SingleInstance, StaleSocketOfACrashedHolderIsReplaced) {
  testing::TempDir dir;
  // A child takes the guard and dies without cleaning up.
  pid_t pid = fork();
  if (pid == 0) {
    auto guard = SingleInstance::acquire(dir / "run");
    _exit(guard.ok() && guard->role() == SingleInstance::Role::Primary ? 0 : 1);  // no destructor runs
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(std::filesystem::exists(dir / "run" / "instance.sock"));

  auto guard = SingleInstance::acquire(dir / "run");
  ASSERT_TRUE(guard.ok()) << guard.error();
  EXPECT_EQ(guard->role(), SingleInstance::Role::Primary);
}

TEST(SingleInstance, ReleasedGuardCanBeTakenAgain) {
  testing::TempDir dir;
  {
    auto guard = SingleInstance::acquire(dir / "run");
    ASSERT_TRUE(guard.ok());
  }
  auto again = SingleInstance::acquire(dir / "run");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->role(), SingleInstance::Role::Primary);
}

}  // namespace
}  // namespace quill
