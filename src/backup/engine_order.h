// Rows put in the order the engine's ORDER BY would give them, sorted here
// instead: the engine's sort of a million wide rows (the CSV export's
// transactions) costs more than the rest of the export together, while the
// keys such a ledger sorts on take few distinct values. Each key's values are
// ranked once in the engine's order; the rows are then sorted by small
// numbers, and rows equal on every key keep the order they were read in.
//
// Thread safety: one object, one thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/sqlite.h"

namespace quill {

// One sort key as the engine orders values: NULL, then numbers (compared by
// value), then text and then blobs (both byte by byte, the shorter first on a
// common prefix).
struct SortKey {
  enum Kind : uint8_t { kNull, kNumber, kText, kBlob };
  Kind kind = kNull;
  bool real = false;
  int64_t integer = 0;
  double number = 0;
  std::string bytes;
};

// The value of column `col` of the current row, read before anything
// converts the column.
SortKey read_key(Statement& r, int col);

// -1, 0 or 1 as the engine's ORDER BY compares the two values.
int compare_keys(const SortKey& a, const SortKey& b);

// The distinct values one key takes, each given its rank in the engine's
// order once all are known.
class KeyRanks {
 public:
  // The value's slot; equal values share one.
  uint32_t slot(SortKey key);
  // Rank of every slot, values that compare equal ranking alike.
  std::vector<uint32_t> ranks() const;

 private:
  std::unordered_map<std::string, uint32_t> slots_;
  std::vector<SortKey> values_;
  std::string last_id_;
  uint32_t last_slot_ = 0;
};

// Finished lines, each with three keys, handed back as ORDER BY k0 DESC,
// k1 DESC, k2 DESC would give them, ties in the order they were kept. The
// lines are kept in large blocks that never move; a line longer than a block
// gets a block of its own.
class NewestFirstLines {
 public:
  // Reads the three keys of the current row: the line kept next is its.
  void begin(Statement& row, const std::array<int, 3>& key_columns);
  // Keeps the begun row's finished line. REQUIRES: line.size() <= UINT32_MAX.
  void keep(std::string_view line);
  // Puts the lines in order; after it, line(i) answers them in that order.
  void sort();
  size_t size() const { return lines_.size(); }
  std::string_view line(size_t i) const;

 private:
  static constexpr size_t kLineBlock = 8u << 20;
  // A kept row: its keys' slots (ranks once sorted) and where its line is
  // kept. Lines are stored in scan order, so the place also breaks ties. The
  // record is kept small: every page of fresh memory costs the export time.
  struct SortedLine {
    uint32_t key[3] = {};
    uint32_t size = 0;
    uint64_t at = 0;  // block number * kLineBlock + offset in the block
  };
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t block_used_ = kLineBlock;
  size_t block_size_ = kLineBlock;
  std::vector<SortedLine> lines_;
  SortedLine next_;
  KeyRanks ranks_[3];
};

}  // namespace quill
