// The single-instance guard with real Unix sockets and locks in a temporary
// folder: the first guard is primary, a second hands over with a knock the
// first one sees, and a guard left by a dead holder is replaced.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace quill {
namespace {

TEST(SingleInstance, SecondLaunchHandsOverAndTheFirstHearsIt) {
  testing::TempDir dir;
  auto first = SingleInstance::acquire(dir / "run");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->role(), SingleInstance::Role::Primary);
  EXPECT_FALSE(first->take_knocks());

  auto second = SingleInstance::acquire(dir / "run");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->role(), SingleInstance::Role::HandedOver);
  EXPECT_TRUE(first->take_knocks());
  EXPECT_FALSE(first->take_knocks());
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
