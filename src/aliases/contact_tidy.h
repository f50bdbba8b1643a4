// Tidying of shared-as names: contact lines whose key no stored description
// carries any more, and contacts that no line and no rule uses. Runs on any
// schema version (each table is touched only when it exists), on "main" or on
// an attached copy ("rolling_backup", "incoming").
//
// Thread safety: as the Connection passed in (the caller holds the Database lock).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

// The schemas a shared-as operation may name: the open database, a restored
// database attached during a restore, and the pre-upgrade copy. The name goes
// into the SQL text, so anything else is refused as a fault of the caller.
inline constexpr std::string_view kSchemaMain = "main";
inline constexpr std::string_view kSchemaIncoming = "incoming";
inline constexpr std::string_view kSchemaRollingBackup = "rolling_backup";

// Returns `schema` as text. Throws FatalFault for any name but the three above.
std::string checked_schema(std::string_view schema);

// The setting that keeps the highest contact number ever handed out.
inline constexpr std::string_view kContactsHighest = "contacts.highest";

// The value of "contacts.highest": an optional "+" or "-" and decimal digits
// in the signed 64-bit range; anything else (or nothing) counts as 0.
int64_t contacts_highest_value(const std::optional<std::string>& stored);

// (highest contact number in the schema, the value of "contacts.highest").
Result<std::pair<int64_t, int64_t>> highest_contact_number(Connection& conn, std::string_view schema);

// Raises "contacts.highest" and deletes contacts in use by nothing; answers the
// number deleted.
Result<int64_t> tidy_contacts(Connection& conn, std::string_view schema);

// Deletes contact lines (or, below schema 6, `aliases` rows) that no stored
// description matches, then tidies the contacts; answers the rows deleted.
Result<int64_t> tidy_contact_lines(Connection& conn, std::string_view schema);

// Writes into `into`'s settings the highest contact number either schema has
// used, so a restored database never hands out a number either one gave.
Status carry_contacts_highest(Connection& conn, std::string_view from, std::string_view into);

}  // namespace quill
