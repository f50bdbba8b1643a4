// The start-up parts of each subsystem built into this program, handed to
// setup_app. A subsystem fills its hooks here when it lands; an empty hook is
// skipped at start-up.
#include "app/setup.h"

namespace quill {

StartupHooks build_startup_hooks() {
  StartupHooks hooks;
  return hooks;
}

}  // namespace quill
