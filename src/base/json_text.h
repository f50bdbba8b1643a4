// Writing a JSON reply straight into its text, for answers too large to build
// as a tree of values first (a list of 100,000 rows would hold every field as
// its own node, several times the size of the text it becomes).
//
// The bytes are exactly those nlohmann's dump() writes for the same values: no
// spaces, text other than ASCII kept as UTF-8, quote, backslash and control
// characters escaped (\b \t \n \f \r, else \u00xx). A text that is not valid
// UTF-8 cannot be written; the answer then becomes the sentence the dispatcher
// gives for a tree that cannot be written, so the page cannot tell the two
// roads apart.
//
// Thread safety: a JsonWriter is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quill {

// The dispatcher's sentence for an answer holding text that is not valid UTF-8
// (in practice a file name).
inline constexpr const char* kInvalidUtf8Reply = "path contains invalid UTF-8 characters";

// A finished JSON text, ready to be sent as it is.
struct JsonText {
  std::string text;
};

class JsonWriter {
 public:
  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // The key of the next value inside an object.
  void key(std::string_view name);

  void string(std::string_view text);
  void number(int64_t value);
  void boolean(bool value);
  void null();
  // The text, or null when there is none.
  void optional_string(const std::optional<std::string>& text) {
    if (text) {
      string(*text);
    } else {
      null();
    }
  }

  // Room for `bytes` of text, for a writer that knows roughly how much it
  // will write: a long text then never doubles and copies itself as it grows.
  void reserve(size_t bytes) { out_.reserve(bytes); }

  // Answers the text; fails with kInvalidUtf8Reply when any text written was
  // not valid UTF-8.
  Result<JsonText> finish() &&;

 private:
  void open(char bracket);
  void close(char bracket);
  void separate();

  std::string out_;
  bool comma_ = false;  // a value was written at this level: the next one needs a comma
  bool invalid_utf8_ = false;
};

}  // namespace quill
