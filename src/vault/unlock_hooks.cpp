// The hooks by which other areas act on a lock or an unlock; see unlock_hooks.h. A file of its own, since the
// vault cannot include the areas built on it.
#include "vault/unlock_hooks.h"

namespace quill {
namespace {

std::atomic<UnlockHook> g_reread{nullptr};
std::atomic<UnlockHook> g_cancel_restore{nullptr};

}  // namespace

void set_reread_after_update_hook(UnlockHook hook) {
  g_reread.store(hook);
}
void set_cancel_prepared_restore_hook(UnlockHook hook) {
  g_cancel_restore.store(hook);
}

void reread_after_update(App& app) {
  if (UnlockHook hook = g_reread.load()) hook(app);
}

void cancel_prepared_restore(App& app) {
  if (UnlockHook hook = g_cancel_restore.load()) hook(app);
}

}  // namespace quill
