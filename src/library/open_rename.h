// Opening a library file with its default application, revealing it in the
// file manager (both through the platform's shell), and giving it a new name
// in its folder. A rename changes only the file on disk and logs it; the next
// listing re-links the document by content hash. A rename never replaces: a
// name taken by the time the file moves is refused like one taken before.
//
// Thread safety: runs on the commands worker; a rename holds the Database lock only
// while it writes its log row.
#pragma once

#include <string>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

Status library_open(App& app, const std::string& relative);
Status library_reveal(App& app, const std::string& relative);
// Answers the new library-relative path.
Result<std::string> library_rename(App& app, Database& db, const std::string& relative, const std::string& new_stem);

}  // namespace quill
