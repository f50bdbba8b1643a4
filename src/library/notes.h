// Notes and text files: a new note is a Markdown file at the top of the
// library named from its title's slug; any library file can be read as UTF-8
// text, have its whole content replaced, or have a text kept beside it as a
// new file, so that text the note itself cannot take is never lost. Writes go
// through a hidden temporary file renamed into place, so a crash never leaves
// half a note.
//
// Thread safety: runs on the commands worker; only library_new_note takes the
// Database lock, and only around its action-log row.
#pragma once

#include <string>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

// Answers the new note's library-relative path (a plain file name).
Result<std::string> library_new_note(App& app, Database& db, const std::string& title);
Result<std::string> library_read_text(App& app, const std::string& relative);
Status library_write_text(App& app, const std::string& relative, const std::string& contents);
// Writes `contents` as a new file in the folder that holds `relative` (which
// need not exist), named by free_file_name from its name ("plan (2).md"), and
// answers the new file's library-relative path. Never replaces anything: a
// name taken meanwhile moves on to the next free one.
Result<std::string> library_write_copy(App& app, const std::string& relative, const std::string& contents);

}  // namespace quill
