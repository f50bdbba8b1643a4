// Forcing what was written to the disk: a file's bytes before it is given its
// name, a folder's entries (names made, renamed or removed) after. Every sync
// of the application goes through here, behind a seam a test can watch or
// make fail.
//
// Thread safety: stateless apart from the test seams (atomics); any thread.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace quill {

// Forces the folder's entries (names made, renamed or removed) to the disk.
// Failure: the operating system's own text; a file system that cannot sync a
// folder at all (EINVAL) counts as success.
Status sync_folder(const std::filesystem::path& folder);

// Forces a finished file's bytes to the disk, before it is given its name.
// Failure: the operating system's own text.
Status sync_file(const std::filesystem::path& file);

// The same for a folder already open (`fd` stays open): 0, or the error code.
int sync_folder_fd(int fd);

// Forces the bytes of a file already open (`fd` stays open) to the disk: 0,
// or the error code.
int sync_file_fd(int fd);

// Makes every folder sync call `fsync_folder` in place of fsync (nullptr: fsync
// again), so that a test can meet a file system that refuses to sync folders.
// Not for production code.
void TEST_set_folder_fsync(int (*fsync_folder)(int fd));

// Makes every file sync (sync_file, sync_file_fd) call `fsync_file` in place of
// fsync (nullptr: fsync again), so that a test can see which files are forced
// to the disk, and when, or meet a drive that fails to. Not for production code.
void TEST_set_file_fsync(int (*fsync_file)(int fd));

}  // namespace quill
