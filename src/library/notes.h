// Notes and text files: a new note is a Markdown file at the top of the
// library named from its title's slug; any library file can be read as UTF-8
// text or have its whole content replaced. Writes go through a hidden
// temporary file renamed into place, so a crash never leaves half a note.
//
// Thread safety: runs on the main thread; only library_new_note takes the
// Database lock, and only around its action-log row.
#pragma once

#include <string>

#include "app/app.h"
#include "app/result.h"
#include "db/database.h"

namespace quill {

inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

// Answers the new note's library-relative path (a plain file name).
Result<std::string> library_new_note(App& app, Database& db, const std::string& title);
Result<std::string> library_read_text(App& app, const std::string& relative);
Status library_write_text(App& app, const std::string& relative, const std::string& contents);

}  // namespace quill
