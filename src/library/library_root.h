// Where the library is: `config.json` in the application data folder names the
// root the person chose ({"root": path} or null); without one the default root
// is a folder "Quillomere" in the person's Documents folder (else the home
// folder). This file also proposes, adopts and moves the library folder, and
// recognises folders kept in sync by a cloud service. Nothing is kept in memory:
// every operation reads `config.json` afresh.
//
// Thread safety: the functions may run on any thread; the commands run on the
// commands worker one at a time, which is all that guards `config.json`.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"
#include "library/granted_folder.h"

namespace quill {

// The path of `config.json`, creating the application data folder.
Result<std::filesystem::path> library_config_path(App& app);

// The configured root, or nothing when no folder has been chosen. Failures:
// the system's read error or the JSON reader's error (also for a second "root").
Result<std::optional<std::filesystem::path>> read_config(App& app);
// The same for the file at `path`.
Result<std::optional<std::filesystem::path>> read_config_file(const std::filesystem::path& path);

// Writes {"root": root}, pretty-printed with two spaces, through a temporary
// file renamed over the old one.
Status write_config(App& app, const std::optional<std::filesystem::path>& root);

// Documents/Quillomere, else home/Quillomere (not created), else "unknown path".
Result<std::filesystem::path> default_library_root(App& app);

// The configured root, else the default root when it is there. The root is
// answered as configured, not canonicalised. Nothing is created here: the
// library folder is made only by the person's own choice (library_choose_root,
// library_set_root), so a start that only looked never leaves a folder behind
// that a later question would offer as if it were the library. Without a
// configured root and with no default folder it fails (not_found) with
// kNoLibrarySentence. A configured root that is not there fails with
// `missing_library_sentence` until the person says where the library is now or
// starts an empty one there.
Result<std::filesystem::path> library_root_path(App& app);

inline constexpr const char* kNoLibrarySentence =
    "No library folder has been chosen yet: choose where your documents live first.";

// "Quillomere cannot find your library folder at {root}."
std::string missing_library_sentence(const std::filesystem::path& root);

// The library root granted under the label "library"; the error as its text.
Result<GrantedFolder> library_folder(App& app);

// The same, or nothing while no folder has been chosen and the default folder
// is not there: the lists of such a library are empty, not failed.
Result<std::optional<GrantedFolder>> chosen_library_folder(App& app);

// True iff the live documents of the records name at least one file and not
// one of those files is at its path below `root` (a missing `root` holds none).
// A closed database (a locked vault) tells nothing: false.
bool holds_none_of_the_records(Database& db, const std::filesystem::path& root);

// "OneDrive", "Dropbox", "Google Drive", "iCloud Drive", "Nextcloud", "pCloud", or nothing.
std::optional<std::string> cloud_provider_of(const std::filesystem::path& path);

// Copies a folder tree; links are copied as links, never followed. Stops at
// the first failure with the system's text; nothing is undone.
Status copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination);

struct FirstRun {
  bool chosen = false;
  std::string proposed;
  std::optional<std::string> cloud_provider;
  // The chosen root is not there: the start asks where the library is now.
  bool missing = false;
  // Records already exist on this computer (a vault, or an open database that
  // was used): the start asks where their library is rather than starting anew.
  bool records = false;
  // The records name files and `proposed` holds none of them: offered or
  // chosen as the library, every document would show as removed.
  bool holds_none = false;
};
void to_json(nlohmann::ordered_json& j, const FirstRun& f);

struct LibraryRoot {
  std::string path;
  std::optional<std::string> cloud_provider;
};
void to_json(nlohmann::ordered_json& j, const LibraryRoot& r);

inline constexpr const char* kNotEmptySentence = "that folder is not empty — choose an empty folder";
inline constexpr const char* kInsideLibrarySentence = "That folder is inside the library — choose a folder outside it.";

// The sentence the start shows when `config.json` at `path` cannot be read
// for `why` (the system's or the JSON reader's text, kept whole): which file,
// where, and what mending or removing it does.
std::string unreadable_config_sentence(const std::filesystem::path& path, const std::string& why);

// Failure: the path's error, `unreadable_config_sentence`, or the default root's error.
Result<FirstRun> library_first_run(App& app, Database& db);

// What a folder offered as the library's place holds of the records' files,
// asked before it is taken; nothing is created or changed.
struct RootCheck {
  bool holds_none = false;
};
void to_json(nlohmann::ordered_json& j, const RootCheck& c);
Result<RootCheck> library_check_root(Database& db, const std::string& path);
Result<LibraryRoot> library_root(App& app);
// Adopts `path` (created when missing) with what it holds; answers its canonical path.
Result<std::string> library_choose_root(App& app, Database& db, const std::string& path);
// Moves the library into the empty or new folder `new_root`; answers its canonical path.
Result<std::string> library_set_root(App& app, const std::string& new_root);

}  // namespace quill
