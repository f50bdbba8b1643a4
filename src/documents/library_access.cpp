// The library folder as the documents area reaches it; see library_access.h. One file, so the area depends on
// the library's services in one place.
#include "documents/library_access.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/system_error.h"
#include "library/file_ops.h"
#include "library/folder_fd.h"
#include "library/granted_folder.h"
#include "library/library_root.h"

namespace quill {

// Gives the documents area its library root, resolves paths inside it and reads files from it. The
// overloads taking the App fetch the granted folder on each call and pass on its failure, while
// the one taking a GrantedFolder works on a folder already in hand. Reading goes either by full
// path or by an entry's name in an open directory, where a symbolic link is followed only to a
// regular file under the root.
Result<std::filesystem::path> documents_library_root(App& app) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  return folder->root();
}

Result<std::filesystem::path> resolve_in_library(App& app, std::string_view path) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  return resolve_in_library(*folder, path);
}

Result<GrantedFolder> documents_library_folder(App& app) {
  return library_folder(app);
}

Result<std::filesystem::path> resolve_in_library(const GrantedFolder& folder, std::string_view path) {
  auto resolved = resolve_in_folder(folder, path);
  if (!resolved.ok()) return resolved.failure();
  return *resolved;
}

Result<std::string> read_library_file(const std::filesystem::path& path) {
  return read_whole_file(path);
}

// The root must be absolute and free of symbolic links, because it is compared as text with the
// real path of the opened file.
Result<std::string> read_library_file_at(int dirfd, const std::string& name, const std::filesystem::path& root) {
  struct stat entry {};
  // Looks at the entry itself, so a link shows as a link. One whose target is gone passes here and
  // fails at the open below.
  if (::fstatat(dirfd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return system_failure(errno);
  if (!S_ISLNK(entry.st_mode)) {
    auto fd = open_regular_at(dirfd, name);
    if (!fd.ok()) return fd.failure();
    return read_all(fd->get());
  }
  // Opened as the non-blocking open_regular_at does, but through the link.
  UniqueFd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return system_failure(errno);
  struct stat st {};
  // Asks the open descriptor rather than the name, so the answer holds for the file that will be
  // read even if the link is changed meanwhile.
  if (::fstat(fd.get(), &st) != 0) return system_failure(errno);
  if (!S_ISREG(st.st_mode)) return fail(kNotAFile, ErrorCode::not_a_file);
  std::error_code ec;
  // The kernel gives the opened file's full path here, with every link on the way already
  // followed.
  const std::filesystem::path opened = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd.get()), ec);
  if (ec) return system_failure(ec);
  // With root /lib, /lib/a/b.pdf gives a/b.pdf and is accepted, while /lib2/c.pdf gives
  // ../lib2/c.pdf and is refused, though a plain prefix comparison would match it. An empty result
  // means no relative path could be formed.
  const std::filesystem::path inside = opened.lexically_relative(root);
  if (inside.empty() || *inside.begin() == "..") return fail("path is outside the granted folder", ErrorCode::outside);
  return read_all(fd.get());
}

}  // namespace quill
