// The documents area's part of start-up; see documents_startup.h. Its own file, so the reading queue's state and
// its stop are set up in one place.
#include "documents/documents_startup.h"

#include "documents/reading_queue.h"

namespace quill {

void install_documents_startup(StartupHooks& hooks) {
  hooks.manage_reader = [](App& app) { app.manage<Reader>(); };
  hooks.stop_reader = [](App& app) { stop_reading_queue(app); };
}

}  // namespace quill
