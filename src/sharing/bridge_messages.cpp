// The lines between the --mcp process and the running application; see bridge_messages.h. Shared by both sides,
// so neither writes a line the other cannot read.
#include "sharing/bridge_messages.h"

#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

namespace quill {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Turns requests and replies into single JSON lines and back, with this table as the one source of
// the request names in both directions. The writers build an ordered object and dump it compactly.
// The readers trim and check the bytes, parse with a callback that spots repeated keys, then check
// the shape of the parsed value. A reader returns a complete value or nothing, and no state
// outlives a call.
constexpr std::array<std::pair<Request, std::string_view>, 7> kRequestTexts{{
    {Request::Hello, "hello"},
    {Request::WhatCanYouSee, "what_can_you_see"},
    {Request::MonthlySummaries, "monthly_summaries"},
    {Request::TransactionsWithoutDescriptions, "transactions_without_descriptions"},
    {Request::TransactionsWithAliases, "transactions_with_aliases"},
    {Request::TransactionsWithRealNames, "transactions_with_real_names"},
    {Request::SpendingByCategory, "spending_by_category"},
}};

// Tracks the objects being parsed, so that a known key given twice can be
// noticed (the parser itself lets the last one win).
struct Frame {
  // False for an array frame, which is tracked too so that the stack size equals the nesting
  // depth.
  bool is_object = false;
  bool is_request = false;
  // Holds known keys only, so a repeated unknown key goes unnoticed and is skipped.
  std::set<std::string> keys;
  std::string last_key;
};

}  // namespace

std::string_view request_text(Request request) {
  for (const auto& [r, text] : kRequestTexts) {
    if (r == request) return text;
  }
  // Every enumerator has a row, so this serves only a value outside the enum.
  return "hello";
}

std::optional<Request> request_from_text(std::string_view text) {
  for (const auto& [r, t] : kRequestTexts) {
    if (t == text) return r;
  }
  // The match is exact and case-sensitive: "Hello" finds nothing.
  return std::nullopt;
}

std::string write_ask(const Ask& ask) {
  ordered_json j = ordered_json::object();
  j["program"] = ask.program ? ordered_json(*ask.program) : ordered_json(nullptr);
  j["request"] = ordered_json{{"ask", std::string(request_text(ask.request))}};
  j["sent_at"] = ask.sent_at ? ordered_json(*ask.sent_at) : ordered_json(nullptr);
  // Line feeds inside strings are escaped, so the result stays one line. Invalid UTF-8 is
  // replaced; the default handler would throw.
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string write_reply(const Reply& reply) {
  ordered_json j{{"text", reply.text}};
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::optional<Ask> read_ask(std::string_view line) {
  std::string_view trimmed = trim_unicode_space(line);
  if (!is_valid_utf8(trimmed)) return std::nullopt;

  std::vector<Frame> frames;
  bool duplicate = false;
  auto watch = [&](int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start: {
        Frame f;
        f.is_object = event == json::parse_event_t::object_start;
        // Runs before the push, so a size of 1 means this container sits directly inside the root.
        // For {"request":{"ask":"hello"}} the root's last key is then "request". An array root has
        // no keys, so any object directly in it counts.
        if (frames.size() == 1) {
          const Frame& root = frames.front();
          f.is_request = f.is_object && (!root.is_object || root.last_key == "request");
        }
        frames.push_back(std::move(f));
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case json::parse_event_t::key: {
        if (frames.empty() || !parsed.is_string()) break;
        Frame& top = frames.back();
        const std::string& key = parsed.get_ref<const std::string&>();
        bool known = (frames.size() == 1 && (key == "program" || key == "request" || key == "sent_at")) ||
                     (top.is_request && key == "ask");
        // With {"program":"a","program":"b"} the second insert fails and sets the flag. The same
        // pair nested under an unknown key passes.
        if (known && !top.keys.insert(key).second) duplicate = true;
        top.last_key = key;
        break;
      }
      case json::parse_event_t::value:
        break;
    }
    // Returning false would drop the value from the parsed result.
    return true;
  };
  json value = json::parse(trimmed.begin(), trimmed.end(), watch, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error or an empty line shows up as a discarded value.
  if (value.is_discarded() || duplicate) return std::nullopt;

  // These point into `value`, so the strings are copied out before it goes away.
  const json* program = nullptr;
  const json* request = nullptr;
  const json* sent_at = nullptr;
  if (value.is_object()) {
    if (auto it = value.find("program"); it != value.end()) program = &*it;
    if (auto it = value.find("request"); it != value.end()) request = &*it;
    if (auto it = value.find("sent_at"); it != value.end()) sent_at = &*it;
  } else if (value.is_array() && value.size() >= 2 && value.size() <= 3) {
    program = &value[0];
    request = &value[1];
    if (value.size() == 3) sent_at = &value[2];
  } else {
    return std::nullopt;
  }

  Ask ask;
  if (request == nullptr || !request->is_object()) return std::nullopt;
  auto kind = request->find("ask");
  if (kind == request->end() || !kind->is_string()) return std::nullopt;
  auto r = request_from_text(kind->get_ref<const std::string&>());
  if (!r) return std::nullopt;
  ask.request = *r;

  // Missing and null both mean no program; any other non-string refuses the whole line.
  if (program != nullptr && !program->is_null()) {
    if (!program->is_string()) return std::nullopt;
    ask.program = program->get<std::string>();
  }
  if (sent_at != nullptr && !sent_at->is_null()) {
    if (!sent_at->is_number_unsigned()) {
      // A non-negative integer small enough is parsed as unsigned; anything
      // else (negative, fractional, out of range, not a number) is refused.
      return std::nullopt;
    }
    ask.sent_at = sent_at->get<uint64_t>();
  }
  return ask;
}

std::optional<Reply> read_reply(std::string_view line) {
  std::string_view trimmed = trim_unicode_space(line);
  if (trimmed.empty() || !is_valid_utf8(trimmed)) return std::nullopt;
  int text_keys = 0;
  auto watch = [&](int depth, json::parse_event_t event, json& parsed) {
    // Depth 1 is the root object's own keys, so {"x":{"text":1},"text":"hi"} counts one and is
    // accepted.
    if (event == json::parse_event_t::key && depth == 1 && parsed.is_string() &&
        parsed.get_ref<const std::string&>() == "text")
      ++text_keys;
    return true;
  };
  json value = json::parse(trimmed.begin(), trimmed.end(), watch, /*allow_exceptions=*/false);
  if (value.is_discarded() || text_keys > 1) return std::nullopt;
  const json* text = nullptr;
  if (value.is_object()) {
    if (auto it = value.find("text"); it != value.end()) text = &*it;
  } else if (value.is_array() && value.size() == 1) {
    text = &value[0];
  }
  if (text == nullptr || !text->is_string()) return std::nullopt;
  return Reply{text->get<std::string>()};
}

std::string_view trim_unicode_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp = 0;
    // A length of 0 ends the trimming and leaves the remaining bytes in place.
    size_t len = decode_utf8(text, begin, cp);
    if (len == 0 || !is_unicode_white_space(cp)) break;
    begin += len;
  }
  size_t end = text.size();
  // Stops at `begin`, so all-white input gives an empty view. For " {} \n", `begin` is 1 and `end`
  // goes from 5 to 3, leaving "{}".
  while (end > begin) {
    char32_t cp = 0;
    const size_t len = decode_utf8_before(text, begin, end, cp);
    if (len == 0 || !is_unicode_white_space(cp)) break;
    end -= len;
  }
  // A view into the caller's bytes, valid only as long as they are.
  return text.substr(begin, end - begin);
}

}  // namespace quill
