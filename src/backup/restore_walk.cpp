// The restore's walk over the library: see restore_walk.h.
#include "backup/restore_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "base/system_error.h"

namespace quill {

std::string joined_parts(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

namespace {

// Opens parts[from..count) below the open folder `at`, one part at a time
// without following a link; each opened folder goes to `keep`, which owns it
// from then on and answers the descriptor to go on from. Failures as
// open_folder_parts.
using KeepFolder = std::function<int(size_t part, UniqueFd folder)>;
Result<int> walk_parts_below(int at, const std::vector<std::string>& parts, size_t from, size_t count, bool make,
                             bool sync_made, bool* missing, const KeepFolder& keep) {
  for (size_t i = from; i < count; ++i) {
    UniqueFd next = open_folder_step(at, parts[i], make ? 0700 : 0, sync_made);
    if (next.get() < 0) {
      const int err = errno;
      if (err == ELOOP || err == ENOTDIR) return fail(kOutsideLibrary, ErrorCode::outside);
      if (err == ENOENT && missing != nullptr) *missing = true;
      return system_failure(err);
    }
    at = keep(i, std::move(next));
  }
  return at;
}

}  // namespace

Result<UniqueFd> open_folder_parts(const std::filesystem::path& root, const std::vector<std::string>& parts,
                                   size_t count, bool make, bool* missing) {
  UniqueFd at(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) return system_failure(errno);
  auto walked = walk_parts_below(at.get(), parts, 0, count, make, true, missing, [&](size_t, UniqueFd folder) {
    at = std::move(folder);
    return at.get();
  });
  if (!walked.ok()) return walked.failure();
  return at;
}

Result<int> FolderCache::open(const std::vector<std::string>& parts, size_t count, bool make, bool* missing) {
  std::string key = joined_parts(parts, count);
  if (auto it = open_.find(key); it != open_.end()) return it->second.get();
  // The deepest folder on the way that is open already.
  size_t have = count;
  int at = -1;
  while (have > 0) {
    --have;
    auto it = open_.find(joined_parts(parts, have));
    if (it != open_.end()) {
      at = it->second.get();
      break;
    }
  }
  if (at < 0) {
    UniqueFd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) return system_failure(errno);
    at = root.get();
    open_.emplace(std::string(), std::move(root));
    have = 0;
  }
  return walk_parts_below(at, parts, have, count, make, false, missing, [&](size_t i, UniqueFd folder) {
    const int fd = folder.get();
    open_.insert_or_assign(joined_parts(parts, i + 1), std::move(folder));
    return fd;
  });
}

void FolderCache::forget(const std::vector<std::string>& parts, size_t count) {
  const std::string key = joined_parts(parts, count);
  const std::string below = key + "/";
  std::erase_if(open_, [&](const auto& entry) { return entry.first == key || entry.first.starts_with(below); });
}

void FolderCache::trim() {
  // A restore's library rarely has more folders than this; a wider one is
  // walked from the root again rather than run out of descriptors.
  constexpr size_t kMostOpen = 256;
  if (open_.size() > kMostOpen) open_.clear();
}

Status FolderCache::sync() {
  int fd = -1;
  UniqueFd own;
  if (auto it = open_.find(std::string()); it != open_.end()) {
    fd = it->second.get();
  } else {
    own = UniqueFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (own.get() < 0) return system_failure(errno);
    fd = own.get();
  }
  // One call for the whole file system instead of one per file and folder:
  // every file written and every name changed below the root is on the disk
  // when it returns, and a write-back error since the last sync is reported.
  if (::syncfs(fd) != 0) return system_failure(errno);
  return Status::Ok();
}

std::optional<BlockedMove> move_blocked(FolderCache& library, const std::vector<std::string>& parts) {
  auto kind = [](mode_t mode) -> std::string {
    if (S_ISLNK(mode)) return "a link";
    if (S_ISREG(mode)) return "a file";
    if (S_ISDIR(mode)) return "a folder";
    return "something that is neither a file nor a folder";
  };
  for (size_t depth = 0; depth + 1 < parts.size(); ++depth) {
    auto parent = library.open(parts, depth, false);
    if (!parent.ok()) return std::nullopt;  // the walk above answered for it
    struct stat st {};
    if (::fstatat(*parent, parts[depth].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) continue;
    return BlockedMove{true, joined_parts(parts, depth + 1), kind(st.st_mode)};
  }
  auto parent = library.open(parts, parts.size() - 1, false);
  if (!parent.ok()) return std::nullopt;
  struct stat st {};
  if (::fstatat(*parent, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    return BlockedMove{false, joined_parts(parts, parts.size()), kind(st.st_mode)};
  return std::nullopt;
}

std::string blocked_sentence(const BlockedMove& blocked) {
  return std::string("The backup has a ") + (blocked.folder ? "folder" : "file") + " \"" + blocked.path +
         "\" where your library now has " + blocked.now + ", so nothing was restored. Move or rename " +
         (blocked.folder ? "it" : "the folder") + ", then restore again.";
}

Status check_moves_fit(const std::filesystem::path& root, const std::vector<std::string>& moves) {
  FolderCache library(root);
  for (const std::string& path : moves) {
    library.trim();
    auto parts = plain_parts(path);
    if (!parts) return fail("a path in the plan is not a plain library path");
    if (auto blocked = move_blocked(library, *parts)) return fail(blocked_sentence(*blocked));
  }
  return Status::Ok();
}

std::optional<std::vector<std::string>> plain_parts(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return std::nullopt;
    parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace quill
