// The strict JSON reader of the backup's own records (the header and the
// manifest): a SAX reader that builds the value while refusing a listed key
// given twice and nesting deeper than kMaxJsonDepth, and the readers of the
// numbers and optional values those records hold. A backup is read by a
// program that trusts nothing in it, so what a lenient parser would let by
// (a key twice, one value hiding another) is a damaged backup.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quill::strict_json {

using Json = nlohmann::ordered_json;

// What a value is, which decides how strictly its object keys are read.
enum class Role {
  HeaderRoot,    // the Header object
  ManifestRoot,  // the Manifest object
  Entries,       // the manifest's `entries` array
  Entry,         // one Entry object
  Strict,        // inside a listed key's value: no key twice
  Lenient,       // inside a key that is not listed: skipped whatever it holds
};

// Parses `bytes` strictly as a value of `role`; nothing on any fault (also
// trailing non-whitespace).
std::optional<Json> parse_strict(std::string_view bytes, Role role);

// A whole number from 0 to `max`; nothing for anything else.
std::optional<uint64_t> read_unsigned(const Json& v, uint64_t max);
// A whole number that fits an int32_t; nothing for anything else.
std::optional<int32_t> read_i32(const Json& v);

// A key that may be absent or null: true when it reads (or is absent), with
// `out` set when a value is there.
bool read_optional_text(const Json& object, const char* key, std::optional<std::string>& out);
bool read_optional_unsigned(const Json& object, const char* key, uint64_t max, std::optional<uint64_t>& out);

}  // namespace quill::strict_json
