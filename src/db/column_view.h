// Reading a column's text where the statement holds it, for loops over many
// rows that copy only what they keep.
//
// Thread safety: as the Statement.
#pragma once

#include <sqlite3.h>

#include <string_view>

#include "db/sqlite.h"

namespace quill {

// The column's text without a copy: valid until the statement steps again or
// is reset. Empty for NULL.
inline std::string_view column_view(Statement& stmt, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), col));
  if (text == nullptr) return {};
  return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt.get(), col)));
}

}  // namespace quill
