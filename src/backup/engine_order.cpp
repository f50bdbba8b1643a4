// Rows sorted as the engine would: see engine_order.h.
#include "backup/engine_order.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace quill {

// Sorts finished lines newest first by small numbers instead of full key values. For each row,
// begin reads three columns into SortKeys and swaps each for a slot number in its KeyRanks, then
// keep copies the line's text into a block and records its place with those slots. sort turns
// slots into ranks and orders the records, after which line answers by position. begin must come
// before keep for a row, and sort runs once, after the last keep, because a second run would take
// ranks for slots.
SortKey read_key(Statement& r, int col) {
  SortKey key;
  const auto take = [&](const void* data) {
    const int n = sqlite3_column_bytes(r.get(), col);
    if (n > 0) key.bytes.assign(static_cast<const char*>(data), static_cast<size_t>(n));
  };
  switch (sqlite3_column_type(r.get(), col)) {
    case SQLITE_INTEGER:
      key.kind = SortKey::kNumber;
      key.integer = r.column_int64(col);
      break;
    case SQLITE_FLOAT:
      key.kind = SortKey::kNumber;
      key.real = true;
      key.number = sqlite3_column_double(r.get(), col);
      break;
    case SQLITE_TEXT:
      key.kind = SortKey::kText;
      take(sqlite3_column_text(r.get(), col));
      break;
    case SQLITE_BLOB:
      key.kind = SortKey::kBlob;
      take(sqlite3_column_blob(r.get(), col));
      break;
    default:
      break;
  }
  return key;
}

int compare_keys(const SortKey& a, const SortKey& b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.kind == SortKey::kNull) return 0;
  if (a.kind == SortKey::kNumber) {
    // Two integers are compared as integers because a double cannot tell 2^53 from 2^53 + 1.
    if (!a.real && !b.real) return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
    const double x = a.real ? a.number : static_cast<double>(a.integer);
    const double y = b.real ? b.number : static_cast<double>(b.integer);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // Byte order, as the engine's BINARY collation compares text.
  const int c = a.bytes.compare(b.bytes);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

uint32_t KeyRanks::slot(SortKey key) {
  std::string id(1, static_cast<char>(key.kind));
  if (key.kind == SortKey::kNumber) {
    char number[9] = {key.real ? 'r' : 'i'};
    if (key.real)
      std::memcpy(number + 1, &key.number, 8);
    else
      std::memcpy(number + 1, &key.integer, 8);
    id.append(number, sizeof number);
  } else {
    id += key.bytes;
  }
  // Neighbouring rows mostly share a value: the same document, the same day.
  if (!values_.empty() && id == last_id_) return last_slot_;
  // The next free slot is the count of values so far, so a slot is also the value's index in
  // values_, which ranks relies on.
  auto [it, added] = slots_.try_emplace(id, static_cast<uint32_t>(values_.size()));
  if (added) values_.push_back(std::move(key));
  last_id_ = std::move(id);
  last_slot_ = it->second;
  return last_slot_;
}

std::vector<uint32_t> KeyRanks::ranks() const {
  std::vector<uint32_t> order(values_.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return compare_keys(values_[a], values_[b]) < 0; });
  std::vector<uint32_t> rank(values_.size());
  uint32_t r = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    // The rank rises only where neighbours differ. Integer 5, integer 2 and real 5.0 take slots 0,
    // 1 and 2, since the tag in the id keeps 5 and 5.0 apart, yet their ranks come out as 1, 0 and
    // 1.
    if (i > 0 && compare_keys(values_[order[i - 1]], values_[order[i]]) != 0) ++r;
    rank[order[i]] = r;
  }
  return rank;
}

void NewestFirstLines::begin(Statement& row, const std::array<int, 3>& key_columns) {
  for (size_t k = 0; k < 3; ++k) next_.key[k] = ranks_[k].slot(read_key(row, key_columns[k]));
}

void NewestFirstLines::keep(std::string_view line) {
  if (block_size_ - block_used_ < line.size()) {
    block_size_ = std::max(kLineBlock, line.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size_));
    block_used_ = 0;
  }
  std::memcpy(blocks_.back().get() + block_used_, line.data(), line.size());
  next_.size = static_cast<uint32_t>(line.size());
  // With 100 bytes used in the second block, at is 8388608 + 100, which line splits back into
  // block 1, offset 100. A line longer than kLineBlock starts at offset 0 of its block, so the
  // split holds for it too.
  next_.at = (blocks_.size() - 1) * kLineBlock + block_used_;
  block_used_ += line.size();
  lines_.push_back(next_);
}

void NewestFirstLines::sort() {
  std::vector<uint32_t> rank[3];
  for (size_t k = 0; k < 3; ++k) rank[k] = ranks_[k].ranks();
  for (SortedLine& line : lines_)
    for (size_t k = 0; k < 3; ++k) line.key[k] = rank[k][line.key[k]];
  // Newest first on every key; the scan order breaks what the keys leave tied.
  std::sort(lines_.begin(), lines_.end(), [](const SortedLine& a, const SortedLine& b) {
    if (a.key[0] != b.key[0]) return a.key[0] > b.key[0];
    if (a.key[1] != b.key[1]) return a.key[1] > b.key[1];
    if (a.key[2] != b.key[2]) return a.key[2] > b.key[2];
    return a.at < b.at;
  });
}

std::string_view NewestFirstLines::line(size_t i) const {
  const SortedLine& l = lines_[i];
  return std::string_view(blocks_[l.at / kLineBlock].get() + l.at % kLineBlock, l.size);
}

}  // namespace quill
