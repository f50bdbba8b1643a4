// Where each header, key and value of a TOML text stands; see toml_layout.h. Apart from the editor, which only
// splices the byte ranges this scan finds.
#include "connect/toml_layout.h"

#include <cstdint>

namespace quill {
namespace {

// Splits a code point into UTF-8 by its size: one byte below 0x80, then two, three or four. The
// lead byte takes the top bits and each following byte six more. U+00E9 gives 0xC0 | 3 = 0xC3,
// then 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Answers -1 for a character that is no hex digit, which basic_key turns into a failed scan.
int hex_value(char h) {
  if (h >= '0' && h <= '9') return h - '0';
  if (h >= 'a' && h <= 'f') return h - 'a' + 10;
  if (h >= 'A' && h <= 'F') return h - 'A' + 10;
  return -1;
}

// One forward pass over the text with a single cursor, at_. Each reading method starts at the
// cursor and leaves it just past what it read; on false the cursor stays where reading broke off,
// so a failure ends the whole scan and nothing is tried a second way.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  bool run() {
    std::vector<std::string> table;  // the path of the current header
    size_t header = kNoIndex;
    // Stepping over the mark before the first line_start is taken keeps it outside every recorded
    // range, so cutting the first line leaves it in the file.
    if (starts("\xEF\xBB\xBF")) at_ = 3;  // a byte-order mark
    while (!eof()) {
      // Taken before the indentation is skipped, so that the line range covers the whole line,
      // while key_begin points at the key itself.
      const size_t line_start = at_;
      skip_spaces();
      if (eof()) break;
      const char c = s_[at_];
      if (c == '#' || c == '\n' || c == '\r') {
        if (!end_of_line()) return false;
        continue;
      }
      if (c == '[') {
        TomlHeader h;
        h.begin = line_start;
        h.array = at_ + 1 < s_.size() && s_[at_ + 1] == '[';
        at_ += h.array ? 2 : 1;
        if (!key(h.path)) return false;
        skip_spaces();
        if (!take(']') || (h.array && !take(']'))) return false;
        if (!end_of_line()) return false;
        h.end = at_;
        // Copied before h is moved into the layout; later pairs take this path as their prefix
        // until the next header.
        table = h.path;
        layout_.headers.push_back(std::move(h));
        header = layout_.headers.size() - 1;
        continue;
      }
      size_t index = pair(table, kNoIndex);
      if (index == kNoIndex) return false;
      if (!end_of_line()) return false;
      // Only pairs on lines of their own get these three fields. Members of inline tables keep the
      // defaults, and are told apart by their container.
      layout_.pairs[index].line_begin = line_start;
      layout_.pairs[index].line_end = at_;
      layout_.pairs[index].header = header;
    }
    return true;
  }

  TomlLayout take_layout() { return std::move(layout_); }

 private:
  bool eof() const { return at_ >= s_.size(); }
  bool take(char c) {
    if (eof() || s_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool starts(std::string_view what) const { return s_.substr(at_, what.size()) == what; }
  void skip_spaces() {
    while (!eof() && (s_[at_] == ' ' || s_[at_] == '\t')) ++at_;
  }
  void skip_comment() {
    if (!eof() && s_[at_] == '#') {
      while (!eof() && s_[at_] != '\n') ++at_;
    }
  }
  // Spaces, a comment, then the line's end (or the text's).
  bool end_of_line() {
    skip_spaces();
    skip_comment();
    if (eof()) return true;
    // A carriage return counts only as part of CR LF. Anything else left on the line, such as the
    // b in `[a] b`, makes take fail.
    if (s_[at_] == '\r') ++at_;
    return take('\n');
  }
  // Spaces, line feeds and comments between the values of an array.
  void skip_blank() {
    for (;;) {
      skip_spaces();
      skip_comment();
      if (!eof() && (s_[at_] == '\r' || s_[at_] == '\n')) {
        ++at_;
        continue;
      }
      return;
    }
  }

  // A dotted key, its parts unquoted.
  bool key(std::vector<std::string>& path) {
    // Appends to whatever path already holds, so a pair's key lands after its prefix. Spaces
    // around the dots are dropped and quoted parts stay whole: `a . "b.c"` adds the two parts a
    // and b.c.
    for (;;) {
      skip_spaces();
      if (eof()) return false;
      std::string part;
      if (s_[at_] == '"') {
        ++at_;
        if (!basic_key(part)) return false;
      } else if (s_[at_] == '\'') {
        size_t close = s_.find('\'', at_ + 1);
        if (close == std::string_view::npos) return false;
        part = std::string(s_.substr(at_ + 1, close - at_ - 1));
        at_ = close + 1;
      } else {
        size_t start = at_;
        while (!eof() && bare_key_char(s_[at_])) ++at_;
        // A bare part needs at least one character, so `a..b` fails here.
        if (at_ == start) return false;
        part = std::string(s_.substr(start, at_ - start));
      }
      path.push_back(std::move(part));
      skip_spaces();
      if (!take('.')) return true;
    }
  }

  bool basic_key(std::string& out) {
    for (;;) {
      if (eof()) return false;
      char d = s_[at_++];
      if (d == '"') return true;
      if (d == '\n') return false;
      if (d != '\\') {
        out += d;
        continue;
      }
      if (eof()) return false;
      char e = s_[at_++];
      switch (e) {
        case 'b':
          out += '\b';
          break;
        case 't':
          out += '\t';
          break;
        case 'n':
          out += '\n';
          break;
        case 'f':
          out += '\f';
          break;
        case 'r':
          out += '\r';
          break;
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case 'u':
        case 'U': {
          size_t n = e == 'u' ? 4 : 8;
          if (at_ + n > s_.size()) return false;
          uint32_t cp = 0;
          for (size_t i = 0; i < n; ++i) {
            int v = hex_value(s_[at_ + i]);
            if (v < 0) return false;
            cp = (cp << 4) | static_cast<uint32_t>(v);
          }
          at_ += n;
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }

  // `key = value` under `prefix`, recorded when `record`; answers its index
  // (or 0 when not recorded), kNoIndex on failure.
  size_t pair(const std::vector<std::string>& prefix, size_t container, bool record = true) {
    TomlPair p;
    p.key_begin = at_;
    p.path = prefix;
    p.prefix = prefix.size();
    p.container = container;
    if (!key(p.path)) return kNoIndex;
    skip_spaces();
    if (!take('=')) return kNoIndex;
    skip_spaces();
    p.value_begin = at_;
    size_t index = 0;
    if (record) {
      // Pushed before the value is read, so that a pair stands ahead of its members and they can
      // name it as their container.
      layout_.pairs.push_back(std::move(p));
      index = layout_.pairs.size() - 1;
    }
    // Reading the value may push members and reallocate pairs. That is why the pair is reached by
    // index from here on, and why value takes the path as a copy rather than a reference into the
    // vector.
    if (!value(record ? index : kNoIndex, record ? layout_.pairs[index].path : p.path)) return kNoIndex;
    if (record) layout_.pairs[index].value_end = at_;
    return index;
  }

  // One value; an inline table's members are recorded under `owner` unless it
  // is kNoIndex (a value inside an array, or inside such a table).
  bool value(size_t owner, std::vector<std::string> path) {
    if (eof()) return false;
    // The triple quotes must be tried first, or `"""` would read as an empty string followed by a
    // stray quote.
    if (starts("\"\"\"")) return multi_line_string('"');
    if (starts("'''")) return multi_line_string('\'');
    const char c = s_[at_];
    if (c == '"') {
      ++at_;
      for (;;) {
        if (eof() || s_[at_] == '\n') return false;
        char d = s_[at_++];
        if (d == '\\') {
          // Steps over the escaped character, so `\"` does not end the string. The position may
          // then pass the text's end, which eof also reports as the end.
          ++at_;
        } else if (d == '"') {
          return true;
        }
      }
    }
    if (c == '\'') {
      size_t close = s_.find('\'', at_ + 1);
      if (close == std::string_view::npos) return false;
      at_ = close + 1;
      return true;
    }
    if (c == '[') {
      ++at_;
      for (;;) {
        skip_blank();
        // Met before any value, this closes an empty array or one with a trailing comma, as in
        // `[1, 2,]`.
        if (take(']')) return true;
        if (!value(kNoIndex, {})) return false;
        skip_blank();
        if (take(']')) return true;
        if (!take(',')) return false;
      }
    }
    if (c == '{') return inline_table(owner, std::move(path));
    // A number, a boolean or a date: up to what may follow a value.
    const size_t start = at_;
    // Spaces do not end the value, because a date and its time may be parted by one; the trailing
    // ones are trimmed afterwards. In `port = 80  # x` the scan stops at the # and the range
    // shrinks back to `80`.
    while (!eof()) {
      char d = s_[at_];
      if (d == ',' || d == ']' || d == '}' || d == '#' || d == '\n' || d == '\r') break;
      ++at_;
    }
    while (at_ > start && (s_[at_ - 1] == ' ' || s_[at_ - 1] == '\t')) --at_;
    return at_ > start;
  }

  bool multi_line_string(char quote) {
    at_ += 3;
    for (;;) {
      if (eof()) return false;
      char d = s_[at_];
      // Only basic strings have escapes; in a literal one a backslash is plain text and must not
      // hide the closing quotes.
      if (quote == '"' && d == '\\') {
        at_ += 2;
        continue;
      }
      if (d == quote && at_ + 2 < s_.size() && s_[at_ + 1] == quote && s_[at_ + 2] == quote) {
        // Up to two more quotes just before the closing three belong to the text.
        size_t run = 3;
        while (run < 5 && at_ + run < s_.size() && s_[at_ + run] == quote) ++run;
        at_ += run;
        return true;
      }
      ++at_;
    }
  }

  // Reads the members through pair, which comes back here for nested tables, so members at every
  // depth are listed while owner is a real index. For `x = { y = 2 }` at the start of a text, open
  // is 4, close is 12 and the value_end of x is 13.
  bool inline_table(size_t owner, std::vector<std::string> path) {
    const bool record = owner != kNoIndex;
    if (record) {
      layout_.pairs[owner].inline_table = true;
      layout_.pairs[owner].open = at_;
    }
    ++at_;
    skip_spaces();
    if (!take('}')) {
      for (;;) {
        skip_spaces();
        // After a comma another key must follow, so a trailing comma fails. So does a line break
        // between members, since only spaces and tabs are skipped here.
        size_t member = pair(path, owner, record);
        if (member == kNoIndex) return false;
        if (record) layout_.pairs[owner].members.push_back(member);
        skip_spaces();
        if (take('}')) break;
        if (!take(',')) return false;
      }
    }
    // The cursor is already past the brace, so close is the brace's own position.
    if (record) layout_.pairs[owner].close = at_ - 1;
    return true;
  }

  std::string_view s_;
  size_t at_ = 0;
  TomlLayout layout_;
};

}  // namespace

Result<TomlLayout> scan_toml_layout(std::string_view text) {
  Scanner scanner(text);
  if (!scanner.run()) return fail("the layout of this TOML text could not be followed");
  return scanner.take_layout();
}

std::string toml_key(std::string_view key) {
  // An empty key starts as not bare and comes out as `""`. A key such as a.b must be quoted too,
  // since its dot would otherwise split it into two parts.
  bool bare = !key.empty();
  for (char c : key) bare = bare && bare_key_char(c);
  return bare ? std::string(key) : toml_quote(key);
}

std::string toml_quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Unsigned, so that the bytes of UTF-8 sequences, 0x80 and up, do not compare as below 0x20;
    // they are copied unchanged.
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          static const char* kHex = "0123456789ABCDEF";
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace quill
