// Re-reading the library after an update: a new version may read statements
// better than the one that filed them, so once per version, the first time the
// database is open, every live PDF of the library is queued for reading again.
// Filing then decides document by document what the new reading replaces (a
// person's review survives unless the new reading proves itself).
//
// Re-reading what changed: a document's record keeps the content hash of the
// bytes it was read from (filing.h). files_read_from_other_bytes finds the
// live PDFs whose file no longer holds those bytes (written in place, replaced,
// truncated, renamed over), for the reading queue to read again; it runs on
// the reader thread when the library watcher has seen changes and once the
// database is open at start (recheck_read_files, reading_queue.h).
//
// Called by the setup hook when no vault exists and after every successful
// unlock, without the database lock held and after the Reader state exists.
// It never fails its caller: every problem is written to standard error. It
// returns at once; the reading happens on the reader thread.
//
// Thread safety: takes the database lock, then (never together) the queue's lock.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "documents/read_source.h"

namespace quill {

// The vault's unlock hook (reread_after_update, vault/unlock_hooks.h), which a
// start without a vault runs too, runs documents_after_open, as src/root builds it.
inline constexpr const char* kLibraryReadByVersion = "library_read_by_version";

void reread_library_after_update(App& app);

// The same with an explicit version text, for tests.
void reread_library_after_update_as(App& app, std::string_view version);

// The library-relative paths, in path order, of the live documents ending in
// ".pdf" whose file is there and hashes to other than the record's content
// hash. A file whose identity equals the one in `verified` is taken as
// unchanged without hashing; every file found to match the record with a
// settled identity (read_source.h) is noted there. A file that cannot be
// reached or hashed, or that changes while it is hashed, is passed over (its
// change brings another check). Nothing while the database is closed or busy;
// once the App's stop is asked, no file after the one being hashed.
// Takes the database lock only to list the records, never while hashing.
std::vector<std::string> files_read_from_other_bytes(App& app, std::unordered_map<std::string, FileIdentity>& verified);

// What the documents area does once the database is open (at start without a
// vault, after each unlock): the re-read after an update, then a check of
// every read document's file.
void documents_after_open(App& app);

}  // namespace quill
