// The backup commands of the page: backup_make and backup_check run on the
// asynchronous runtime (they read and write whole libraries), backup_inspect
// on the main thread (it reads 24 bytes, the header and 27 bytes), and so do
// the two export commands.
//
// Thread safety: registration happens once, while the table is built.
#pragma once

#include "app/dispatcher.h"

namespace quill {

void register_backup_commands(CommandTable& table);

// Test builds only (registered by the window mode under QUILLOMERE_AUTOMATION):
// automation_restore_obstacle {step, path} makes a restore stop part-way.
void register_backup_automation_commands(CommandTable& table);

}  // namespace quill
