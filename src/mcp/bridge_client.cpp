#include "mcp/bridge_client.h"

#include "platform/local_socket.h"

namespace quill {

std::optional<std::string> bridge_send(const Ask& ask) {
  return bridge_send_to(local_socket_path(), ask);
}

std::optional<std::string> bridge_send_to(const std::filesystem::path& path, const Ask& ask) {
  LocalStream stream;
  if (connect_local_socket(path, stream) != ConnectOutcome::Connected) return std::nullopt;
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
