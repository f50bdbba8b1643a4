// The commands of the shared-as names (contacts_*) and the ledger list, and
// the shared-as area's part of storing a statement: the contact-rules hook the
// documents area calls inside its storing transaction.
//
// Thread safety: both functions run during set-up, before any command or
// thread runs; the commands themselves take the Database lock.
#pragma once

#include "app/dispatcher.h"
#include "app/setup.h"

namespace quill {

// Registers every contacts_* command and ledger_list, and fills the
// contact-rules hook (so a table built without start-up, as in tests, stores
// statements with their names too).
void register_aliases_commands(CommandTable& table);

// Fills the contact-rules hook of documents/neighbours.h during set-up,
// before the reading queue can store a statement.
void install_aliases_startup(StartupHooks& hooks);

}  // namespace quill
