// The state of a connection's data; see data_state.h.
#include "db/data_state.h"

#include <sqlite3.h>

namespace quill {

Result<std::optional<DataState>> data_state(Connection& conn) {
  if (conn.in_transaction()) return std::optional<DataState>();
  auto others = conn.query_int64("PRAGMA data_version");
  if (!others.ok()) return others.failure();
  auto schema = conn.query_int64("PRAGMA schema_version");
  if (!schema.ok()) return schema.failure();
  return std::optional<DataState>(DataState{conn.serial(), sqlite3_total_changes(conn.get()), *others, *schema});
}

}  // namespace quill
