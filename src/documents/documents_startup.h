// The documents area's part of start-up: the reading queue's state is created
// with the other managed states, and the library is re-read after an update,
// at start-up when no vault exists and after every unlock.
//
// Thread safety: call once during set-up, before any command or thread runs.
#pragma once

#include "app/startup.h"

namespace quill {

// Fills the documents hooks of `hooks` and installs the re-read behind the
// vault's unlock hook.
void install_documents_startup(StartupHooks& hooks);

}  // namespace quill
