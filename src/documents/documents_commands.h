// The commands of the documents area: document types, reading one file now,
// the reading queue, review and row corrections, the documents list, detail,
// account and search, reminders, and the money context.
#pragma once

#include "app/dispatcher.h"

namespace quill {

void register_documents_commands(CommandTable& table);

// Test builds only (registered by the window mode under QUILLOMERE_AUTOMATION):
// automation_keep_reader_busy {path} makes every later reading of that queued
// path keep the reader program asleep until it is ended, as a file the reader
// struggles with does, so that a window test can close the window while it
// is read. It waits for the reader thread to be idle before it takes effect.
void register_documents_automation_commands(CommandTable& table);

}  // namespace quill
