/*
 * Edits one entry of a TOML document as text, so the bytes outside the touched lines or values
 * stay as they were. A document is parsed into a tree that keeps source positions; these are
 * turned into byte offsets, the edits are collected as splices against the unedited text, and the
 * splices are applied together. The same change is also made on a copy of the tree. The edited
 * text is then parsed again and must equal that copy, or the edit is refused. This final
 * comparison lets the layout code in between work from lines and positions without handling every
 * way TOML can be written.
 */
#include "mcp/toml_edit.h"

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

namespace quill {
namespace {

// One header line ("[a.b]" or "[[a.b]]") found in the text.
struct Header {
  size_t begin = 0;  // first byte of the line
  size_t end = 0;    // just past the line's line feed (or the text's end)
  std::vector<std::string> path;
  bool array = false;
};

// One replacement of `length` bytes at `at`. Zero length inserts, an empty `insert` deletes.
// Offsets refer to the unedited text, whatever other splices are applied with it.
struct Splice {
  size_t at = 0;
  size_t length = 0;
  std::string insert;
};

// The result is just past the line feed, so it is also the start of the next line; loops step
// through the text with it.
size_t line_end(const std::string& text, size_t at) {
  size_t lf = text.find('\n', at);
  return lf == std::string::npos ? text.size() : lf + 1;
}

size_t line_begin(const std::string& text, size_t at) {
  if (at == 0) return 0;
  // The search starts one byte before `at`, so an offset that is itself on a line feed yields the
  // line that this feed ends, not the next one. In "ab\ncd", offset 2 gives 0 and offset 4 gives
  // 3.
  size_t lf = text.rfind('\n', at - 1);
  return lf == std::string::npos ? 0 : lf + 1;
}

bool blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool comment_line(std::string_view line) {
  size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == '#';
}

// Writes one code point as one to four bytes. For U+00E9 the two-byte branch gives 0xC0 | 3 = 0xC3
// and 0x80 | 0x29 = 0xA9.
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

// Reads the dotted key of a header line starting at `at` (just past the
// brackets); answers false when the text is not a key.
bool read_key_path(std::string_view s, size_t& at, std::vector<std::string>& path) {
  // TOML allows spaces and tabs around the dots and inside the brackets: `[ a . "b" ]` names the
  // same table as `[a.b]`.
  auto skip_ws = [&] {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
  };
  for (;;) {
    skip_ws();
    if (at >= s.size()) return false;
    std::string key;
    char c = s[at];
    if (c == '"') {
      ++at;
      for (;;) {
        if (at >= s.size()) return false;
        char d = s[at++];
        if (d == '"') break;
        if (d != '\\') {
          key += d;
          continue;
        }
        if (at >= s.size()) return false;
        char e = s[at++];
        switch (e) {
          case 'b':
            key += '\b';
            break;
          case 't':
            key += '\t';
            break;
          case 'n':
            key += '\n';
            break;
          case 'f':
            key += '\f';
            break;
          case 'r':
            key += '\r';
            break;
          case '"':
            key += '"';
            break;
          case '\\':
            key += '\\';
            break;
          case 'u':
          case 'U': {
            size_t n = e == 'u' ? 4 : 8;
            if (at + n > s.size()) return false;
            uint32_t cp = 0;
            for (size_t i = 0; i < n; ++i) {
              char h = s[at + i];
              cp <<= 4;
              if (h >= '0' && h <= '9')
                cp |= static_cast<uint32_t>(h - '0');
              else if (h >= 'a' && h <= 'f')
                cp |= static_cast<uint32_t>(h - 'a' + 10);
              else if (h >= 'A' && h <= 'F')
                cp |= static_cast<uint32_t>(h - 'A' + 10);
              else
                return false;
            }
            at += n;
            append_utf8(key, cp);
            break;
          }
          default:
            return false;
        }
      }
    } else if (c == '\'') {
      // A single-quoted key has no escapes, so its text runs unchanged up to the next quote.
      size_t close = s.find('\'', at + 1);
      if (close == std::string_view::npos) return false;
      key = std::string(s.substr(at + 1, close - at - 1));
      at = close + 1;
    } else {
      size_t start = at;
      while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '_' || s[at] == '-')) ++at;
      if (at == start) return false;
      key = std::string(s.substr(start, at - start));
    }
    path.push_back(std::move(key));
    skip_ws();
    if (at < s.size() && s[at] == '.') {
      ++at;
      continue;
    }
    // What follows the key is not looked at; `at` is left on it. That is enough for headers, whose
    // text the parser has already accepted.
    return true;
  }
}

// Line numbers (1-based) that lie inside a multi-line value, where a "[" at
// the start of a line is text, not a header.
std::set<size_t> lines_inside_values(const toml::table& root) {
  std::set<size_t> inside;
  auto protect = [&](const toml::node& n) {
    const auto& src = n.source();
    for (size_t l = src.begin.line + 1; l <= src.end.line; ++l) inside.insert(l);
  };
  std::function<void(const toml::table&)> walk = [&](const toml::table& t) {
    for (auto&& [k, v] : t) {
      if (const toml::table* sub = v.as_table()) {
        if (sub->is_inline())
          protect(v);
        else
          walk(*sub);
      } else if (const toml::array* arr = v.as_array()) {
        // An array written with `[[...]]` headers is walked into, since those header lines must
        // still be found. Any other array, an empty one included, is a plain value and is
        // protected whole.
        bool of_tables = !arr->empty() && std::all_of(arr->begin(), arr->end(), [](const toml::node& e) {
          return e.is_table() && !e.as_table()->is_inline();
        });
        if (of_tables) {
          for (const toml::node& e : *arr) walk(*e.as_table());
        } else {
          protect(v);
        }
      } else {
        protect(v);
      }
    }
  };
  walk(root);
  return inside;
}

std::vector<Header> find_headers(const TomlDocument& doc) {
  const std::string& text = doc.text();
  std::set<size_t> inside = lines_inside_values(doc.root());
  std::vector<Header> headers;
  size_t line_no = 0;
  for (size_t at = 0; at < text.size(); at = line_end(text, at)) {
    // Counted before the skip, so the numbers stay in step with the parser's 1-based lines even
    // across protected ones.
    ++line_no;
    if (inside.count(line_no) != 0) continue;
    size_t end = line_end(text, at);
    std::string_view line(text.data() + at, end - at);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] != '[') continue;
    Header h;
    h.begin = at;
    h.end = end;
    size_t pos = first + 1;
    if (pos < line.size() && line[pos] == '[') {
      h.array = true;
      ++pos;
    }
    if (!read_key_path(line, pos, h.path)) h.path.clear();  // cannot tell: matches nothing
    // A header whose key could not be read is still kept, because its position ends the block of
    // the header before it.
    headers.push_back(std::move(h));
  }
  return headers;
}

bool starts_with_path(const std::vector<std::string>& path, std::string_view a, std::string_view b) {
  return path.size() >= 2 && path[0] == a && path[1] == b;
}

std::string apply(const std::string& text, std::vector<Splice> splices) {
  // Splices are applied from the back of the text to the front, so a change in length never shifts
  // an offset still to be used. They must not overlap.
  std::sort(splices.begin(), splices.end(), [](const Splice& x, const Splice& y) { return x.at > y.at; });
  std::string out = text;
  for (const Splice& s : splices) out.replace(s.at, s.length, s.insert);
  return out;
}

// Every value region below `t`, as [begin, end) byte offsets, not descending
// into tables defined by headers of their own (their lines are not t's body).
void value_ends(const TomlDocument& doc, const toml::table& t, std::vector<size_t>& ends) {
  for (auto&& [k, v] : t) {
    if (const toml::table* sub = v.as_table(); sub != nullptr && !sub->is_inline()) {
      // Subtables made by dotted keys and those with headers of their own are both entered, so
      // `ends` can hold offsets far outside the entry's body; toml_set_entry filters them by
      // range.
      value_ends(doc, *sub, ends);
    } else {
      ends.push_back(doc.offset(v.source().end));
    }
  }
}

// A single CRLF anywhere makes the added lines end in CRLF; a text without one gets plain line
// feeds.
std::string newline_of(const std::string& text) {
  return text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
}

// Equality of two documents, treating an empty table at root.[collection] the
// same as none (a table only ever named in a removed header leaves no trace).
bool same_document(toml::table a, toml::table b, std::string_view collection) {
  // Both arguments are copies, so erasing the empty table here does not touch the caller's trees.
  for (toml::table* t : {&a, &b}) {
    if (const toml::table* c = t->get_as<toml::table>(collection); c != nullptr && c->empty()) t->erase(collection);
  }
  return a == b;
}

Failure layout_refusal() {
  return fail(kTomlLayoutRefusal);
}

}  // namespace

Result<TomlDocument> TomlDocument::parse(std::string text) {
  TomlDocument doc;
  try {
    doc.root_ = toml::parse(text);
  } catch (const toml::parse_error& e) {
    std::ostringstream message;
    message << e.description() << " at line " << e.source().begin.line << ", column " << e.source().begin.column;
    return fail(message.str());
  }
  // The text is moved only after parsing has read it. The line starts are then taken from the
  // stored text: "a\nb\n" gives 0, 2 and 4, the last being the text's end.
  doc.text_ = std::move(text);
  doc.line_starts_.push_back(0);
  for (size_t i = 0; i < doc.text_.size(); ++i) {
    if (doc.text_[i] == '\n') doc.line_starts_.push_back(i + 1);
  }
  return doc;
}

size_t TomlDocument::offset(const toml::source_position& at) const {
  // A position without a line, or past the last one, maps to the end of the text.
  if (at.line == 0 || at.line > line_starts_.size()) return text_.size();
  size_t pos = line_starts_[at.line - 1];
  // Columns are 1-based and count code points, while the result counts bytes. In "é=1" column 3 is
  // the "1": the first step passes two bytes and the second one, giving offset 3.
  for (size_t col = 1; col < at.column && pos < text_.size(); ++col) {
    // Step over one code point.
    ++pos;
    while (pos < text_.size() && (static_cast<unsigned char>(text_[pos]) & 0xC0) == 0x80) ++pos;
  }
  return pos;
}

std::string toml_quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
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

// Present settings have their value text replaced in place; missing ones are gathered as lines and
// added in one splice, whose place depends on how the entry is written: not at all, as an inline
// table, or under its own header.
Result<std::string> toml_set_entry(const TomlDocument& doc, std::string_view collection, std::string_view entry,
                                   const std::vector<TomlSetting>& settings) {
  const std::string& text = doc.text();
  const std::string nl = newline_of(text);
  const toml::table* servers = doc.root().get_as<toml::table>(collection);
  const toml::table* ours = servers != nullptr ? servers->get_as<toml::table>(entry) : nullptr;
  // A collection or entry that exists but is not a table cannot take settings, so it is refused
  // before `expected` is changed.
  if (doc.root().contains(collection) && servers == nullptr) return layout_refusal();
  if (servers != nullptr && servers->contains(entry) && ours == nullptr) return layout_refusal();

  // What the document must be afterwards.
  toml::table expected = doc.root();
  if (!expected.contains(collection)) expected.insert(collection, toml::table{});
  toml::table& expected_servers = *expected.get_as<toml::table>(collection);
  if (!expected_servers.contains(entry)) expected_servers.insert(entry, toml::table{});
  toml::table& expected_entry = *expected_servers.get_as<toml::table>(entry);

  std::vector<Splice> splices;
  std::vector<std::string> missing_lines;
  for (const TomlSetting& s : settings) {
    bool present = ours != nullptr && ours->contains(s.key);
    if (s.only_if_present && !present) continue;
    toml::table value_doc;
    try {
      // The value is parsed in a small document of its own to get the node for `expected`. Bad
      // value text is the caller's mistake, not the document's, hence a fault and not a refusal.
      value_doc = toml::parse("v = " + s.value_text);
    } catch (const toml::parse_error&) {
      throw FatalFault("not a TOML value: " + s.value_text);
    }
    expected_entry.insert_or_assign(s.key, *value_doc.get("v"));
    if (present) {
      const toml::node& old = *ours->get(s.key);
      // A table under a header or built from dotted keys, like an array of tables, has no single
      // stretch of text that a new value could replace.
      if (const toml::table* t = old.as_table(); t != nullptr && !t->is_inline()) return layout_refusal();
      if (const toml::array* a = old.as_array();
          a != nullptr && a->is_array_of_tables() && !a->empty() && !a->get(0)->as_table()->is_inline())
        return layout_refusal();
      size_t begin = doc.offset(old.source().begin);
      size_t end = doc.offset(old.source().end);
      // Both offsets are unsigned, so a reversed range would wrap to a huge length.
      if (end < begin) return layout_refusal();
      splices.push_back({begin, end - begin, s.value_text});
    } else {
      // The key is written unquoted. One that is not a bare key, such as "a.b", would produce a
      // different tree and be refused by the final comparison.
      missing_lines.push_back(s.key + " = " + s.value_text);
    }
  }

  if (ours == nullptr) {
    std::string block;
    if (!text.empty()) {
      // Finish the last line, then leave one blank line before the new header.
      bool last_blank = blank_line(std::string_view(text).substr(line_begin(text, text.size() - 1)));
      // "a = 1" without a line feed gets two line ends, "a = 1\n" gets one, and a text already
      // ending in a blank line gets none.
      if (text.back() != '\n') block += nl;
      if (!last_blank) block += nl;
    }
    block += "[" + std::string(collection) + "." + std::string(entry) + "]" + nl;
    for (const std::string& l : missing_lines) block += l + nl;
    splices.push_back({text.size(), 0, block});
  } else if (!missing_lines.empty()) {
    if (ours->is_inline()) {
      size_t begin = doc.offset(ours->source().begin);
      std::string joined;
      for (const std::string& l : missing_lines) joined += (joined.empty() ? "" : ", ") + l;
      // In `{}` the settings go right after the opening brace. Otherwise they follow the last
      // value with a leading comma.
      if (ours->empty()) {
        splices.push_back({begin + 1, 0, " " + joined + " "});
      } else {
        size_t last = 0;
        // The furthest end is searched for because the table iterates by key, not in written
        // order: in `{ b = 1, a = 2 }` the last value belongs to "a".
        for (auto&& [k, v] : *ours) last = std::max(last, doc.offset(v.source().end));
        splices.push_back({last, 0, ", " + joined});
      }
    } else {
      std::vector<Header> headers = find_headers(doc);
      auto own = std::find_if(headers.begin(), headers.end(), [&](const Header& h) {
        return !h.array && h.path.size() == 2 && h.path[0] == collection && h.path[1] == entry;
      });
      // An entry that exists only through dotted keys or through headers of its subtables has no
      // header of its own to add lines under.
      if (own == headers.end()) return layout_refusal();
      size_t body_end = std::next(own) == headers.end() ? text.size() : std::next(own)->begin;
      std::vector<size_t> ends;
      value_ends(doc, *ours, ends);
      size_t last = std::string::npos;
      for (size_t e : ends) {
        // Only ends inside the entry's own body count; values under later headers lie past
        // `body_end`.
        if (e >= own->end && e <= body_end && (last == std::string::npos || e > last)) last = e;
      }
      // Going to the end of the line keeps a comment that follows the last value on its line. A
      // body without values takes the new lines directly below the header.
      size_t at = last == std::string::npos ? own->end : line_end(text, last);
      std::string lines;
      if (at == text.size() && !text.empty() && text.back() != '\n') lines += nl;
      for (const std::string& l : missing_lines) lines += l + nl;
      splices.push_back({at, 0, lines});
    }
  }

  std::string result = apply(text, std::move(splices));
  // Catches what the steps above did not foresee, such as a new header for a collection written as
  // an inline table, which TOML does not let a header extend.
  auto check = TomlDocument::parse(result);
  if (!check.ok() || !same_document(check->root(), expected, collection)) return layout_refusal();
  return result;
}

// Collects whole-line ranges, first for the entry's header blocks and then for its key lines,
// merges them and cuts them out. An entry that is not there is refused.
Result<std::string> toml_remove_entry(const TomlDocument& doc, std::string_view collection, std::string_view entry) {
  const std::string& text = doc.text();
  const toml::table* servers = doc.root().get_as<toml::table>(collection);
  if (servers == nullptr || servers->get(entry) == nullptr) return layout_refusal();
  const toml::node& ours = *servers->get(entry);

  std::set<size_t> inside = lines_inside_values(doc.root());
  auto line_no_of = [&](size_t offset) {
    return static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n')) + 1;
  };

  std::vector<std::pair<size_t, size_t>> cuts;
  std::vector<Header> headers = find_headers(doc);
  for (size_t i = 0; i < headers.size(); ++i) {
    // The match is by prefix, so `[c.e]`, `[c.e.sub]` and `[[c.e.list]]` all go when entry "e" of
    // "c" is removed.
    if (!starts_with_path(headers[i].path, collection, entry)) continue;
    size_t block_end = i + 1 < headers.size() ? headers[i + 1].begin : text.size();
    // The block ends after its last line of content and the blank lines that
    // follow it; comments just above the next header belong to that header.
    size_t last_content_end = headers[i].end;
    for (size_t at = headers[i].end; at < block_end; at = line_end(text, at)) {
      std::string_view line(text.data() + at, line_end(text, at) - at);
      // A line inside a multi-line value counts as content even when it looks blank or starts with
      // "#".
      if (inside.count(line_no_of(at)) != 0 || (!blank_line(line) && !comment_line(line)))
        last_content_end = line_end(text, at);
    }
    size_t cut_end = last_content_end;
    while (cut_end < block_end) {
      std::string_view line(text.data() + cut_end, line_end(text, cut_end) - cut_end);
      if (!blank_line(line)) break;
      cut_end = line_end(text, cut_end);
    }
    cuts.emplace_back(headers[i].begin, cut_end);
  }

  // Entries written as key lines (an inline table, or dotted keys) lose those lines.
  auto in_cut = [&](size_t offset) {
    return std::any_of(cuts.begin(), cuts.end(), [&](auto& c) { return offset >= c.first && offset < c.second; });
  };
  std::vector<std::pair<size_t, size_t>> key_cuts;
  auto cut_lines_of = [&](const toml::node& n) {
    size_t begin = doc.offset(n.source().begin);
    size_t end = doc.offset(n.source().end);
    // Values below a header being removed are already covered by its block.
    if (in_cut(begin)) return;
    // `end` is just past the value, so the byte before it is used to find the value's last line.
    // The key goes too, since the cut starts at the beginning of the line.
    key_cuts.emplace_back(line_begin(text, begin), line_end(text, end > begin ? end - 1 : end));
  };
  std::function<void(const toml::table&)> leaves = [&](const toml::table& t) {
    for (auto&& [k, v] : t) {
      if (const toml::table* sub = v.as_table(); sub != nullptr && !sub->is_inline())
        leaves(*sub);
      else
        cut_lines_of(v);
    }
  };
  if (const toml::table* t = ours.as_table(); t != nullptr && !t->is_inline())
    leaves(*t);
  else
    cut_lines_of(ours);
  cuts.insert(cuts.end(), key_cuts.begin(), key_cuts.end());

  // Merge, and let a cut that reaches the end take the blank lines before it.
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::pair<size_t, size_t>> merged;
  for (auto& c : cuts) {
    // Overlapping or touching ranges become one, as two values can share a line and splices must
    // not overlap: (0, 10) and (10, 20) become (0, 20).
    if (!merged.empty() && c.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, c.second);
    else
      merged.push_back(c);
  }
  if (!merged.empty() && merged.back().second == text.size()) {
    size_t start = merged.back().first;
    while (start > 0) {
      size_t prev = line_begin(text, start - 1);
      // Removing an entry that toml_set_entry appended also removes the blank line it put before
      // the header: "a = 1\n\n[c.e]\nk = 1\n" goes back to "a = 1\n".
      if (!blank_line(std::string_view(text).substr(prev, start - prev)) || inside.count(line_no_of(prev)) != 0) break;
      start = prev;
    }
    merged.back().first = start;
  }
  std::vector<Splice> splices;
  for (auto& c : merged) splices.push_back({c.first, c.second - c.first, ""});
  std::string result = apply(text, std::move(splices));

  toml::table expected = doc.root();
  expected.get_as<toml::table>(collection)->erase(entry);
  auto check = TomlDocument::parse(result);
  // Whole lines are cut, so an entry sharing its line with a sibling, as in `c = { e = {}, f = {}
  // }`, would take the sibling along; the comparison then refuses the edit.
  if (!check.ok() || !same_document(check->root(), expected, collection)) return layout_refusal();
  return result;
}

}  // namespace quill
