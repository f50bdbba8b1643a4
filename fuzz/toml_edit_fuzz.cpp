// Feeds arbitrary text to the TOML editor of the AI client settings. For every
// valid document whose server table and entry are tables: adding our entry
// gives valid TOML holding it, removing it gives valid TOML without it, and
// nothing else changes: a removal only deletes bytes, and adding then removing
// gives back what removing alone gives (the original itself when there was no
// entry), up to white space at the end and the spacing of an emptied {}.
#include <cstddef>
#include <cstdint>
#include <string>

#include "connect/toml_edit.h"

namespace {

constexpr const char* kCollection = "mcp_servers";
constexpr const char* kEntry = "quillomere";
constexpr const char* kCommand = "/usr/bin/quillomere";

[[noreturn]] void broken() {
  __builtin_trap();
}

// The text up to its trailing white space, with an inline table holding only
// spacing written as {}.
std::string normalised(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      size_t j = i + 1;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
      if (j < text.size() && text[j] == '}') {
        out += "{}";
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  size_t end = out.find_last_not_of(" \t\r\n");
  out.erase(end == std::string::npos ? 0 : end + 1);
  return out;
}

// True when `part` can be made from `whole` by deleting bytes.
bool subsequence(const std::string& part, const std::string& whole) {
  size_t at = 0;
  for (char c : whole) {
    if (at < part.size() && part[at] == c) ++at;
  }
  return at == part.size();
}

const toml::table* entry_of(const toml::table& root) {
  const toml::table* servers = root.get_as<toml::table>(kCollection);
  return servers != nullptr ? servers->get_as<toml::table>(kEntry) : nullptr;
}

// A key the editor may refuse to overwrite: one made of sub-tables.
bool table_valued(const toml::table& entry, const char* key) {
  const toml::node* n = entry.get(key);
  if (n == nullptr) return false;
  if (const toml::table* t = n->as_table()) return !t->is_inline();
  if (const toml::array* a = n->as_array()) return a->is_array_of_tables();
  return false;
}

std::string removed(const quill::TomlDocument& doc) {
  auto r = quill::toml_remove_entry(doc, kCollection, kEntry);
  if (!r.ok()) broken();  // every layout of an entry can be removed
  auto check = quill::TomlDocument::parse(*r);
  if (!check.ok() || entry_of(check->root()) != nullptr) broken();
  if (!subsequence(*r, doc.text())) broken();
  return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto doc = quill::TomlDocument::parse(text);
  if (!doc.ok()) return 0;
  const toml::node* servers = doc->root().get(kCollection);
  if (servers != nullptr && !servers->is_table()) return 0;
  const toml::node* entry = servers != nullptr ? servers->as_table()->get(kEntry) : nullptr;
  if (entry != nullptr && !entry->is_table()) return 0;
  const bool had = entry != nullptr;

  std::string without;
  if (had) without = removed(*doc);

  auto added = quill::toml_set_entry(
      *doc, kCollection, kEntry,
      {{"command", quill::toml_quote(kCommand), false}, {"args", "[\"--mcp\"]", false}, {"enabled", "true", true}});
  if (!added.ok()) {
    const toml::table* ours = entry_of(doc->root());
    bool may_refuse = ours != nullptr &&
                      (table_valued(*ours, "command") || table_valued(*ours, "args") || table_valued(*ours, "enabled"));
    if (!may_refuse) broken();
    return 0;
  }
  auto after = quill::TomlDocument::parse(*added);
  if (!after.ok()) broken();
  const toml::table* ours = entry_of(after->root());
  if (ours == nullptr || ours->get_as<std::string>("command") == nullptr ||
      ours->get_as<std::string>("command")->get() != kCommand)
    broken();
  std::string round_trip = removed(*after);
  if (normalised(round_trip) != normalised(had ? without : text)) broken();
  return 0;
}
