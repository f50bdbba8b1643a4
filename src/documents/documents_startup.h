// The documents area's part of start-up: the reading queue's state is created
// with the other managed states and stopped on the way out. The re-read after
// an update, at start-up when no vault exists and after every unlock, is one
// hook of the App's (vault/unlock_hooks.h), which setup_app runs too.
//
// Thread safety: call once during set-up, before any command or thread runs.
#pragma once

#include "app/startup.h"

namespace quill {

// Fills the documents hooks of `hooks`. The re-read once the database opens
// and the check after the library's changes are the App's (root/area_hooks.h).
void install_documents_startup(StartupHooks& hooks);

}  // namespace quill
