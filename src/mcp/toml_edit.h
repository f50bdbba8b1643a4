// A small editor for TOML files that keeps them as written. No TOML library at
// hand prints a document back with its comments, spacing and order, so edits
// are spliced into the original bytes: toml++ parses the file and tells where
// every value stands, the editor replaces or inserts a few byte ranges, and the
// result is parsed again and compared with the document the edit should give.
// When the comparison fails (a layout the editor does not handle), the edit is
// refused and the caller leaves the file untouched.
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

#include "app/result.h"

namespace quill {

class TomlDocument {
 public:
  // Parses `text`; the failure is the parser's own message with its position.
  static Result<TomlDocument> parse(std::string text);

  const std::string& text() const { return text_; }
  const toml::table& root() const { return root_; }
  // The byte offset of a parser position (lines and columns count from 1,
  // columns in code points).
  size_t offset(const toml::source_position& at) const;

 private:
  std::string text_;
  toml::table root_;
  std::vector<size_t> line_starts_;
};

// The failure of an edit: the layout is not one the editor can change safely.
inline constexpr const char* kTomlLayoutRefusal = "is laid out in a way Quillomere cannot edit safely";

// Sets `key` = `value text` pairs inside the table root.[collection].[entry],
// creating the entry (under one header naming both) when it is missing. Each
// pair is (key, TOML value text, set only when the key is already there).
struct TomlSetting {
  std::string key;
  std::string value_text;
  bool only_if_present = false;
};
// The new text, or kTomlLayoutRefusal. REQUIRES: root.[collection], when
// present, is a table, and so is its [entry].
Result<std::string> toml_set_entry(const TomlDocument& doc, std::string_view collection, std::string_view entry,
                                   const std::vector<TomlSetting>& settings);

// The text without root.[collection].[entry] (its header block and sub-tables,
// or its key lines), or kTomlLayoutRefusal. REQUIRES: the entry exists.
Result<std::string> toml_remove_entry(const TomlDocument& doc, std::string_view collection, std::string_view entry);

// A TOML basic string holding `text`.
std::string toml_quote(std::string_view text);

}  // namespace quill
