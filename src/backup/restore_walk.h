// The walk of a restore over the library: folders opened part by part below
// one root without following a link (open_folder_step, base/folder_step.h), kept
// open while a restore touches the same few folders for thousands of files,
// and the look before a restore that finds a move the library as it stands
// can no longer take.
//
// Thread safety: a FolderCache belongs to one thread; the functions keep no
// state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/folder_step.h"
#include "base/result.h"
#include "library/folder_fd.h"

namespace quill {

// What a link or a non-folder met on the way answers.
inline constexpr const char* kOutsideLibrary = "path is outside the granted folder";

// parts[0..count) joined with "/".
std::string joined_parts(const std::vector<std::string>& parts, size_t count);

// The plain names of a library-relative path split at "/", or nothing when a
// part is empty, ".", ".." or holds a NUL.
std::optional<std::vector<std::string>> plain_parts(std::string_view path);

// The folder `root`/`parts[0..count)` opened part by part without following
// a link. With `make`, missing parts are created readable by their owner only
// (0700). A link or a non-folder on the way answers (of kind outside) "path is outside the
// granted folder"; a missing part (without `make`) the system's text, and sets
// `missing` when given.
Result<UniqueFd> open_folder_parts(const std::filesystem::path& root, const std::vector<std::string>& parts,
                                   size_t count, bool make, bool* missing = nullptr);

// Folders below one root, each opened once and kept open while the cache
// lives (a restore touches the same few folders for thousands of files),
// walked part by part without following a link as open_folder_parts does.
class FolderCache {
 public:
  explicit FolderCache(std::filesystem::path root) : root_(std::move(root)) {}
  // The folder parts[0..count) below the root; the descriptor stays owned by
  // the cache. Failures as open_folder_parts, except that a folder made here
  // is not synced: the caller syncs the file system once when done.
  Result<int> open(const std::vector<std::string>& parts, size_t count, bool make, bool* missing = nullptr);
  // Drops the folder parts[0..count) and everything cached below it (it was
  // removed).
  void forget(const std::vector<std::string>& parts, size_t count);
  // Closes every folder when more than a few hundred are open, so a very wide
  // tree does not run out of descriptors. Invalidates every descriptor open()
  // answered: called between files, never while one is in use.
  void trim();
  // Forces everything written on the root's file system to the disk.
  Status sync();

 private:
  std::filesystem::path root_;
  std::unordered_map<std::string, UniqueFd> open_;
};

// A move that cannot be carried out on the library as it stands now: a
// folder on the way to the file is now a file or a link (`folder` true, `path`
// that folder), or the file itself is now a folder (`folder` false, `path` the
// file). Missing folders are fine: a move creates them.
struct BlockedMove {
  bool folder = false;
  std::string path;
  std::string now;  // "a file", "a link", "a folder", …
};
std::optional<BlockedMove> move_blocked(FolderCache& library, const std::vector<std::string>& parts);
// "The backup has a folder "docs" where your library now has a file, so
// nothing was restored. Move or rename it, then restore again."
std::string blocked_sentence(const BlockedMove& blocked);

// move_blocked for every path of `moves` (plain library paths); the first
// sentence found, or ok. Run before anything of a restore changes, so a
// restore that cannot be carried out whole is refused with nothing changed.
Status check_moves_fit(const std::filesystem::path& root, const std::vector<std::string>& moves);

}  // namespace quill
