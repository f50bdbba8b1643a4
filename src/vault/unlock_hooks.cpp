// The hooks by which other areas act on a lock or an unlock; see unlock_hooks.h. A file of its own, since the
// vault cannot include the areas built on it.
#include "vault/unlock_hooks.h"

#include "app/app.h"

namespace quill {

void reread_after_update(App& app) {
  app.state<UnlockHooks>().reread_after_update(app);
}

void cancel_prepared_restore(App& app) {
  app.state<UnlockHooks>().cancel_prepared_restore(app);
}

}  // namespace quill
