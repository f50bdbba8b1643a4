// Re-linking documents whose files were moved or renamed outside the
// application: a live document that expects a file and finds none at its path
// is moved to the one new file that has exactly its content hash, when exactly
// one missing document has that hash. A copy made as well as a move (two new
// files), or two missing documents with one content, re-link nothing.
//
// Thread safety: called with the Database lock held (the caller's connection).
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "db/sqlite.h"
#include "library/granted_folder.h"
#include "library/listing.h"

namespace quill {

// Fills missing content hashes of documents whose files are present, then
// re-links; answers the number of documents re-linked, or the database error.
// Documents whose path lies in a part of the library the walk could not read
// (`troubles`) are neither given hashes nor taken as missing. Each re-link and
// its action-log row commit together.
Result<int64_t> match_moved_documents(Connection& conn, const GrantedFolder& folder,
                                      const std::vector<LibraryFile>& walked,
                                      const std::vector<WalkTrouble>& troubles = {});

}  // namespace quill
