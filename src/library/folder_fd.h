// Open descriptors of folders and files below a granted folder, reached
// without following any link on the way. Resolving a path first and then
// acting on it by name leaves a window in which a folder on the way can be
// swapped for a link that leads out of the library; every library write,
// rename and delete therefore acts relative to a descriptor opened here, so
// the folder it lands in is the folder that was checked.
//
// The paths given here are canonical (the resolvers of granted_folder.h have
// already resolved every link), so a link met on the way can only have been
// planted since: it is refused with the folder's "outside" sentence. Where the
// kernel has openat2 the whole path is opened in one call with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS; elsewhere each part is opened in turn
// by the walks' one step (open_folder_step, base/folder_step.h), holding one
// descriptor at a time.
//
// Reading refuses anything that is not a regular file: a named pipe would
// block the opener (and with it every command waiting on the database lock),
// and a device or socket has no content of its own. Files are opened with
// O_NONBLOCK and checked with fstat before a byte is read.
//
// Thread safety: stateless apart from the cached answer to "does the kernel
// have openat2" (an atomic); any thread.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "base/result.h"
#include "base/unique_fd.h"
#include "library/granted_folder.h"

namespace quill {

// "That is a named pipe, socket or device, not a file.": the sentence for a
// special file named where a file is expected.
extern const char* const kNotAFile;

// Whether missing folders on the way are made.
enum class MakeFolders { No, Yes };

// Opens the folder `root`/`relative` (`relative` made of plain names; empty
// for the root itself) without following a link. With MakeFolders::Yes every
// missing part is created. A link on the way answers the "outside" sentence,
// a missing part "path does not exist", other failures the system's text.
Result<UniqueFd> open_folder_below(const std::filesystem::path& root, const std::filesystem::path& relative,
                                   MakeFolders make = MakeFolders::No);

// An entry named by its folder's descriptor and its own name.
struct EntryAt {
  UniqueFd folder;
  std::string name;
};

// The open folder holding `path` (canonical, inside the folder's root, not
// the root itself) and the entry's name. The entry itself is not opened.
Result<EntryAt> open_parent_in(const GrantedFolder& folder, const std::filesystem::path& path,
                               MakeFolders make = MakeFolders::No);

// Opens the regular file `name` in `dirfd` for reading without following a
// link (O_NONBLOCK, then fstat). Folders answer the system's "Is a directory";
// named pipes, sockets and devices answer kNotAFile.
Result<UniqueFd> open_regular_at(int dirfd, const std::string& name);

// Opens the regular file at `path` (links followed) the same way; for files
// outside the library (an import's source).
Result<UniqueFd> open_regular_file(const std::filesystem::path& path);

// Opens the regular file at the canonical `path` inside the folder through
// open_parent_in and open_regular_at.
Result<UniqueFd> open_regular_in(const GrantedFolder& folder, const std::filesystem::path& path);

// Forces the part-by-part walk even where openat2 exists, so that the tests
// exercise both ways. Not for production code.
void TEST_force_part_by_part(bool force);

}  // namespace quill
