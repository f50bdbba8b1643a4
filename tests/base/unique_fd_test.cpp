#include "base/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace quill {
namespace {

// Whether `fd` is an open descriptor of this process.
bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, CloseAnswersTheClosesErrorAndLeavesNothingToCloseAgain) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);

  // A close that succeeds answers 0, and the number is no longer held.
  EXPECT_EQ(write_end.close(), 0);
  EXPECT_EQ(write_end.get(), -1);
  EXPECT_FALSE(is_open(ends[1]));
  // Nothing held: nothing to close, nothing to report.
  EXPECT_EQ(write_end.close(), 0);
  EXPECT_EQ(UniqueFd().close(), 0);

  // A close the system refuses answers its code; the holder is empty after
  // it all the same, so its destructor never closes a number reused since.
  ASSERT_EQ(::close(read_end.get()), 0);
  EXPECT_EQ(read_end.close(), EBADF);
  EXPECT_EQ(read_end.get(), -1);
}

}  // namespace
}  // namespace quill
