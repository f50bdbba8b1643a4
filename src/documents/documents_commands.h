// The commands of the documents area: document types, reading one file now,
// the reading queue, review and row corrections, the documents list, detail,
// account and search, reminders, and the money context.
#pragma once

#include "app/dispatcher.h"

namespace quill {

void register_documents_commands(CommandTable& table);

}  // namespace quill
