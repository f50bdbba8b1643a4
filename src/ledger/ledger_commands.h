// The ledger area's commands (the ledger list, accounts, categories, category
// rules and attachments) and its part of start-up: filing a stored statement's rows by
// the category rules inside the statement's own storing transaction.
//
// Thread safety: register and install during set-up, before any command or
// thread runs.
#pragma once

#include "app/dispatcher.h"
#include "app/startup.h"

namespace quill {

void register_ledger_commands(CommandTable& table);

// Fills the documents area's category-rules hook with apply_category_rules,
// so every statement stored or read again is filed by the rules before its
// transaction commits. `hooks` is taken so that start-up installs it in the
// same place as every other area's start-up work.
void install_ledger_startup(StartupHooks& hooks);

}  // namespace quill
