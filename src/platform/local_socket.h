// The local socket of the bridge on Linux: a Unix domain stream socket named
// "quillomere.sock" in the person's runtime folder ($XDG_RUNTIME_DIR), or, where
// the session has none, in a folder of their own under the temporary folder
// ("quillomere-{uid}", mode 0700). Both sides find it through
// local_socket_path(), so the name is decided in one place.
//
// The client talks only to a socket that belongs to its own user: the socket
// file must be a socket owned by the effective user, and the peer on the other
// end must run as that user too. Anything else counts as "not there".
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace quill {

// The socket's fixed name, the part both sides agree on.
inline constexpr const char* kBridgeSocketName = "quillomere.sock";

// The folder that holds the socket: $XDG_RUNTIME_DIR when it is set to an
// absolute path, else $TMPDIR (or /tmp) joined with "quillomere-{uid}".
std::filesystem::path local_socket_folder();
// The socket's path: local_socket_folder() / "quillomere.sock".
std::filesystem::path local_socket_path();

// For the listening side: creates the private fallback folder with mode 0700
// when needed and checks that it belongs to this user and nobody else can
// enter it. The runtime folder is the session's own and is taken as it is.
Status prepare_local_socket_folder();

// A connected socket descriptor, closed when the owner goes.
class LocalStream {
 public:
  LocalStream() = default;
  explicit LocalStream(int fd) : fd_(fd) {}

  int fd() const { return fd_.get(); }
  int release() { return fd_.release(); }

  // Writes all of `bytes`; false on any failure.
  [[nodiscard]] bool write_all(std::string_view bytes);
  // Reads up to and including the first line feed, or to the end of the
  // stream, through an 8192-byte buffer; nothing on a read failure.
  [[nodiscard]] std::optional<std::string> read_line();

 private:
  UniqueFd fd_;
};

enum class ConnectOutcome {
  Connected,
  NotThere,  // no socket, nobody listening, or a socket we do not trust
  Failed,    // any other failure
};

// Connects to the socket at `path`. When the listener's queue is full the
// call waits for room, but never past `deadline` (then Failed). `stream` is
// set when Connected.
ConnectOutcome connect_local_socket(const std::filesystem::path& path, LocalStream& stream,
                                    std::chrono::steady_clock::time_point deadline);

}  // namespace quill
