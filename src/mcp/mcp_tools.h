// The six tools of the --mcp mode. None takes an argument and none reads data:
// each asks the running desktop application one question over the bridge and
// hands back its answer text, unchanged. This side only decides which question
// a tool asks, which program name and time go with it, how long to wait, and
// the two sentences for an application that is not there or too slow.
//
// Thread safety: the tool list is built once and read-only afterwards;
// ask_app may run on any number of threads at once.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sharing/bridge_messages.h"

namespace quill {

inline constexpr const char* kNotOpenText =
    "Quillomere is not open, so nothing can be read. It answers only while its window is running. "
    "Ask the user to start Quillomere, then try again.";
inline constexpr const char* kNotInTimeText =
    "Quillomere did not answer in time. Nothing was shared. Try again, or ask for a narrower range of dates.";

// The prefix of a tool's argument-decoding failure; such a failure reaches the
// client as a result flagged as an error rather than as a protocol error.
inline constexpr const char* kDeserializePrefix = "failed to deserialize parameters: ";

struct McpTool {
  std::string name;
  std::string description;
  Request request;
};

// The six tools in the order they are registered (tools/list sorts them).
const std::vector<McpTool>& mcp_tool_list();
// The one input schema every tool shares: {"type":"object","$schema":<2020-12>}.
const nlohmann::ordered_json& tool_input_schema();
// {"name", "description", "inputSchema"} in that order.
nlohmann::ordered_json tool_record(const McpTool& tool);
// The tool called exactly `name` (case-sensitive), or null.
const McpTool* find_tool(std::string_view name);

// Reads a call's `arguments` as the empty parameter record: a missing or null
// value and any object pass (every key is ignored). Answers the decoder's
// message otherwise.
std::optional<std::string> decode_nothing(const nlohmann::json* arguments);

// How long a tool waits for the application: 45 seconds. The test suite may
// shorten it (never lengthen it) with QUILLOMERE_TEST_ANSWER_WAIT_MS.
std::chrono::milliseconds answer_wait();

// The program name carried by the request's `_meta` entry
// "io.modelcontextprotocol/clientInfo" when it reads as an implementation
// record (`name` and `version` strings; optional fields well-typed).
std::optional<std::string> client_name_from_meta(const nlohmann::json* meta);

// Asks the application `request` for `program`: sends the Ask on a worker of
// the blocking pool and arms a deadline `wait` away. `answer` is called exactly
// once, by whichever ends first, with the reply's text, the not-open text when
// there was no answer, or the not-in-time text when the wait ran out or the
// worker failed. It runs on the worker, on the timer's thread, or (when no
// worker or timer could be had: the not-in-time text) before ask_app returns.
// The worker's socket exchange ends at the same deadline, so it does not
// outlive the wait; an answer it still gets after the deadline is dropped.
void ask_app(Request request, std::optional<std::string> program, std::chrono::milliseconds wait,
             std::function<void(std::string)> answer);

}  // namespace quill
