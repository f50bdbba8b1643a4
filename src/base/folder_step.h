// The one step of every walk down a folder tree: a sub-folder opened by its
// name in an open folder, never through a link. Walking by descriptors, each
// step relative to the folder the walk stands in, leaves no window in which a
// folder on the way can be swapped for a link that leads elsewhere.
//
// Thread safety: stateless; any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace quill {

// Opens the folder `name` in `dirfd` without following a link. With
// `make_mode` (not 0) a missing folder is made first with that mode, and with
// `sync_made` its parent is then synced (sync_folder_fd) so the new name
// survives a power cut. An empty descriptor with errno set on failure; a link
// there answers ELOOP or ENOTDIR.
UniqueFd open_folder_step(int dirfd, const std::string& name, mode_t make_mode = 0, bool sync_made = false);

// What an entry of a folder is, read without following a link.
enum class FolderEntryKind { folder, file, link, other };

struct FolderEntry {
  std::string name;
  FolderEntryKind kind = FolderEntryKind::other;
};

// The entries of the open folder `dirfd` (which stays open and keeps its
// place), without "." and "..", sorted by the bytes of their names. An entry
// removed between the listing and the look at it is left out. The system's
// failure when the folder cannot be read.
Result<std::vector<FolderEntry>> folder_entries(int dirfd);

}  // namespace quill
