// The library_* commands of the page: each reads its arguments by their
// camelCase keys and calls its body in src/library/.
#pragma once

#include "app/dispatcher.h"

namespace quill {

void register_library_commands(CommandTable& table);

}  // namespace quill
