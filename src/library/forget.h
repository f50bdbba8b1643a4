// The end of library files and of the records made from them: deleting a
// trash entry for good (forgetting its document, or keeping the figures read
// from it), emptying the trash, and forgetting a document whose file has
// already left the library. Forgetting removes the document record (its text,
// transactions and attachment links go with it by the schema's cascades),
// tidies the shared-as names nothing uses any more, clears the write-ahead log,
// and repeats the forgetting in the pre-upgrade copy.
//
// A reminder that names the document would make the engine refuse the delete;
// the reminder's document link is cleared in the same transaction as the
// delete, so forgetting either happens whole or is reported as failed.
//
// Deleting a trash entry forgets the trashed file's own record only: the one
// its trashing hid, or a live one with no file at its path. After a replacing
// import the live record at that path stands for the new file and is kept.
// The record updates and the action-log row commit together.
//
// Thread safety: runs on the commands worker. library_trash_delete and
// library_trash_empty delete files before they take the Database lock;
// library_forget holds it from its first query to its change event.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"
#include "library/granted_folder.h"

namespace quill {

// Deletes the trashed file (or link) for good; answers the document path it came from.
Result<std::string> delete_trash_entry(const GrantedFolder& folder, const std::string& trash_id);

Result<std::string> library_trash_delete(App& app, Database& db, const std::string& trash_id, bool keep_figures);
Result<int64_t> library_trash_empty(App& app, Database& db);
Status library_forget(App& app, Database& db, const std::string& relative);

}  // namespace quill
