// The commands of the shared-as names (contacts_*), and the shared-as area's
// hooks in the areas below it: the contact-rules hook the documents area calls
// inside its storing transaction, the shared-as names it shows a statement's
// rows with, the database's tidy and the restore's carry.
//
// Thread safety: both functions run during set-up, before any command or
// thread runs; the commands themselves take the Database lock.
#pragma once

#include "app/dispatcher.h"
#include "app/startup.h"

namespace quill {

// Registers every contacts_* command, and fills the hooks (so a table built
// without start-up, as in tests, stores statements with their names too).
void register_aliases_commands(CommandTable& table);

// Fills the hooks during set-up, before the database is opened and before the
// reading queue can store a statement.
void install_aliases_startup(StartupHooks& hooks);

}  // namespace quill
