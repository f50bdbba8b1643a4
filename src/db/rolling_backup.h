// Forgetting a document in the pre-upgrade copy `quillomere.backup`, so that
// forgetting leaves nothing of it in the application data folder.
//
// Thread safety: runs with the caller's held connection.
#pragma once

#include <string_view>

#include "app/app.h"
#include "db/sqlite.h"

namespace quill {

// Never fails its caller: problems go to standard error as
// "could not forget {} in the backup: {}".
void forget_in_rolling_backup(App& app, Connection& conn, std::string_view relative);

}  // namespace quill
