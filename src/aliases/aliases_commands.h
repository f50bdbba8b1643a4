// The commands of the shared-as names (contacts_*) and the ledger list, and
// the shared-as area's part of storing a statement: the contact-rules hook the
// documents area calls inside its storing transaction.
#pragma once

#include "app/dispatcher.h"

namespace quill {

// Registers every contacts_* command and ledger_list, and fills the
// contact-rules hook of documents/neighbours.h (the table is built once, during
// set-up, before any command or thread runs).
void register_aliases_commands(CommandTable& table);

}  // namespace quill
