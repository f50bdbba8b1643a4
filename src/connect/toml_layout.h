// Where each part of a TOML text stands, so that an edit can be spliced into
// the original bytes: every table header line, and every key-value pair with
// the byte ranges of its key and value, both the pairs written on lines of
// their own and the members of inline tables at any depth. Values inside
// arrays are stepped over and not listed.
//
// Paths are full paths from the root: a pair `b.c = 1` under `[a]` has the
// path a.b.c, a member `y = 2` of `x = { y = 2 }` the path x.y. A header that
// opens an array of tables (`[[a]]`) gives its pairs the path a.…, without the
// element's index; callers that edit tables check the kinds with the parsed
// document.
//
// The scanner expects text that toml++ has already accepted; it only finds
// positions, and fails (rather than guesses) on anything it does not expect.
//
// Thread safety: pure functions over values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quill {

struct TomlHeader {
  size_t begin = 0;  // first byte of the header's line
  size_t end = 0;    // just past its line feed (or the text's end)
  std::vector<std::string> path;
  bool array = false;  // [[…]]
};

inline constexpr size_t kNoIndex = static_cast<size_t>(-1);

struct TomlPair {
  std::vector<std::string> path;  // the full path of the key
  size_t prefix = 0;              // how many parts of `path` come from the header or the inline table
  size_t key_begin = 0;
  size_t value_begin = 0;
  size_t value_end = 0;
  // Pairs on lines of their own: the whole lines they stand on, comment and
  // line feed included, and the header of their block (kNoIndex before any).
  size_t line_begin = 0;
  size_t line_end = 0;
  size_t header = kNoIndex;
  // Members of an inline table: the index of the pair whose value it is.
  size_t container = kNoIndex;
  // Pairs whose value is an inline table: its braces and its members in order.
  bool inline_table = false;
  size_t open = 0;
  size_t close = 0;
  std::vector<size_t> members;
};

struct TomlLayout {
  std::vector<TomlHeader> headers;  // in the order of the text
  std::vector<TomlPair> pairs;      // each pair before its members
};

// The layout of `text`, which must be valid TOML; fails on anything else.
Result<TomlLayout> scan_toml_layout(std::string_view text);

// `key` as TOML writes it: bare when it may be, else a basic string.
std::string toml_key(std::string_view key);

// A TOML basic string holding `text`.
std::string toml_quote(std::string_view text);

}  // namespace quill
