// The --mcp side of the bridge: one request to the running desktop application
// over the local socket, one answer back. Every failure (no application, a
// socket that is not ours, a broken stream, a line that is not a Reply) is the
// same "no answer", which the tools turn into the not-open text.
//
// Thread safety: bridge_send may run on many threads at once; each call has its
// own connection.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "sharing/bridge_messages.h"

namespace quill {

// Connects, writes the Ask line, reads one Reply line and closes. Blocks until
// the application answers or closes the connection; the caller bounds the wait.
// Answers the reply's text, or nothing.
std::optional<std::string> bridge_send(const Ask& ask);
// The same against a socket at `path` (tests, and the default above).
std::optional<std::string> bridge_send_to(const std::filesystem::path& path, const Ask& ask);

}  // namespace quill
