// The --mcp mode's server on standard input and output; see mcp_server.h. It holds none of the person's data and
// runs nothing of the window mode.
#include "mcp/mcp_server.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "base/system_error.h"
#include "mcp/blocking_pool.h"
#include "mcp/bridge_client.h"
#include "mcp/mcp_tools.h"

namespace quill {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// JSON nested deeper than this is refused as a parse error before any value
// is built. No message of the protocol comes near it, and it is the limit of
// the common Rust JSON reader that MCP clients are tested against.
constexpr int kMaxNesting = 128;

// A request's id as the client wrote it. A number that does not fit a 64-bit
// integer (or has a fraction or exponent) would come back changed if it went
// through a double, so its text is kept and written back as it came.
struct RequestId {
  ordered_json value;      // null, a string or an integer
  std::string raw_number;  // the number's own text when it is not an integer
};

// A first pass over a line that builds nothing: it checks the nesting depth
// and notes the text of a top-level "id" that is not an exact integer.
class LineScan final : public nlohmann::json_sax<json> {
 public:
  bool too_deep = false;
  std::optional<std::string> raw_id;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t& text) override {
    if (depth_ == 1 && at_id_) raw_id = text;
    return value();
  }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t& name) override {
    at_id_ = depth_ == 1 && name == "id";
    if (at_id_) raw_id.reset();  // a repeated key: the last one counts
    return true;
  }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value() {
    if (depth_ == 1) at_id_ = false;
    return true;
  }
  bool enter() {
    if (depth_ == 1) at_id_ = false;
    if (++depth_ > kMaxNesting) {
      too_deep = true;
      return false;
    }
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  bool at_id_ = false;
};

std::string dump_line(const ordered_json& message) {
  return message.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The message as one line, with the id written as the client wrote it.
std::string dump_line(ordered_json message, const RequestId& id) {
  if (id.raw_number.empty()) {
    message["id"] = id.value;
    return dump_line(message);
  }
  message["id"] = nullptr;
  std::string text = dump_line(message);
  // "jsonrpc" comes first and holds "2.0", so the first match is the id.
  constexpr std::string_view kMarker = "\"id\":null";
  size_t at = text.find(kMarker);
  if (at != std::string::npos) text.replace(at, kMarker.size(), "\"id\":" + id.raw_number);
  return text;
}

ordered_json response(const ordered_json& id, ordered_json result) {
  ordered_json m = ordered_json::object();
  m["jsonrpc"] = "2.0";
  m["id"] = id;
  m["result"] = std::move(result);
  return m;
}

ordered_json error_response(const ordered_json& id, const RpcError& error) {
  ordered_json e = ordered_json::object();
  e["code"] = error.code;
  e["message"] = error.message;
  if (error.data) e["data"] = *error.data;
  ordered_json m = ordered_json::object();
  m["jsonrpc"] = "2.0";
  m["id"] = id;
  m["error"] = std::move(e);
  return m;
}

void send(const std::shared_ptr<McpSession>& session, const ordered_json& message) {
  (void)session->write_line(dump_line(message));
}

void send(const std::shared_ptr<McpSession>& session, const ordered_json& message, const RequestId& id) {
  (void)session->write_line(dump_line(message, id));
}

// The reaction to a client notification: only `notifications/initialized` does
// anything. It greets the desktop application so that the client is known there
// before its first tool call; the answer, or its absence, is dropped. The
// greeting is bounded like a call (the same answer wait, and the server waits
// for it before it ends), and only one is under way at a time: a client
// repeating the notification cannot tie up the workers that calls need.
void handle_notification(const std::shared_ptr<McpSession>& session, const std::string& method) {
  if (method != "notifications/initialized") return;
  if (!session->greeting_started()) return;
  session->call_started();
  ask_app(Request::Hello, session->client.name(), session->answer_wait, [session](const std::string&) {
    session->greeting_finished();
    session->call_finished();
  });
}

// The call is answered from the bridge worker, or from the timer when the
// answer wait runs out first, straight onto standard output.
void run_tool_call(const std::shared_ptr<McpSession>& session, RequestId id, ToolCallJob job) {
  session->call_started();
  ask_app(job.request, std::move(job.program), session->answer_wait,
          [session, id = std::move(id), modern = job.modern](std::string text) {
            send(session, response(nullptr, tool_call_result(text, false, modern)), id);
            session->call_finished();
          });
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

void McpSession::call_started() {
  MutexLock hold(calls_mutex_);
  ++calls_;
}

void McpSession::call_finished() {
  MutexLock hold(calls_mutex_);
  --calls_;
  calls_cv_.notify_all();
}

bool McpSession::greeting_started() {
  MutexLock hold(calls_mutex_);
  if (greeting_) return false;
  greeting_ = true;
  return true;
}

void McpSession::greeting_finished() {
  MutexLock hold(calls_mutex_);
  greeting_ = false;
}

void McpSession::wait_for_calls() {
  MutexLock hold(calls_mutex_);
  while (calls_ != 0) hold.wait(calls_cv_);
}

LineKind mcp_handle_line(const std::shared_ptr<McpSession>& session, std::string_view line) {
  if (is_blank(line)) return LineKind::Ignored;
  // The scan refuses over-deep nesting before a value is built, so nothing
  // below ever walks a deep tree.
  LineScan scan;
  json message;
  if (json::sax_parse(line.begin(), line.end(), &scan)) {
    message = json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  } else {
    message = json(json::value_t::discarded);
  }
  if (message.is_discarded()) {
    send(session, error_response(nullptr, RpcError{kParseError, "Parse error", {}}));
    return LineKind::Rejected;
  }
  if (!message.is_object()) {
    // Batches are not part of the protocol's current revisions.
    send(session, error_response(nullptr, RpcError{kInvalidRequest, "Invalid Request", {}}));
    return LineKind::Rejected;
  }

  auto method_it = message.find("method");
  auto id_it = message.find("id");
  if (method_it == message.end() && id_it != message.end() &&
      (message.contains("result") || message.contains("error"))) {
    return LineKind::Ignored;  // a response to a request this server never sends
  }

  RequestId id;
  bool id_ok = id_it == message.end() || id_it->is_string() || id_it->is_number();
  if (id_ok && id_it != message.end()) {
    if (id_it->is_string())
      id.value = id_it->get<std::string>();
    else if (id_it->is_number_unsigned())
      id.value = id_it->get<std::uint64_t>();
    else if (id_it->is_number_integer())
      id.value = id_it->get<std::int64_t>();
    else if (scan.raw_id)
      id.raw_number = *scan.raw_id;
    else
      id.value = id_it->get<double>();
  }
  auto jsonrpc = message.find("jsonrpc");
  auto params = message.find("params");
  bool params_ok = params == message.end() || params->is_object() || params->is_null();
  if (!id_ok || method_it == message.end() || !method_it->is_string() || jsonrpc == message.end() ||
      *jsonrpc != "2.0" || !params_ok) {
    if (id_it == message.end() && id_ok && method_it != message.end()) return LineKind::Ignored;
    send(session, error_response(nullptr, RpcError{kInvalidRequest, "Invalid Request", {}}), id);
    return LineKind::Rejected;
  }

  const std::string& method = method_it->get_ref<const std::string&>();
  if (id_it == message.end()) {
    handle_notification(session, method);
    return LineKind::Message;
  }

  static const json kNoParams = nullptr;
  Dispatched answer = mcp_dispatch_request(session->client, method, params == message.end() ? kNoParams : *params);
  if (auto* result = std::get_if<ordered_json>(&answer)) {
    send(session, response(nullptr, std::move(*result)), id);
  } else if (auto* error = std::get_if<RpcError>(&answer)) {
    send(session, error_response(nullptr, *error), id);
  } else {
    run_tool_call(session, std::move(id), std::get<ToolCallJob>(std::move(answer)));
  }
  return LineKind::Message;
}

Status mcp_serve(int in_fd, int out_fd, std::chrono::milliseconds answer_wait) {
  struct Output {
    std::mutex mutex;
    int fd = -1;
    bool broken = false;  // GUARDED_BY(mutex)
    int error = 0;        // GUARDED_BY(mutex)
  };
  auto output = std::make_shared<Output>();
  output->fd = out_fd;

  auto session = std::make_shared<McpSession>();
  session->answer_wait = answer_wait;
  session->write_line = [output](const std::string& text) {
    std::string line = text + "\n";
    std::lock_guard<std::mutex> hold(output->mutex);
    if (output->broken) return false;
    size_t done = 0;
    while (done < line.size()) {
      ssize_t n = ::write(output->fd, line.data() + done, line.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        output->broken = true;
        output->error = errno;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  };

  bool set_up = false;
  auto write_failure = [&]() -> std::optional<Status> {
    std::lock_guard<std::mutex> hold(output->mutex);
    if (!output->broken) return std::nullopt;
    if (set_up) return Status::Ok();  // the client went away: an ordinary end
    return Status(system_failure("could not write to standard output", output->error));
  };
  auto handle = [&](std::string_view line) -> std::optional<Status> {
    LineKind kind = mcp_handle_line(session, line);
    if (auto s = write_failure()) return s;
    if (kind == LineKind::Message) set_up = true;
    return std::nullopt;
  };

  // The line read so far; once it passes the limit it is refused and what is
  // left of it is dropped as it comes, up to its line feed.
  std::string pending;
  bool dropping = false;
  auto refuse_long_line = [&]() -> std::optional<Status> {
    send(session, error_response(nullptr, RpcError{kInvalidRequest, kLineTooLong, {}}));
    return write_failure();
  };
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(in_fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (set_up) {
        session->wait_for_calls();
        return Status::Ok();
      }
      return system_failure("could not read standard input", errno);
    }
    if (n == 0) break;
    std::string_view chunk(buffer, static_cast<size_t>(n));
    while (!chunk.empty()) {
      const size_t lf = chunk.find('\n');
      const std::string_view part = chunk.substr(0, lf);
      if (!dropping) {
        if (part.size() > kMaxMcpLineBytes - pending.size()) {
          pending.clear();
          pending.shrink_to_fit();
          dropping = true;
          if (auto s = refuse_long_line()) return *s;
        } else {
          pending.append(part);
        }
      }
      if (lf == std::string_view::npos) break;
      if (!dropping) {
        if (auto s = handle(pending)) return *s;
      }
      pending.clear();
      dropping = false;
      chunk.remove_prefix(lf + 1);
    }
  }
  if (!pending.empty() && !dropping) {
    if (auto s = handle(pending)) return *s;
  }
  if (!set_up) return fail("standard input ended before the client's first message");
  session->wait_for_calls();
  return Status::Ok();
}

Status mcp_serve_stdio() {
  return mcp_serve(STDIN_FILENO, STDOUT_FILENO, answer_wait());
}

Status run_mcp_server() {
  return mcp_serve_stdio();
}

}  // namespace quill
