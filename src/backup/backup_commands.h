// The backup commands of the page: backup_make and backup_check run on the
// asynchronous runtime (they read and write whole libraries), backup_inspect
// on the commands worker (it reads 24 bytes, the header and 27 bytes), and so do
// the two export commands.
//
// Thread safety: registration happens once, while the table is built.
#pragma once

#include "app/dispatcher.h"

namespace quill {

void register_backup_commands(CommandTable& table);

// Test builds only (registered by the window mode under QUILLOMERE_AUTOMATION):
// automation_restore_obstacle {step, path} makes a restore stop part-way;
// automation_hold {step} makes the first backup or restore step of that name
// (the names backup_step and restore_step are called with) wait there until
// release_backup_automation_hold, and automation_holding answers whether a
// command waits there now.
void register_backup_automation_commands(CommandTable& table);
// Lets every held step go on, for good: the window mode calls it once its
// window has closed.
void release_backup_automation_hold();

}  // namespace quill
