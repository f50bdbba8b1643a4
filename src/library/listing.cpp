// Walking, hashing and listing the library: see listing.h.
#include "library/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_set>

#include "app/change_events.h"
#include "base/folder_step.h"
#include "base/system_error.h"
#include "base/thread_annotations.h"
#include "base/time_text.h"
#include "library/file_ops.h"
#include "library/folder_fd.h"
#include "library/library_root.h"
#include "library/moved_files.h"

namespace quill {
namespace fs = std::filesystem;
namespace {

std::optional<int64_t> millis(const statx_timestamp& t) {
  if (t.tv_sec < 0) return std::nullopt;
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Names already said on standard error as not UTF-8, so that each is said
// once per run however often the library is listed; bounded so that a tree of
// such names cannot grow it without end.
constexpr size_t kMaxReportedNames = 10000;
Mutex reported_mutex;
std::unordered_set<std::string> reported_names GUARDED_BY(reported_mutex);

void report_not_utf8(const std::string& folder, const char* raw) {
  std::string key = folder.empty() ? std::string(raw) : folder + "/" + raw;
  MutexLock lock(reported_mutex);
  if (reported_names.size() >= kMaxReportedNames || !reported_names.insert(key).second) return;
  std::fprintf(stderr, "left out of the library list, because its name is not valid UTF-8: %s\n",
               lossy_utf8(key).c_str());
}

std::string joined(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

// One folder of the walk: where it is, what it is (to recognise it when the
// walk comes back up to it) and the sub-folders still to visit. Keeping these
// instead of open descriptors lets the walk go as deep as the tree does.
struct Level {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<std::string> subfolders;
  size_t next = 0;
};

bool same_folder(int fd, const Level& level) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == level.dev && st.st_ino == level.ino;
}

Level level_of(int fd, std::string path) {
  struct stat st {};
  Level level;
  level.path = std::move(path);
  if (::fstat(fd, &st) == 0) {
    level.dev = st.st_dev;
    level.ino = st.st_ino;
  }
  return level;
}

// Reads the entries of the open folder `fd` (which stays open): rows for its
// files and links, names of its sub-folders.
void read_level(int fd, Level& level, std::vector<LibraryFile>& rows, std::vector<WalkTrouble>& troubles) {
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (copy.get() < 0) {
    troubles.push_back({level.path, errno_text(errno)});
    return;
  }
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy.get()));
  if (!dir) {
    troubles.push_back({level.path, errno_text(errno)});
    return;
  }
  (void)copy.release();  // the stream owns it now
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      // What was read so far stands; the rest of the folder is reported.
      if (errno != 0) troubles.push_back({level.path, errno_text(errno)});
      return;
    }
    const char* raw = entry->d_name;
    if (raw[0] == '.') continue;  // ".", "..", the trash and every hidden entry
    if (!is_valid_utf8(raw)) {
      report_not_utf8(level.path, raw);
      continue;
    }
    struct statx st {};
    if (::statx(fd, raw, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME,
                &st) != 0) {
      // An entry deleted since the folder was read is simply not there.
      if (errno != ENOENT) troubles.push_back({joined(level.path, raw), errno_text(errno)});
      continue;
    }
    if (S_ISDIR(st.stx_mode)) {
      level.subfolders.emplace_back(raw);
      continue;
    }
    // Named pipes, sockets and devices are no files of the library.
    if (!S_ISREG(st.stx_mode) && !S_ISLNK(st.stx_mode)) continue;
    LibraryFile row;
    row.path = joined(level.path, raw);
    row.name = raw;
    row.size = st.stx_size;
    row.modified = millis(st.stx_mtime);
    std::optional<int64_t> born = (st.stx_mask & STATX_BTIME) ? millis(st.stx_btime) : std::nullopt;
    row.added = born ? born : row.modified;
    rows.push_back(std::move(row));
  }
}

// The descriptor of `level` after its sub-folder `from` is done: ".." of the
// sub-folder when that is still the folder it was, else the folder opened
// again from the root. A folder that moved away meanwhile is reported and its
// remaining sub-folders are passed over (answers an empty descriptor).
UniqueFd back_up(const fs::path& root, UniqueFd from, Level& level, std::vector<WalkTrouble>& troubles) {
  if (from.get() >= 0) {
    UniqueFd up = open_folder_step(from.get(), "..");
    if (up.get() >= 0 && same_folder(up.get(), level)) return up;
  }
  from.reset();
  auto again = open_folder_below(root, level.path);
  if (again.ok() && same_folder(again->get(), level)) return std::move(*again);
  troubles.push_back({level.path, "it was moved while the library was being listed"});
  level.next = level.subfolders.size();
  return UniqueFd();
}

Result<std::string> hash_and_close(UniqueFd fd) {
  return fd_content_hash(fd.get());
}

struct DigestFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

void to_json(nlohmann::ordered_json& j, const LibraryFile& f) {
  j = nlohmann::ordered_json{{"path", f.path},      {"name", f.name},   {"size", f.size},
                             {"modified", nullptr}, {"added", nullptr}, {"file_deleted_at", nullptr},
                             {"missing", f.missing}};
  if (f.modified) j["modified"] = *f.modified;
  if (f.added) j["added"] = *f.added;
  if (f.file_deleted_at) j["file_deleted_at"] = *f.file_deleted_at;
}

Status walk_library(const fs::path& root, std::vector<LibraryFile>& rows, std::vector<WalkTrouble>* troubles) {
  std::vector<WalkTrouble> ignored;
  std::vector<WalkTrouble>& found = troubles != nullptr ? *troubles : ignored;
  UniqueFd at(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) return system_failure(errno);
  std::vector<Level> levels;
  levels.push_back(level_of(at.get(), ""));
  read_level(at.get(), levels.back(), rows, found);
  // One descriptor is held (the folder being visited), plus one for a moment
  // while it is read or left for its sub-folder or its parent.
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next < level.subfolders.size()) {
      if (at.get() < 0) {
        auto again = open_folder_below(root, level.path);
        if (!again.ok() || !same_folder(again->get(), level)) {
          found.push_back({level.path, "it was moved while the library was being listed"});
          level.next = level.subfolders.size();
          continue;
        }
        at = std::move(*again);
      }
      const std::string name = level.subfolders[level.next++];
      const std::string path = joined(level.path, name);
      UniqueFd sub = open_folder_step(at.get(), name);
      if (sub.get() < 0) {
        if (errno != ENOENT) found.push_back({path, errno_text(errno)});
        continue;
      }
      at = std::move(sub);
      levels.push_back(level_of(at.get(), path));
      read_level(at.get(), levels.back(), rows, found);
      continue;
    }
    levels.pop_back();
    if (levels.empty()) break;
    at = back_up(root, std::move(at), levels.back(), found);
  }
  return Status::Ok();
}

bool under_trouble(const std::vector<WalkTrouble>& troubles, const std::string& path) {
  for (const WalkTrouble& t : troubles) {
    if (t.path.empty() || path == t.path) return true;
    if (path.size() > t.path.size() && path.compare(0, t.path.size(), t.path) == 0 && path[t.path.size()] == '/')
      return true;
  }
  return false;
}

Result<std::string> file_content_hash(const fs::path& path) {
  auto fd = open_regular_file(path);
  if (!fd.ok()) return fd.failure();
  return hash_and_close(std::move(*fd));
}

Result<std::string> library_file_hash(const GrantedFolder& folder, const fs::path& path) {
  auto fd = open_regular_in(folder, path);
  if (!fd.ok()) return fd.failure();
  return hash_and_close(std::move(*fd));
}

namespace {

// The digest of what `fd` reads, from `offset` on when one is given (pread:
// the descriptor's own offset, which it may share with another process, stays
// where it is), else from where it stands.
Result<std::string> digest_of(int fd, std::optional<off_t> offset) {
  std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw FatalFault("SHA-256 is not available");
  // Left unfilled: every byte hashed is one just read into it, and a
  // reading hashes its file twice, so zeroing the buffer first is paid twice
  // over for each document.
  constexpr size_t kChunk = 65536;
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kChunk);
  for (;;) {
    ssize_t n = offset ? ::pread(fd, buffer.get(), kChunk, *offset) : ::read(fd, buffer.get(), kChunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    if (offset) *offset += n;
    EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<size_t>(n));
  }
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  std::string out;
  hex_text(std::span<const unsigned char>(digest, len), out);
  return out;
}

}  // namespace

Result<std::string> fd_content_hash(int fd) {
  return digest_of(fd, std::nullopt);
}

Result<std::string> fd_content_hash_from_start(int fd) {
  return digest_of(fd, off_t{0});
}

void sort_by_path(std::vector<LibraryFile>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const LibraryFile& a, const LibraryFile& b) { return a.path < b.path; });
}

Result<std::vector<LibraryFile>> library_list_files(App& app, Database& db) {
  auto chosen = chosen_library_folder(app);
  if (!chosen.ok()) return chosen.failure();
  // Before the first run's choice there is no folder to list; the page asks at its start.
  if (!*chosen) return std::vector<LibraryFile>();
  const GrantedFolder* folder = &**chosen;
  std::vector<LibraryFile> rows;
  std::vector<WalkTrouble> troubles;
  if (Status s = walk_library(folder->root(), rows, &troubles); !s.ok()) return s.failure();
  // The listing has room for files only: what could not be read is said on
  // standard error, and the documents inside it are neither missing nor moved.
  for (const WalkTrouble& t : troubles)
    std::fprintf(stderr, "could not list %s in the library: %s\n", t.path.c_str(), t.error.c_str());
  int64_t relinked = 0;
  if (auto guard = with_database(db); guard.ok()) {
    Connection& conn = guard->connection();
    auto matched = match_moved_documents(conn, *folder, rows, troubles);
    if (matched.ok()) {
      relinked = *matched;
    } else {
      std::fprintf(stderr, "could not match moved documents: %s\n", matched.error().c_str());
    }
    std::unordered_set<std::string> walked;
    walked.reserve(rows.size());
    for (const auto& r : rows) walked.insert(r.path);
    auto stmt = conn.prepare("SELECT path, file_deleted_at FROM documents WHERE deleted_at IS NULL");
    if (!stmt.ok()) return stmt.failure();
    for (;;) {
      auto step = stmt->step();
      if (!step.ok()) return step.failure();
      if (!*step) break;
      std::string path = stmt->column_text(0);
      std::optional<std::string> deleted_at = stmt->column_optional_text(1);
      if (!deleted_at && (walked.count(path) > 0 || under_trouble(troubles, path))) continue;
      LibraryFile row;
      const size_t slash = path.rfind('/');
      row.name = slash == std::string::npos ? path : path.substr(slash + 1);
      row.path = std::move(path);
      row.file_deleted_at = deleted_at;
      row.missing = !deleted_at;
      rows.push_back(std::move(row));
    }
  }
  sort_by_path(rows);
  if (relinked > 0) emit_changed(app, {ChangeTopic::Documents});
  return rows;
}

}  // namespace quill
