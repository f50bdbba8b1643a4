// Connecting to the bridge's local socket with real Unix sockets in a
// temporary folder: a listener whose queue is full makes the caller give up at
// its deadline instead of waiting for ever, and an answering listener is
// reached before it.
#include "platform/local_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "support/temp_dir.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// A listening socket at `path` that never accepts.
int listen_at(const std::filesystem::path& path, int backlog) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(::listen(fd, backlog), 0);
  return fd;
}

TEST(LocalSocket, AFullQueueFailsAtTheDeadline) {
  testing::TempDir dir;
  auto path = dir.path() / "full.sock";
  int listener = listen_at(path, 0);
  // Fill the queue with connections nobody takes, until one would block.
  std::vector<int> waiting;
  for (int i = 0; i < 64; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    waiting.push_back(fd);
    if (rc != 0) {
      ASSERT_EQ(errno, EAGAIN) << "the queue fills up";
      break;
    }
  }

  LocalStream stream;
  EXPECT_EQ(connect_local_socket(path, stream, std::chrono::steady_clock::now() + 200ms), ConnectOutcome::Failed);
  EXPECT_EQ(stream.fd(), -1);
  EXPECT_EQ(connect_local_socket(path, stream, std::chrono::steady_clock::now() - 1s), ConnectOutcome::Failed)
      << "a deadline already passed tries nothing";

  for (int fd : waiting) ::close(fd);
  ::close(listener);
}

TEST(LocalSocket, AListenerWithRoomIsReached) {
  testing::TempDir dir;
  auto path = dir.path() / "open.sock";
  int listener = listen_at(path, 4);
  LocalStream stream;
  EXPECT_EQ(connect_local_socket(path, stream, std::chrono::steady_clock::now() + 10s), ConnectOutcome::Connected);
  EXPECT_GE(stream.fd(), 0);
  LocalStream absent;
  EXPECT_EQ(connect_local_socket(dir.path() / "absent.sock", absent, std::chrono::steady_clock::now() + 10s),
            ConnectOutcome::NotThere);
  ::close(listener);
}

}  // namespace
}  // namespace quill
