// The state of a connection's data as a value two readings can compare, and
// the answers kept with a connection by it: an answer read from the database
// may be kept and given again while the state it was read in is still the
// state, and is read afresh once anything could have changed it. A kept
// answer lives no longer than its connection, so a lock, which closes it,
// leaves nothing read through it behind.
//
// The state moves with every row this connection writes (through any
// statement, trigger or cascade, even one rolled back), every commit by
// another connection and every change of the schema; it is that of one
// connection alone. The engine counts the rows written in 32 bits: the count
// comes round to the same state only after four billion rows written. Inside
// an open transaction there is none: what is read there may yet be rolled
// back without the state moving.
//
// Thread safety: as the Connection; the kept answers are the connection's.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

struct DataState {
  uint64_t connection = 0;
  int64_t written = 0;
  int64_t others = 0;
  int64_t schema = 0;
  bool operator==(const DataState&) const = default;
};

// Nothing while a transaction is open on `conn`.
Result<std::optional<DataState>> data_state(Connection& conn);

// Answers kept with a connection by their commands' names, each with the
// state it was read in; they go when the connection closes.
struct KeptAnswers {
  struct Kept {
    DataState state;
    std::string text;
  };
  std::map<std::string, Kept, std::less<>> by_name;
};

// The answer kept on `conn` under `name`, when it was read in `state`.
const std::string* kept_answer(Connection& conn, std::string_view name, const DataState& state);
// Keeps `text`, read in `state`, in place of any answer kept under `name`.
void keep_answer(Connection& conn, std::string_view name, const DataState& state, std::string text);

}  // namespace quill
