// Merging today's history into the incoming records of a restore: what the
// present database knows and the backup does not (AI clients and their
// programs, grants, disclosures, the action log, the auto-lock setting and
// the highest contact number), in one transaction over the schemas "main"
// (today's) and "incoming" (the backup's, attached). A client only the backup
// knows keeps its row and gets the default grant, which shares nothing. A
// client is one client by its name: a backup's client that today's database
// knows by the same name under another id takes today's id, its programs and
// disclosures with it, so the merge never meets a UNIQUE clash on the name
// (programs likewise by client and name).
//
// Thread safety: runs on the apply's worker with the Database lock held.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "backup/restore_carry.h"
#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

// The columns `table` has in both schemas "main" and "incoming", in main's
// order, each in double quotes. Failure: the engine's text.
Result<std::vector<std::string>> shared_columns(Connection& conn, std::string_view table);

// Merges today's history (schema "main") into "incoming" and records the
// restore there, in one transaction. Failures: "could not merge today's
// history: {}", the engine's text. `carry` brings the upper areas' own rows
// (the App's RestoreCarry).
Status merge_history(Connection& conn, const RestoreCarry& carry, const std::string& detail);

}  // namespace quill
