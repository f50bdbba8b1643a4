// The --mcp side of the bridge: one request, one answer; see bridge_client.h. Every failure is the same "no
// answer", so the tools need know nothing of the socket.
#include "mcp/bridge_client.h"

#include <sys/socket.h>
#include <sys/time.h>

#include "platform/local_socket.h"

namespace quill {
namespace {

// Bounds every later send and receive on `fd` by the time left until
// `deadline`; false when it has already passed or the bound cannot be set.
bool bound_by(int fd, BridgeDeadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
  tv.tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000);
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

}  // namespace

std::optional<std::string> bridge_send(const Ask& ask, BridgeDeadline deadline) {
  return bridge_send_to(local_socket_path(), ask, deadline);
}

std::optional<std::string> bridge_send_to(const std::filesystem::path& path, const Ask& ask, BridgeDeadline deadline) {
  LocalStream stream;
  if (connect_local_socket(path, stream, deadline) != ConnectOutcome::Connected) return std::nullopt;
  if (!bound_by(stream.fd(), deadline)) return std::nullopt;
  std::string line;
  line.reserve(128);
  line = write_ask(ask);
  line.push_back('\n');
  if (!stream.write_all(line)) return std::nullopt;
  auto answer = stream.read_line();
  if (!answer) return std::nullopt;
  auto reply = read_reply(*answer);
  if (!reply) return std::nullopt;
  return std::move(reply->text);
}

}  // namespace quill
