// Start-up hooks for a test that runs setup_app or finish_app with the parts
// of only some subsystems: every hook the test leaves empty is filled with one
// that does nothing (no library to finish a restore in or to watch, no vault
// but the data folder's file, no thread that runs), since the start faults on
// an empty one.
#pragma once

#include "app/startup.h"

namespace quill::testing {

StartupHooks doing_nothing_but(StartupHooks given);

}  // namespace quill::testing
