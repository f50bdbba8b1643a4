// Re-reading the library after an update: a new version may read statements
// better than the one that filed them, so once per version, the first time the
// database is open, every live PDF of the library is queued for reading again.
// Filing then decides document by document what the new reading replaces (a
// person's review survives unless the new reading proves itself).
//
// Called by the setup hook when no vault exists and after every successful
// unlock, without the database lock held and after the Reader state exists.
// It never fails its caller: every problem is written to standard error. It
// returns at once; the reading happens on the reader thread.
//
// Thread safety: takes the database lock, then (never together) the queue's lock.
#pragma once

#include <string_view>

#include "app/app.h"

namespace quill {

// The vault's unlock hook forwarder is named reread_after_update
// (vault/unlock_hooks.h); this is the body installed behind it.
inline constexpr const char* kLibraryReadByVersion = "library_read_by_version";

void reread_library_after_update(App& app);

// The same with an explicit version text, for tests.
void reread_library_after_update_as(App& app, std::string_view version);

}  // namespace quill
