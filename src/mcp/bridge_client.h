// The --mcp side of the bridge: one request to the running desktop application
// over the local socket, one answer back. Every failure (no application, a
// socket that is not ours, a broken stream, a line that is not a Reply) is the
// same "no answer", which the tools turn into the not-open text.
//
// Every exchange has a deadline: once it has passed, a reply still awaited is
// given up and the connection closed, so a worker never outlives the caller's
// wait by more than one socket timeout and an application that accepts and
// never answers cannot tie up the workers. (A connection still waiting for a
// place in a full listening queue waits for it.)
//
// Thread safety: bridge_send may run on many threads at once; each call has its
// own connection.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "sharing/bridge_messages.h"

namespace quill {

using BridgeDeadline = std::chrono::steady_clock::time_point;

// Connects, writes the Ask line, reads one Reply line and closes. Blocks until
// the application answers, closes the connection or `deadline` passes.
// Answers the reply's text, or nothing.
std::optional<std::string> bridge_send(const Ask& ask, BridgeDeadline deadline);
// The same against a socket at `path` (tests, and the default above).
std::optional<std::string> bridge_send_to(const std::filesystem::path& path, const Ask& ask, BridgeDeadline deadline);

}  // namespace quill
