// The library_* commands of the page: each reads its arguments by their
// camelCase keys and calls its body in src/library/.
//
// Thread safety: registration runs once while the table is built; the
// commands run on the commands worker like every Serial command.
#pragma once

#include "app/dispatcher.h"

namespace quill {

void register_library_commands(CommandTable& table);

}  // namespace quill
