// The one step of every walk down a folder tree: a sub-folder opened by its
// name in an open folder, never through a link. Walking by descriptors, each
// step relative to the folder the walk stands in, leaves no window in which a
// folder on the way can be swapped for a link that leads elsewhere.
//
// Thread safety: stateless; any thread.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/unique_fd.h"

namespace quill {

// Opens the folder `name` in `dirfd` without following a link. With
// `make_mode` (not 0) a missing folder is made first with that mode, and with
// `sync_made` its parent is then synced (sync_folder_fd) so the new name
// survives a power cut. An empty descriptor with errno set on failure; a link
// there answers ELOOP or ENOTDIR.
UniqueFd open_folder_step(int dirfd, const std::string& name, mode_t make_mode = 0, bool sync_made = false);

}  // namespace quill
