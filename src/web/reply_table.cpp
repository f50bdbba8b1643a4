// The table form a long list of records takes to the page; see reply_table.h. Its own file, since the page turns
// the rows back into records by the same rule (ui/src/platform/bridge.ts).
#include "web/reply_table.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace quill {
namespace {

// Reads compact JSON text a token at a time; every step answers false on text
// it does not expect, and nothing is read past the end.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool done() const { return at_ == text_.size(); }
  bool eat(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // The given text, as written.
  bool eat(std::string_view expected) {
    if (text_.compare(at_, expected.size(), expected) != 0) return false;
    at_ += expected.size();
    return true;
  }

  // One string, quotes included, as written.
  bool string(std::string_view& out) {
    const size_t start = at_;
    if (!eat('"')) return false;
    // A byte at a time: the texts are short, and a search for either of two
    // characters would call a search for each byte.
    for (;;) {
      if (at_ >= text_.size()) return false;
      const char c = text_[at_++];
      if (c == '"') break;
      if (c == '\\') ++at_;  // the escaped character
    }
    out = text_.substr(start, at_ - start);
    return true;
  }

  // One value of any kind, as written.
  bool value(std::string_view& out) {
    if (at_ >= text_.size()) return false;
    const size_t start = at_;
    const char first = text_[at_];
    if (first == '"') return string(out);
    if (first == '{' || first == '[') {
      size_t depth = 0;
      while (at_ < text_.size()) {
        const char c = text_[at_];
        if (c == '"') {
          std::string_view skipped;
          if (!string(skipped)) return false;
          continue;
        }
        ++at_;
        if (c == '{' || c == '[') {
          ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
          out = text_.substr(start, at_ - start);
          return true;
        }
      }
      return false;
    }
    while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']') ++at_;
    out = text_.substr(start, at_ - start);
    return at_ > start;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// A key the page can set on a plain object as it is: no escapes to compare
// apart, and not the one name that would set the object's prototype.
bool plain_key(std::string_view key) {
  return key.find('\\') == std::string_view::npos && key != "\"__proto__\"";
}

}  // namespace

std::optional<std::string> reply_table(std::string_view json) {
  Reader in(json);
  if (!in.eat('[')) return std::nullopt;
  std::vector<std::string_view> keys;
  std::vector<std::string_view> values;
  std::string out;
  // The table is shorter than the list; room for the whole list is asked for,
  // of which only what is written is ever touched.
  out.reserve(json.size());
  size_t rows = 0;
  do {
    if (!in.eat('{')) return std::nullopt;
    values.clear();
    size_t field = 0;
    if (!in.eat('}')) {
      do {
        // After the first record, each key is only compared with the one
        // expected there: the keys are most of the text.
        if (rows == 0) {
          std::string_view key;
          if (!in.string(key) || !plain_key(key)) return std::nullopt;
          keys.push_back(key);
        } else if (field >= keys.size() || !in.eat(keys[field])) {
          return std::nullopt;
        }
        std::string_view value;
        if (!in.eat(':') || !in.value(value)) return std::nullopt;
        values.push_back(value);
        ++field;
      } while (in.eat(','));
      if (!in.eat('}')) return std::nullopt;
    }
    if (field != keys.size()) return std::nullopt;
    if (rows == 0) {
      out += "{\"keys\":[";
      for (size_t k = 0; k < keys.size(); ++k) {
        if (k > 0) out += ',';
        out += keys[k];
      }
      out += "],\"rows\":[";
    } else {
      out += ',';
    }
    out += '[';
    for (size_t v = 0; v < values.size(); ++v) {
      if (v > 0) out += ',';
      out += values[v];
    }
    out += ']';
    ++rows;
  } while (in.eat(','));
  if (!in.eat(']') || !in.done()) return std::nullopt;
  out += "]}";
  return out;
}

}  // namespace quill
