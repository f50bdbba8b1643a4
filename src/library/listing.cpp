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
#include <span>
#include <unordered_set>

#include "app/change_events.h"
#include "app/time_text.h"
#include "library/file_ops.h"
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

// Walks the open folder `dirfd` (taken over), whose rows begin with `prefix`.
Status walk_folder(int dirfd, const std::string& prefix, std::vector<LibraryFile>& rows) {
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(dirfd));
  if (!dir) {
    const int err = errno;
    ::close(dirfd);
    return fail(system_error_text(err));
  }
  const int fd = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(system_error_text(errno));
      return Status::Ok();
    }
    const char* raw = entry->d_name;
    if (raw[0] == '.') continue;  // ".", "..", the trash and every hidden entry
    struct statx st {};
    if (::statx(fd, raw, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME,
                &st) != 0)
      return fail(system_error_text(errno));
    const std::string name = lossy_utf8(raw);
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    if (S_ISDIR(st.stx_mode)) {
      int sub = ::openat(fd, raw, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) return fail(system_error_text(errno));
      if (Status s = walk_folder(sub, path, rows); !s.ok()) return s;
      continue;
    }
    LibraryFile row;
    row.path = path;
    row.name = name;
    row.size = st.stx_size;
    row.modified = millis(st.stx_mtime);
    std::optional<int64_t> born = (st.stx_mask & STATX_BTIME) ? millis(st.stx_btime) : std::nullopt;
    row.added = born ? born : row.modified;
    rows.push_back(std::move(row));
  }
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

Status walk_library(const fs::path& root, std::vector<LibraryFile>& rows) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(system_error_text(errno));
  return walk_folder(fd, "", rows);
}

Result<std::string> file_content_hash(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(system_error_text(errno));
  std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    ::close(fd);
    throw FatalFault("SHA-256 is not available");
  }
  std::vector<unsigned char> buffer(65536);
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(system_error_text(err));
    }
    EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  std::string out;
  hex_text(std::span<const unsigned char>(digest, len), out);
  return out;
}

void sort_by_path(std::vector<LibraryFile>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const LibraryFile& a, const LibraryFile& b) { return a.path < b.path; });
}

Result<std::vector<LibraryFile>> library_list_files(App& app, Database& db) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  std::vector<LibraryFile> rows;
  if (Status s = walk_library(folder->root(), rows); !s.ok()) return s.failure();
  int64_t relinked = 0;
  if (auto guard = with_database(db); guard.ok()) {
    Connection& conn = guard->connection();
    auto matched = match_moved_documents(conn, *folder, rows);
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
      if (!deleted_at && walked.count(path) > 0) continue;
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
