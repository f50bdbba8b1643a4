// Tidying of shared-as names: contact lines whose key no stored description
// carries any more, and contacts that no line and no rule uses. Runs on any
// schema version (each table is touched only when it exists), on "main" or on
// an attached copy ("rolling_backup", "incoming").
//
// Thread safety: as the Connection passed in (the caller holds the Database lock).
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "app/result.h"
#include "db/sqlite.h"

namespace quill {

// (highest contact number in the schema, the value of "contacts.highest").
Result<std::pair<int64_t, int64_t>> highest_contact_number(Connection& conn, std::string_view schema);

// Raises "contacts.highest" and deletes contacts in use by nothing; answers the
// number deleted.
Result<int64_t> tidy_contacts(Connection& conn, std::string_view schema);

// Deletes contact lines (or, below schema 6, `aliases` rows) that no stored
// description matches, then tidies the contacts; answers the rows deleted.
Result<int64_t> tidy_contact_lines(Connection& conn, std::string_view schema);

}  // namespace quill
