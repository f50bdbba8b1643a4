// The lines that travel on the local socket between the --mcp process and the
// running desktop application. One connection carries one exchange: the client
// writes one Ask line, the server answers one Reply line, and both close.
//
// A line is one compact JSON value in UTF-8 followed by a line feed. Readers
// trim Unicode white space from both ends and accept exactly one JSON value;
// they never say why a line was rejected (the server answers every rejected
// line with the same sentence, and the client treats it as no answer).
//
// Thread safety: pure functions on values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace quill {

// The question of one bridge request, in the order the protocol lists them.
enum class Request {
  Hello,
  WhatCanYouSee,
  MonthlySummaries,
  TransactionsWithoutDescriptions,
  TransactionsWithAliases,
  TransactionsWithRealNames,
  SpendingByCategory,
};

// "hello", "what_can_you_see", … — the value of the "ask" key.
std::string_view request_text(Request request);
std::optional<Request> request_from_text(std::string_view text);

struct Ask {
  std::optional<std::string> program;  // the AI program's own name, or none
  Request request = Request::Hello;
  std::optional<uint64_t> sent_at;  // Unix milliseconds; writers always set it
};

struct Reply {
  std::string text;
};

// {"program":…,"request":{"ask":…},"sent_at":…} compact, keys in that order,
// without the line feed. A missing sent_at is written as null.
std::string write_ask(const Ask& ask);
// {"text":…} compact, without the line feed; non-ASCII stays UTF-8.
std::string write_reply(const Reply& reply);

// Reads one request line; nothing when it is not a well-formed Ask. Accepts the
// keys in any order, skips unknown keys, rejects a known key given twice, and
// also reads the three values as an array in field order.
std::optional<Ask> read_ask(std::string_view line);
// Reads one reply line; nothing when it is not a Reply (an object whose "text"
// is a string, or a one-element array holding the string).
std::optional<Reply> read_reply(std::string_view line);

// `text` without Unicode white space at either end. Bytes that are not UTF-8
// are left in place (the readers reject them anyway).
std::string_view trim_unicode_space(std::string_view text);

}  // namespace quill
