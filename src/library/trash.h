// The trash: the hidden folder `.trash` directly in the library root. A
// trashed file keeps its sub-folders below `.trash` and is named
// "{milliseconds since 1970}__{own name}"; its trash id is that path inside
// `.trash` with "/" separators. Where the stamp and the name together are
// longer than a name may be (a name of 241 to 255 bytes), the file keeps its
// own name inside a folder named "." and the stamp alone
// (".1798132833647/{own name}"): the library never holds a name beginning
// with ".", so no folder of the person's is ever read as one. Both forms are
// read back to the same source path. Trashing hides the document record
// (`deleted_at`); restoring puts the file back where it came from, never over
// something that has appeared there meanwhile.
//
// Moves never replace: two files of one name trashed from one folder within
// the same millisecond both survive (the later one takes the next free stamp).
// Stamps never go backwards within a run: each trashing takes the clock's
// stamp, or the one after the last stamp given when that is later, so a
// later trashing always lists above an earlier one, however many came within
// one millisecond. A trashed link is moved as the link itself, never as the
// file it points to.
//
// Thread safety: the operations keep no state but the last stamp given (an
// atomic); the commands run on the main thread and take the Database lock
// only around record updates and the log.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"
#include "library/granted_folder.h"

namespace quill {

inline constexpr const char* kTrashFolder = ".trash";
inline constexpr const char* kNotInTrash = "that is not something in the trash";

struct TrashEntry {
  std::string id;
  std::string original_name;
};
void to_json(nlohmann::ordered_json& j, const TrashEntry& e);

// Moves the entry at `path` (inside the folder) into the trash; answers its
// trash id. Changes no database row and sends no event.
Result<std::string> move_to_trash(const GrantedFolder& folder, const std::filesystem::path& path);

// The path of the trashed file (or link) the id names inside `.trash`.
Result<std::filesystem::path> resolve_trash_id(const GrantedFolder& folder, std::string_view id);

// Every entry of the trash, newest first (see the ordering in trash.cpp).
Result<std::vector<TrashEntry>> list_trash(const std::filesystem::path& root);

// The text after the first "__" of a file name, or the whole name.
std::string trash_display_name(std::string_view name);
// The library-relative path a trash id was trashed from.
std::string trash_source_path(std::string_view id);
// True iff `name` is "." followed by digits only: the folder that holds a
// trashed file whose name did not fit beside its stamp.
bool is_trash_stamp_folder(std::string_view name);
// Removes the stamp folder that held `entry` (its full path) once it is
// empty; anything else is left. Never fails.
void remove_emptied_stamp_folder(const GrantedFolder& folder, const std::filesystem::path& entry);

// True when a document with that path has its figures kept without a file.
bool figures_kept(Connection& conn, const std::string& document_path);

Result<std::string> library_trash(App& app, Database& db, const std::string& relative);
Result<std::string> library_restore(App& app, Database& db, const std::string& trash_id);
Result<std::vector<TrashEntry>> library_trash_list(App& app);

}  // namespace quill
