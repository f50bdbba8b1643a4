// A small editor for TOML files that keeps them as written. No TOML library at
// hand prints a document back with its comments, spacing and order, so edits
// are spliced into the original bytes: toml++ parses the file, the layout
// scanner (toml_layout.h) tells where every header, key and value stands, the
// editor replaces, inserts or cuts a few byte ranges, and the result is parsed
// again and compared with the document the edit should give. When the
// comparison fails, the edit is refused and the caller leaves the file
// untouched.
//
// Every way TOML lets the entry be written is edited in place: a header block
// ([collection.entry], with sub-table blocks), an inline table (as
// `entry = {…}` under [collection], as a member of `collection = {…}`, or as
// `collection.entry = {…}`), and dotted keys (`entry.command = …` under
// [collection], `collection.entry.command = …` at the top, or as members of
// an inline table). Comments and blank lines stay where they are.
//
// Only what the AI client settings need is offered: setting the keys of one
// server entry and removing one entry.
//
// Thread safety: values; distinct objects on distinct threads.
#pragma once

#include <toml++/toml.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "connect/toml_layout.h"

namespace quill {

class TomlDocument {
 public:
  // Parses `text`; the failure is the parser's own message with its position.
  static Result<TomlDocument> parse(std::string text);

  const std::string& text() const { return text_; }
  const toml::table& root() const { return root_; }

 private:
  std::string text_;
  toml::table root_;
};

// The failure of an edit: the layout is not one the editor can change safely.
inline constexpr const char* kTomlLayoutRefusal = "is laid out in a way Quillomere cannot edit safely";

// Sets `key` = `value text` pairs inside the table root.[collection].[entry],
// creating the entry when it is missing: under one header naming both, or as
// a member of root.[collection] when that is an inline table. A key already
// there keeps its place and gets the new value; new keys follow the entry's
// last key. Each pair is (key, TOML value text, set only when the key is
// already there).
struct TomlSetting {
  std::string key;
  std::string value_text;
  bool only_if_present = false;
};
// The new text, or kTomlLayoutRefusal. REQUIRES: root.[collection], when
// present, is a table, and so is its [entry].
Result<std::string> toml_set_entry(const TomlDocument& doc, std::string_view collection, std::string_view entry,
                                   const std::vector<TomlSetting>& settings);

// The text without root.[collection].[entry] (its header blocks, its key
// lines, or its members of an inline table, which stays, `{}` when emptied),
// or kTomlLayoutRefusal. REQUIRES: the entry exists.
Result<std::string> toml_remove_entry(const TomlDocument& doc, std::string_view collection, std::string_view entry);

}  // namespace quill
