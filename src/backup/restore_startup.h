// What start-up asks of the restore: finish a plan the last run left, delete
// the undo copy of an earlier run, create Pending, and drop a prepared restore
// whenever the vault locks.
//
// Thread safety: install_restore_startup runs once, while the hooks are built.
#pragma once

#include "app/setup.h"

namespace quill {

void install_restore_startup(StartupHooks& hooks);

}  // namespace quill
