// Helpers for database tests: keys, raw plain/encrypted files, schema reads.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "base/secret.h"
#include "db/sqlite.h"

namespace quill::testing {

inline DatabaseKey test_key(unsigned char seed) {
  DatabaseKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(seed + i * 7);
  return key;
}

// Names of the tables (or indexes) in the main schema, without the engine's own.
inline std::set<std::string> schema_names(Connection& conn, const char* type) {
  std::set<std::string> names;
  auto stmt = conn.prepare("SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%'");
  (void)stmt->bind(1, type);
  while (*stmt->step()) names.insert(stmt->column_text(0));
  return names;
}

}  // namespace quill::testing
