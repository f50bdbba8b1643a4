// A long list of records in a shorter form for the page: the keys once and
// each record's values in their order, {"keys":[...],"rows":[[...],...]}.
// A ledger of 100,000 rows spends two thirds of its text on keys repeated in
// every row, and the page reads the whole text before it parses it; the page
// turns the rows back into the same records (ui/src/platform/bridge.ts).
//
// A column whose values repeat (a statement's path, date and account stand in
// each of its rows) is written once per value under "shared", in the order
// first met, and its rows hold each value's place among them:
// {"keys":[...],"shared":[null,[...],...],"rows":[...]}, null for a column
// written out; "shared" is left out where no column is. Only a column of
// strings, numbers, true, false and null is shared, so no two records hold the
// same object or array, and only where that makes it shorter.
//
// Only a list whose every element is an object with the same keys in the same
// order, written without spaces, takes this form: anything else is answered
// as nothing and goes to the page as it is. Values are copied as written, so
// the page parses exactly the values the core wrote.
//
// Thread safety: a pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quill {

std::optional<std::string> reply_table(std::string_view json);

// The list a table was answered from, by which a later answer names the
// records the page holds already: a record is known by its text, keys and
// values as written. Immutable once made.
class TableRows {
 public:
  // `list` is the list's text, its r-th record records[r] (where it begins
  // and ends); `keys` the table's keys as written.
  TableRows(std::string list, std::string keys, const std::vector<std::pair<size_t, size_t>>& records);
  // The place of the record with this text.
  std::optional<uint32_t> find(std::string_view record) const;
  std::string_view list() const { return list_; }
  const std::string& keys() const { return keys_; }
  uint32_t size() const { return count_; }

 private:
  std::string list_;
  std::string keys_;
  uint32_t count_ = 0;
  // Views into list_; a record written twice is known by its first place.
  std::unordered_map<std::string_view, uint32_t> at_;
};

// A table the page holds, under the id it was answered with; none when
// `rows` is null.
struct HeldTable {
  uint64_t id = 0;
  std::shared_ptr<const TableRows> rows;
};

struct ReplyTable {
  std::string text;
  std::shared_ptr<const TableRows> rows;  // its rows, when it was answered with an id
};

// The table form for a page that holds `held`, answered under `id` (not 0) so
// that the page can name it later: {"keys":[...],"shared":...,"rows":[...],
// "id":N,"held":M}, where a row the page holds is written as its place (a
// number) among the rows of the table it answered with id M, and "held" is
// left out where no row is. With id 0, nothing is kept of it and it is the
// form above. Nothing when `json` does not take the table form.
// The rows kept are `json`'s own text: it is moved from when a table is
// answered with an id, and left as it is otherwise, for the caller to send as
// it is.
std::optional<ReplyTable> reply_table(std::string&& json, const HeldTable& held, uint64_t id);

}  // namespace quill
