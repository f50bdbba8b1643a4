// The state of a connection's data; see data_state.h.
#include "db/data_state.h"

#include <sqlite3.h>

namespace quill {

Result<std::optional<DataState>> data_state(Connection& conn) {
  // An empty value inside an ok result: the caller has no state to compare or keep by, which is
  // not an error.
  if (conn.in_transaction()) return std::optional<DataState>();
  auto others = conn.query_int64("PRAGMA data_version");
  if (!others.ok()) return others.failure();
  auto schema = conn.query_int64("PRAGMA schema_version");
  if (!schema.ok()) return schema.failure();
  // data_version does not move for this connection's own commits, so its own writes are counted by
  // total_changes.
  return std::optional<DataState>(DataState{conn.serial(), sqlite3_total_changes(conn.get()), *others, *schema});
}

const std::string* kept_answer(Connection& conn, std::string_view name, const DataState& state) {
  const auto& kept = conn.kept_answers().by_name;
  auto it = kept.find(name);
  if (it == kept.end() || it->second.state != state) return nullptr;
  // Points into the connection's map, so it holds only until the answer under this name is
  // replaced or the connection closes.
  return &it->second.text;
}

void keep_answer(Connection& conn, std::string_view name, const DataState& state, std::string text) {
  // The state must be read before the text: a commit in between then only makes the answer look
  // outdated.
  conn.kept_answers().by_name.insert_or_assign(std::string(name), KeptAnswers::Kept{state, std::move(text)});
}

}  // namespace quill
