// Granting and resolving: see granted_folder.h.
#include "library/granted_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/nul_name.h"
#include "base/system_error.h"

namespace quill {
namespace fs = std::filesystem;
namespace {

// Turns a caller's path into a canonical one and refuses it when it falls outside the granted
// root. Granting fixes a canonical root; resolving joins a path to that root, follows its links,
// and only then compares the two part by part. Resolving a new name rests on resolving its parent,
// and resolving an existing entry rests on resolving a new name. Failures travel as FolderError
// values until folder_error_text words them.
FolderError missing() {
  return FolderError{FolderErrorKind::Missing, {}};
}
FolderError outside() {
  return FolderError{FolderErrorKind::Outside, {}};
}
FolderError nul_in_name() {
  return FolderError{FolderErrorKind::NulInName, {}};
}

// ENOTDIR means a file stands where a folder was expected, as in "a.txt/b", so nothing can exist
// there. library_forget takes Missing as proof that a file is gone; a refusal such as EACCES must
// stay Io.
FolderError from_errno(int err) {
  if (err == ENOENT || err == ENOTDIR) return missing();
  return FolderError{FolderErrorKind::Io, errno_text(err)};
}

// Unset, empty and unresolvable variables all answer nullopt, which makes grant_folder skip that
// comparison.
std::optional<fs::path> canonical_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  auto c = canonical_path(value);
  if (!c.ok()) return std::nullopt;
  return *c;
}

// The system trees of a Linux installation, by their first name below "/".
bool is_system_tree(const fs::path& canonical) {
  // An absolute path yields "/" as its first part, so for /usr/share the name compared is "usr".
  auto it = canonical.begin();
  if (it == canonical.end() || *it != "/") return false;
  ++it;
  if (it == canonical.end()) return false;
  const std::string first = it->string();
  static const char* const kTrees[] = {"bin", "boot", "dev", "etc", "opt", "proc", "run", "sbin", "sys", "usr", "var"};
  for (const char* tree : kTrees)
    if (first == tree) return true;
  return first.rfind("lib", 0) == 0;  // /lib, /lib32, /lib64, /libx32, …
}

// True when some part of `canonical` below `root` has a name beginning with ".".
bool has_hidden_part_below(const fs::path& canonical, const fs::path& root) {
  auto c = canonical.begin();
  // Only steps past the root's own parts: with root /home/a/.books, the ".books" does not count as
  // hidden. Relies on the caller having checked that `canonical` lies below `root`.
  for (auto r = root.begin(); r != root.end() && c != canonical.end(); ++r, ++c) {
  }
  for (; c != canonical.end(); ++c) {
    const std::string name = c->string();
    if (!name.empty() && name[0] == '.') return true;
  }
  return false;
}

// An absolute path is passed through unconfined; the later path_starts_with check is what limits
// it.
fs::path make_absolute(const GrantedFolder& folder, std::string_view path) {
  fs::path p{std::string(path)};
  if (p.is_absolute()) return p;
  return folder.root() / p;
}

// Splits an absolute path into its parent and a final plain name.
FolderResult<std::pair<fs::path, std::string>> parent_and_name(const fs::path& abs, Hidden hidden) {
  const std::string name = abs.filename().string();
  if (name.empty() || name == "." || name == ".." || !abs.has_parent_path() || abs.parent_path() == abs)
    return outside();
  if (hidden == Hidden::Refuse && name[0] == '.') return outside();
  return std::make_pair(abs.parent_path(), name);
}

}  // namespace

std::string folder_error_text(const FolderError& error) {
  switch (error.kind) {
    case FolderErrorKind::Outside:
      return "path is outside the granted folder";
    case FolderErrorKind::TooBroad:
      return error.detail + " cannot be granted — pick a specific folder instead";
    case FolderErrorKind::SystemFolder:
      return "system folders cannot be granted";
    case FolderErrorKind::Missing:
      return "path does not exist";
    case FolderErrorKind::Io:
      return "filesystem error: " + error.detail;
    case FolderErrorKind::NulInName:
      return kNulInNameSentence;
  }
  throw FatalFault("unknown folder error");
}

FolderResult<fs::path> canonical_path(const fs::path& path) {
  if (path.empty()) return missing();
  // The system call would stop at the NUL and look up a shorter, different name.
  if (holds_nul(path.native())) return nul_in_name();
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  if (ec) return from_errno(ec.value());
  return c;
}

// Compares whole parts, so /data/books2 does not start with /data/books, while equal paths do.
// Purely lexical: links and ".." must be resolved beforehand.
bool path_starts_with(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (b->empty()) continue;  // a trailing separator of `base`
    if (p == path.end() || *p != *b) return false;
  }
  return true;
}

FolderResult<GrantedFolder> grant_folder(std::string_view label, const fs::path& path) {
  auto canonical = canonical_path(path);
  if (!canonical.ok()) return canonical.error();
  const fs::path& c = *canonical;
  if (c.relative_path().empty()) return FolderError{FolderErrorKind::TooBroad, c.string()};
  for (const char* home : {"USERPROFILE", "HOME"}) {
    // Only the home folder itself is too broad; a folder inside it can be granted.
    auto h = canonical_env(home);
    if (h && *h == c) return FolderError{FolderErrorKind::TooBroad, c.string()};
  }
  for (const char* system : {"WINDIR", "ProgramFiles", "ProgramFiles(x86)", "ProgramData"}) {
    auto s = canonical_env(system);
    if (s && path_starts_with(c, *s)) return FolderError{FolderErrorKind::SystemFolder, {}};
  }
  if (is_system_tree(c)) return FolderError{FolderErrorKind::SystemFolder, {}};
  return GrantedFolder(std::string(label), c);
}

FolderResult<fs::path> resolve_in_folder(const GrantedFolder& folder, std::string_view path, Hidden hidden) {
  auto canonical = canonical_path(make_absolute(folder, path));
  if (!canonical.ok()) return canonical.error();
  if (!path_starts_with(*canonical, folder.root())) return outside();
  // Tested on the canonical path, so a plainly named link leading into a hidden folder is refused
  // too.
  if (hidden == Hidden::Refuse && has_hidden_part_below(*canonical, folder.root())) return outside();
  return canonical;
}

// Only the parent must exist. The final name is appended unresolved, so it may be absent or itself
// a link.
FolderResult<fs::path> resolve_new_in_folder(const GrantedFolder& folder, std::string_view path, Hidden hidden) {
  // The final name is never canonicalised, so it is looked at here.
  if (holds_nul(path)) return nul_in_name();
  auto split = parent_and_name(make_absolute(folder, path), hidden);
  if (!split.ok()) return split.error();
  auto parent = resolve_in_folder(folder, split->first.string(), hidden);
  if (!parent.ok()) return parent.error();
  return *parent / split->second;
}

FolderResult<fs::path> resolve_entry_in_folder(const GrantedFolder& folder, std::string_view path, Hidden hidden) {
  auto entry = resolve_new_in_folder(folder, path, hidden);
  if (!entry.ok()) return entry;
  struct stat st {};
  // lstat does not follow the final link, so a dangling link still counts as an entry.
  if (::lstat(entry->c_str(), &st) != 0) return from_errno(errno);
  return entry;
}

std::string relative_text(const GrantedFolder& folder, const fs::path& path) {
  // With root /data/books, /data/books/a/b.pdf gives "a/b.pdf" and the root itself gives ".",
  // answered as empty text. Containment is not checked here.
  fs::path rel = path.lexically_relative(folder.root());
  if (rel.empty() || rel == ".") return {};
  return rel.generic_string();
}

}  // namespace quill
