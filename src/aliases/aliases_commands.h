// The commands of the shared-as names (contacts_*). What the areas below call
// of the names (the contact rules, the shared-as names, the database's tidy and
// the restore's carry) src/root builds in area_hooks.h.
//
// Thread safety: registering runs during set-up, before any command or thread
// runs; the commands themselves take the Database lock.
#pragma once

#include "app/dispatcher.h"

namespace quill {

void register_aliases_commands(CommandTable& table);

}  // namespace quill
