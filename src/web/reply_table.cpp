// The table form a long list of records takes to the page; see reply_table.h. Its own file, since the page turns
// the rows back into records by the same rule (ui/src/platform/bridge.ts).
#include "web/reply_table.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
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
  size_t at() const { return at_; }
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

// A column whose values repeat, written once each in the order first met, its
// rows holding each value's place among them: a statement's path and account
// stand in every row of the statement, and the page reads each of them once.
// A column that would not be the shorter for it is written as it is
// (`distinct` empty).
struct SharedColumn {
  std::vector<std::string_view> distinct;
  std::vector<uint32_t> index;  // per row written out, into `distinct`
};

// How many rows are read between looks at whether a column is worth sharing.
constexpr size_t kTrialRows = 256;

size_t digits_of(size_t n) {
  size_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// Over the rows written out (`written`, by their places), which the page does
// not hold already.
std::vector<SharedColumn> shared_columns(size_t width, const std::vector<std::string_view>& values,
                                         const std::vector<uint32_t>& written) {
  std::vector<SharedColumn> columns(width);
  if (width == 0) return columns;
  const size_t rows = written.size();
  std::unordered_map<std::string_view, uint32_t> seen;
  for (size_t k = 0; k < width; ++k) {
    SharedColumn& column = columns[k];
    seen.clear();
    column.index.reserve(rows);
    size_t as_written = 0;
    size_t as_shared = 0;
    bool given_up = false;
    for (size_t r = 0; r < rows && !given_up; ++r) {
      const std::string_view value = values[written[r] * width + k];
      // Only values the page cannot change in place are shared: one object
      // or array in many records would be changed in all of them at once.
      if (value.front() == '{' || value.front() == '[') {
        given_up = true;
        break;
      }
      auto [found, added] = seen.try_emplace(value, static_cast<uint32_t>(column.distinct.size()));
      if (added) {
        column.distinct.push_back(value);
        as_shared += value.size() + 1;
      }
      column.index.push_back(found->second);
      as_written += value.size();
      as_shared += digits_of(found->second);
      // A column that keeps meeting new values (ids, amounts) is let go early:
      // looking each of its values up would cost more than it saves.
      given_up = (r + 1) % kTrialRows == 0 && column.distinct.size() * 2 > r + 1;
    }
    if (given_up || as_shared >= as_written) column = SharedColumn{};
  }
  return columns;
}

}  // namespace

TableRows::TableRows(std::string list, std::string keys, const std::vector<std::pair<size_t, size_t>>& records)
    : list_(std::move(list)), keys_(std::move(keys)), count_(static_cast<uint32_t>(records.size())) {
  at_.reserve(records.size());
  for (size_t r = 0; r < records.size(); ++r) {
    const auto [begin, end] = records[r];
    at_.try_emplace(std::string_view(list_).substr(begin, end - begin), static_cast<uint32_t>(r));
  }
}

std::optional<uint32_t> TableRows::find(std::string_view record) const {
  auto found = at_.find(record);
  if (found == at_.end()) return std::nullopt;
  return found->second;
}

namespace {

// reply_table with `list` the owner of `json`'s text, taken into the rows kept
// once the table is written: nothing reads `json` after that.
// REQUIRES: `list` names json's owner when `id` is not 0.
std::optional<ReplyTable> table_of(std::string_view json, const HeldTable& held, uint64_t id, std::string* list) {
  auto number = [](std::string& out, uint64_t n) {
    char digits[24];
    const auto written_to = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, written_to.ptr);
  };
  // The very list the page holds, as it is when nothing has changed since:
  // every row is named, none read.
  if (id != 0 && held.rows && held.rows->list() == json) {
    ReplyTable table{"{\"keys\":[" + held.rows->keys() + "],\"rows\":[", held.rows};
    for (uint32_t r = 0; r < held.rows->size(); ++r) {
      if (r > 0) table.text += ',';
      number(table.text, r);
    }
    table.text += "],\"id\":";
    number(table.text, id);
    table.text += ",\"held\":";
    number(table.text, held.id);
    table.text += '}';
    return table;
  }
  Reader in(json);
  if (!in.eat('[')) return std::nullopt;
  // Where each record's text begins and ends: a record the page holds is
  // known by it.
  std::vector<std::pair<size_t, size_t>> records;
  std::vector<std::string_view> keys;
  // Every record's values, one record after another.
  std::vector<std::string_view> values;
  size_t rows = 0;
  do {
    const size_t begin = in.at();
    if (!in.eat('{')) return std::nullopt;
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
    records.emplace_back(begin, in.at());
    ++rows;
  } while (in.eat(','));
  if (!in.eat(']') || !in.done()) return std::nullopt;

  std::string key_text;
  for (size_t k = 0; k < keys.size(); ++k) {
    if (k > 0) key_text += ',';
    key_text += keys[k];
  }
  // Each row's place in the table the page holds, if it does.
  std::vector<std::optional<uint32_t>> held_at(rows);
  std::vector<uint32_t> written;
  written.reserve(rows);
  for (size_t r = 0; r < rows; ++r) {
    const auto [begin, end] = records[r];
    if (held.rows) held_at[r] = held.rows->find(json.substr(begin, end - begin));
    if (!held_at[r]) written.push_back(static_cast<uint32_t>(r));
  }

  const std::vector<SharedColumn> shared = shared_columns(keys.size(), values, written);
  ReplyTable table;
  std::string& out = table.text;
  // The table is shorter than the list; room for the whole list is asked for,
  // of which only what is written is ever touched.
  out.reserve(json.size());
  out += "{\"keys\":[";
  out += key_text;
  out += ']';
  const bool any_shared =
      std::any_of(shared.begin(), shared.end(), [](const SharedColumn& c) { return !c.distinct.empty(); });
  if (any_shared) {
    out += ",\"shared\":[";
    for (size_t k = 0; k < shared.size(); ++k) {
      if (k > 0) out += ',';
      if (shared[k].distinct.empty()) {
        out += "null";
        continue;
      }
      out += '[';
      for (size_t d = 0; d < shared[k].distinct.size(); ++d) {
        if (d > 0) out += ',';
        out += shared[k].distinct[d];
      }
      out += ']';
    }
    out += ']';
  }
  out += ",\"rows\":[";
  size_t next_written = 0;
  for (size_t r = 0; r < rows; ++r) {
    if (r > 0) out += ',';
    if (held_at[r]) {
      number(out, *held_at[r]);
      continue;
    }
    out += '[';
    for (size_t k = 0; k < keys.size(); ++k) {
      if (k > 0) out += ',';
      if (shared[k].distinct.empty()) {
        out += values[r * keys.size() + k];
      } else {
        number(out, shared[k].index[next_written]);
      }
    }
    out += ']';
    ++next_written;
  }
  out += ']';
  if (id != 0) {
    out += ",\"id\":";
    number(out, id);
    if (written.size() < rows) {
      out += ",\"held\":";
      number(out, held.id);
    }
    table.rows = std::make_shared<const TableRows>(std::move(*list), std::move(key_text), records);
  }
  out += '}';
  return table;
}

}  // namespace

std::optional<ReplyTable> reply_table(std::string&& json, const HeldTable& held, uint64_t id) {
  return table_of(json, held, id, &json);
}

std::optional<std::string> reply_table(std::string_view json) {
  auto table = table_of(json, HeldTable{}, 0, nullptr);
  if (!table) return std::nullopt;
  return std::move(table->text);
}

}  // namespace quill
