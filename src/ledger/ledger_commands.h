// The ledger area's commands (the ledger list, accounts, categories, category
// rules and attachments). Filing a stored statement's rows by the category rules
// is the documents area's Neighbours, which src/root builds (area_hooks.h).
//
// Thread safety: register during set-up, before any command or thread runs.
#pragma once

#include "app/dispatcher.h"

namespace quill {

void register_ledger_commands(CommandTable& table);

}  // namespace quill
