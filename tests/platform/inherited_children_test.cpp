// The children a program image inherits, with real processes: a child that
// has ended (a zombie) and one still running are both found and both reaped,
// the running one once it ends.
#include "platform/inherited_children.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace quill {
namespace {

// The state letter of `pid` ('Z' for a zombie), or 0 once it is gone.
char state_of(pid_t pid) {
  const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Waits, within a bound far beyond a reap's time, for `pid` to be gone.
bool gone(pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (state_of(pid) != 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(InheritedChildren, AnEndedChildAndOneThatEndsLaterAreBothReaped) {
  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  const pid_t waiting = ::fork();
  ASSERT_GE(waiting, 0);
  if (waiting == 0) {
    ::close(hold[1]);
    char byte;
    // Ends once the test lets go of the pipe's other end.
    while (::read(hold[0], &byte, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(hold[0]);
  // The first is a zombie until someone waits for it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (state_of(ended) != 'Z' && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(state_of(ended), 'Z');

  const std::vector<pid_t> children = child_processes();
  EXPECT_NE(std::find(children.begin(), children.end(), ended), children.end());
  EXPECT_NE(std::find(children.begin(), children.end(), waiting), children.end());

  reap_inherited_children();
  EXPECT_TRUE(gone(ended)) << "the ended child stayed a zombie";
  EXPECT_NE(state_of(waiting), 0);
  EXPECT_NE(state_of(waiting), 'Z');
  ::close(hold[1]);
  EXPECT_TRUE(gone(waiting)) << "the child that ended later stayed a zombie";
  EXPECT_TRUE(child_processes().empty());
}

}  // namespace
}  // namespace quill
