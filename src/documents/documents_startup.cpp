#include "documents/documents_startup.h"

#include "documents/reading_queue.h"
#include "documents/reread.h"
#include "vault/unlock_hooks.h"

namespace quill {

void install_documents_startup(StartupHooks& hooks) {
  hooks.manage_reader = [](App& app) { app.manage<Reader>(); };
  hooks.reread_after_update = [](App& app) { reread_library_after_update(app); };
  set_reread_after_update_hook(&reread_library_after_update);
}

}  // namespace quill
