// Editing a TOML file and keeping it as written; see toml_edit.h. No TOML library at hand prints a document back
// with its comments and order, so the edit is spliced into the original bytes here.
#include "connect/toml_edit.h"

#include <algorithm>
#include <sstream>

#include "connect/toml_layout.h"

namespace quill {
namespace {

struct Splice {
  size_t at = 0;
  size_t length = 0;
  std::string insert;
};

using Path = std::vector<std::string>;

size_t line_end(const std::string& text, size_t at) {
  size_t lf = text.find('\n', at);
  return lf == std::string::npos ? text.size() : lf + 1;
}

size_t line_begin(const std::string& text, size_t at) {
  if (at == 0) return 0;
  size_t lf = text.rfind('\n', at - 1);
  return lf == std::string::npos ? 0 : lf + 1;
}

bool blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool starts_with(const Path& path, const Path& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// `path` without its first `drop` parts, written as a dotted key.
std::string dotted_key(const Path& path, size_t drop) {
  std::string out;
  for (size_t i = drop; i < path.size(); ++i) out += (i == drop ? "" : ".") + toml_key(path[i]);
  return out;
}

std::string apply(const std::string& text, std::vector<Splice> splices) {
  std::sort(splices.begin(), splices.end(), [](const Splice& x, const Splice& y) { return x.at > y.at; });
  std::string out = text;
  for (const Splice& s : splices) out.replace(s.at, s.length, s.insert);
  return out;
}

std::string newline_of(const std::string& text) {
  return text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
}

// Whether root.[collection] is written anywhere as such (a header of its own
// or a key naming it), rather than only implied by its sub-tables' headers.
bool written_out(const TomlLayout& layout, const Path& collection) {
  return std::any_of(layout.headers.begin(), layout.headers.end(),
                     [&](const TomlHeader& h) { return h.path == collection; }) ||
         std::any_of(layout.pairs.begin(), layout.pairs.end(), [&](const TomlPair& p) { return p.path == collection; });
}

// Equality of two documents. Where root.[collection] was only implied by
// headers, removing the last of them leaves no table at all, which counts the
// same as the empty table the edit asked for.
bool same_document(toml::table a, toml::table b, std::string_view collection, bool implied) {
  if (implied) {
    for (toml::table* t : {&a, &b}) {
      if (const toml::table* c = t->get_as<toml::table>(collection); c != nullptr && c->empty()) t->erase(collection);
    }
  }
  return a == b;
}

Failure layout_refusal() {
  return fail(kTomlLayoutRefusal);
}

// Lines `lines` put in after byte `at`, which starts a line or ends the text.
Splice insert_lines(const std::string& text, size_t at, const std::vector<std::string>& lines, const std::string& nl) {
  std::string block;
  if (at == text.size() && !text.empty() && text.back() != '\n') block += nl;
  for (const std::string& l : lines) block += l + nl;
  return {at, 0, block};
}

// Members `members` ("key = value") added at the end of the inline table `table`.
Splice insert_members(const TomlLayout& layout, const TomlPair& table, const std::vector<std::string>& members) {
  std::string joined;
  for (const std::string& m : members) joined += (joined.empty() ? "" : ", ") + m;
  if (table.members.empty()) return {table.open + 1, table.close - table.open - 1, " " + joined + " "};
  return {layout.pairs[table.members.back()].value_end, 0, ", " + joined};
}

// The inside of the inline table `table` without the members for which `drop`
// says true: the kept members with the separators that followed them, and
// the table's own spacing; an inline table left with nothing is written {}.
Splice remove_members(const std::string& text, const TomlLayout& layout, const TomlPair& table,
                      const std::vector<bool>& drop) {
  const std::vector<size_t>& m = table.members;
  std::vector<size_t> kept;
  for (size_t i = 0; i < m.size(); ++i) {
    if (!drop[i]) kept.push_back(i);
  }
  const size_t inside = table.open + 1;
  std::string out;
  if (!kept.empty()) {
    out += text.substr(inside, layout.pairs[m.front()].key_begin - inside);
    for (size_t k = 0; k < kept.size(); ++k) {
      const TomlPair& member = layout.pairs[m[kept[k]]];
      out += text.substr(member.key_begin, member.value_end - member.key_begin);
      if (k + 1 < kept.size()) {
        // The separator that followed this member in the original.
        size_t next = kept[k] + 1 < m.size() ? layout.pairs[m[kept[k] + 1]].key_begin : member.value_end;
        out += text.substr(member.value_end, next - member.value_end);
      }
    }
    const size_t last_end = layout.pairs[m.back()].value_end;
    out += text.substr(last_end, table.close - last_end);
  }
  return {inside, table.close - inside, out};
}

// The bytes of the header block `i` that belong to it: from its line to its
// last line of content and the blank lines after that; comments just above
// the next header are that header's.
std::pair<size_t, size_t> header_block(const std::string& text, const TomlLayout& layout, size_t i) {
  const TomlHeader& h = layout.headers[i];
  size_t block_end = i + 1 < layout.headers.size() ? layout.headers[i + 1].begin : text.size();
  size_t content_end = h.end;
  for (const TomlPair& p : layout.pairs) {
    if (p.container == kNoIndex && p.header == i) content_end = std::max(content_end, p.line_end);
  }
  size_t cut_end = content_end;
  while (cut_end < block_end) {
    size_t next = line_end(text, cut_end);
    if (!blank_line(std::string_view(text).substr(cut_end, next - cut_end))) break;
    cut_end = next;
  }
  return {h.begin, cut_end};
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
  doc.text_ = std::move(text);
  return doc;
}

Result<std::string> toml_set_entry(const TomlDocument& doc, std::string_view collection, std::string_view entry,
                                   const std::vector<TomlSetting>& settings) {
  const std::string& text = doc.text();
  const std::string nl = newline_of(text);
  const toml::table* servers = doc.root().get_as<toml::table>(collection);
  const toml::table* ours = servers != nullptr ? servers->get_as<toml::table>(entry) : nullptr;
  if (doc.root().contains(collection) && servers == nullptr) return layout_refusal();
  if (servers != nullptr && servers->contains(entry) && ours == nullptr) return layout_refusal();
  auto layout = scan_toml_layout(text);
  if (!layout.ok()) return layout_refusal();
  const Path collection_path{std::string(collection)};
  const Path entry_path{std::string(collection), std::string(entry)};
  auto pair_at = [&](const Path& path) -> const TomlPair* {
    for (const TomlPair& p : layout->pairs) {
      if (p.path == path) return &p;
    }
    return nullptr;
  };

  // What the document must be afterwards.
  toml::table expected = doc.root();
  if (!expected.contains(collection)) expected.insert(collection, toml::table{});
  toml::table& expected_servers = *expected.get_as<toml::table>(collection);
  if (!expected_servers.contains(entry)) expected_servers.insert(entry, toml::table{});
  toml::table& expected_entry = *expected_servers.get_as<toml::table>(entry);

  std::vector<Splice> splices;
  std::vector<std::pair<std::string, std::string>> missing;  // key, value text
  for (const TomlSetting& s : settings) {
    bool present = ours != nullptr && ours->contains(s.key);
    if (s.only_if_present && !present) continue;
    toml::table value_doc;
    try {
      value_doc = toml::parse("v = " + s.value_text);
    } catch (const toml::parse_error&) {
      throw FatalFault("not a TOML value: " + s.value_text);
    }
    expected_entry.insert_or_assign(s.key, *value_doc.get("v"));
    if (!present) {
      missing.emplace_back(s.key, s.value_text);
      continue;
    }
    // A key written as `key = value` has its value replaced in place; one
    // made of sub-tables or dotted sub-keys is not a value to replace.
    Path key_path = entry_path;
    key_path.push_back(s.key);
    const TomlPair* old = pair_at(key_path);
    if (old == nullptr) return layout_refusal();
    splices.push_back({old->value_begin, old->value_end - old->value_begin, s.value_text});
  }

  auto member_texts = [&](size_t drop, const Path& base) {
    std::vector<std::string> out;
    for (auto& [key, value] : missing) {
      Path full = base;
      full.push_back(key);
      out.push_back(dotted_key(full, drop) + " = " + value);
    }
    return out;
  };
  auto append_table = [&]() {
    std::string block;
    if (!text.empty()) {
      // Finish the last line, then leave one blank line before the new header.
      bool last_blank = blank_line(std::string_view(text).substr(line_begin(text, text.size() - 1)));
      if (text.back() != '\n') block += nl;
      if (!last_blank) block += nl;
    }
    block += "[" + dotted_key(entry_path, 0) + "]" + nl;
    for (const std::string& l : member_texts(2, entry_path)) block += l + nl;
    splices.push_back({text.size(), 0, block});
  };

  if (ours == nullptr) {
    const TomlPair* inline_servers = pair_at(collection_path);
    if (servers != nullptr && servers->is_inline()) {
      // An inline table is closed where it is written: the entry goes inside.
      if (inline_servers == nullptr || !inline_servers->inline_table) return layout_refusal();
      std::string members;
      for (const std::string& m : member_texts(2, entry_path)) members += (members.empty() ? "" : ", ") + m;
      splices.push_back(insert_members(
          *layout, *inline_servers, {toml_key(entry) + " = {" + (members.empty() ? "" : " " + members + " ") + "}"}));
    } else {
      append_table();
    }
  } else if (!missing.empty()) {
    // Where the entry itself is written decides where its new keys go.
    auto own_header = std::find_if(layout->headers.begin(), layout->headers.end(),
                                   [&](const TomlHeader& h) { return !h.array && h.path == entry_path; });
    const TomlPair* own_pair = pair_at(entry_path);
    const TomlPair* dotted = nullptr;  // the last key that defines the entry by a dotted name
    for (const TomlPair& p : layout->pairs) {
      if (p.path.size() > entry_path.size() && p.prefix < entry_path.size() && starts_with(p.path, entry_path))
        dotted = &p;
    }
    if (own_header != layout->headers.end()) {
      size_t index = static_cast<size_t>(own_header - layout->headers.begin());
      size_t at = own_header->end;
      for (const TomlPair& p : layout->pairs) {
        if (p.container == kNoIndex && p.header == index) at = std::max(at, p.line_end);
      }
      splices.push_back(insert_lines(text, at, member_texts(2, entry_path), nl));
    } else if (own_pair != nullptr && own_pair->inline_table) {
      splices.push_back(insert_members(*layout, *own_pair, member_texts(2, entry_path)));
    } else if (dotted != nullptr && dotted->container == kNoIndex) {
      splices.push_back(insert_lines(text, dotted->line_end, member_texts(dotted->prefix, entry_path), nl));
    } else if (dotted != nullptr) {
      splices.push_back(
          insert_members(*layout, layout->pairs[dotted->container], member_texts(dotted->prefix, entry_path)));
    } else {
      // Only implied by headers of its sub-tables: a header of its own may follow them.
      append_table();
    }
  }

  std::string result = apply(text, std::move(splices));
  auto check = TomlDocument::parse(result);
  if (!check.ok() || !same_document(check->root(), expected, collection, !written_out(*layout, collection_path)))
    return layout_refusal();
  return result;
}

Result<std::string> toml_remove_entry(const TomlDocument& doc, std::string_view collection, std::string_view entry) {
  const std::string& text = doc.text();
  const toml::table* servers = doc.root().get_as<toml::table>(collection);
  if (servers == nullptr || servers->get(entry) == nullptr) return layout_refusal();
  auto layout = scan_toml_layout(text);
  if (!layout.ok()) return layout_refusal();
  const Path collection_path{std::string(collection)};
  const Path entry_path{std::string(collection), std::string(entry)};

  // Header blocks of the entry and of its sub-tables go whole.
  std::vector<std::pair<size_t, size_t>> cuts;
  std::vector<bool> header_cut(layout->headers.size(), false);
  for (size_t i = 0; i < layout->headers.size(); ++i) {
    if (!starts_with(layout->headers[i].path, entry_path)) continue;
    header_cut[i] = true;
    cuts.push_back(header_block(text, *layout, i));
  }
  // Keys on lines of their own that name the entry lose their lines; members
  // of an inline table that name it leave that table.
  std::vector<Splice> splices;
  for (const TomlPair& p : layout->pairs) {
    if (p.container == kNoIndex) {
      bool in_cut_block = p.header != kNoIndex && header_cut[p.header];
      if (!in_cut_block && starts_with(p.path, entry_path)) cuts.emplace_back(p.line_begin, p.line_end);
    }
    // `collection = { … }` can only stand on a line of its own, at the top.
    if (p.container != kNoIndex || !p.inline_table || p.path != collection_path) continue;
    std::vector<bool> drop;
    bool any = false;
    for (size_t m : p.members) {
      drop.push_back(starts_with(layout->pairs[m].path, entry_path));
      any = any || drop.back();
    }
    if (any) splices.push_back(remove_members(text, *layout, p, drop));
  }

  // Merge, and let a cut that reaches the end take the blank lines before it.
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::pair<size_t, size_t>> merged;
  for (auto& c : cuts) {
    if (!merged.empty() && c.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, c.second);
    else
      merged.push_back(c);
  }
  if (!merged.empty() && merged.back().second == text.size()) {
    size_t start = merged.back().first;
    while (start > 0) {
      size_t prev = line_begin(text, start - 1);
      if (!blank_line(std::string_view(text).substr(prev, start - prev))) break;
      start = prev;
    }
    merged.back().first = start;
  }
  for (auto& c : merged) splices.push_back({c.first, c.second - c.first, ""});
  std::string result = apply(text, std::move(splices));

  toml::table expected = doc.root();
  expected.get_as<toml::table>(collection)->erase(entry);
  auto check = TomlDocument::parse(result);
  if (!check.ok() || !same_document(check->root(), expected, collection, !written_out(*layout, collection_path)))
    return layout_refusal();
  return result;
}

}  // namespace quill
