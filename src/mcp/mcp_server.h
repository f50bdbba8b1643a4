// The --mcp mode: a Model Context Protocol server on the process's standard
// input and output, one JSON-RPC message per line. It holds none of the
// person's data and runs nothing of the window mode; every tool is answered by
// asking the running desktop application over the local socket.
//
// The reading thread takes one line after another and answers every request at
// once, except `tools/call`, whose bridge exchange runs on a worker of the
// blocking pool and is bounded by a deadline of the answer wait; the worker
// (or the deadline) writes the answer itself. So a slow call holds up neither
// `ping` nor `tools/list` nor other calls. Answers go out the
// moment they are ready, one whole line at a time under one lock, matched to
// their requests by `id`.
//
// Lines that are not JSON, or JSON nested deeper than 128 levels, get a parse
// error (id null) and reading goes on; a
// batch gets "Invalid Request"; blank lines and the client's own responses are
// ignored. A line longer than kMaxMcpLineBytes gets "Invalid Request" with the
// limit in its message (id null: the line is never parsed) as soon as it
// passes the limit; the rest of it is read and dropped as it comes, never held,
// and reading goes on with the next line. Standard output carries nothing but
// protocol messages.
//
//   started --first request or notification--> serving --input ends--> ended (success)
//      |
//      +--input ends or an answer cannot be written--> failed (the entry exits 1)
//
// Thread safety: run one server per process; McpSession is shared by the
// reading thread, the bridge workers and the timer, and guards its own state.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/thread_annotations.h"
#include "mcp/mcp_protocol.h"

namespace quill {

// The longest input line, its line feed not counted. Every message a client
// sends here is small (the six tools take no arguments; an initialize with
// its capabilities is a few kilobytes), so a mebibyte refuses no real client
// while one line can never make the server hold more than that.
inline constexpr size_t kMaxMcpLineBytes = size_t{1} << 20;
// The message of the refusal of a longer line.
inline constexpr const char* kLineTooLong = "Invalid Request: a message may be at most 1048576 bytes long";

// One connection: the client's information and the way out.
struct McpSession {
  ClientInfo client;
  // Writes one whole line (the line feed is added by the callee); false when
  // it could not be written. Called from several threads; must serialise.
  std::function<bool(const std::string&)> write_line;
  std::chrono::milliseconds answer_wait{45'000};

  // Tool calls and the greeting still being answered; the server lets them
  // finish (each is bounded by the answer wait) before it ends, so a client
  // that sends its last requests and closes its side still gets every answer
  // and the application still hears the greeting.
  void call_started();
  void call_finished();
  void wait_for_calls();

  // The greeting after the handshake: true when none is under way, which
  // marks one as started.
  bool greeting_started();
  void greeting_finished();

 private:
  Mutex calls_mutex_;
  std::condition_variable calls_cv_;
  int calls_ GUARDED_BY(calls_mutex_) = 0;
  bool greeting_ GUARDED_BY(calls_mutex_) = false;
};

enum class LineKind {
  Ignored,   // blank, or a response from the client
  Rejected,  // not JSON, a batch, or not a request: answered with an error
  Message,   // a request or a notification, handled
};

// Handles one input line. Requests are answered through session->write_line
// (tool calls later, from a bridge worker or the timer).
LineKind mcp_handle_line(const std::shared_ptr<McpSession>& session, std::string_view line);

// Serves the protocol on `in_fd`/`out_fd` until the input ends. Fails when the
// input ends (or cannot be read) before the first request or notification, or
// when an answer cannot be written before then; afterwards every end is
// ordinary.
Status mcp_serve(int in_fd, int out_fd, std::chrono::milliseconds answer_wait);

// Serves on standard input and output with the standard answer wait.
Status mcp_serve_stdio();
// The mode's entry, called by main_entry when "--mcp" is on the command line.
Status run_mcp_server();

}  // namespace quill
