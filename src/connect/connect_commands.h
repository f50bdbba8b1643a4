// The connect screen's commands: connect_targets and connect_client.
#pragma once

#include "app/dispatcher.h"

namespace quill {

void register_connect_commands(CommandTable& table);

}  // namespace quill
