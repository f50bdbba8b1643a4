// Granted folders: a folder tested once, when it is granted, to be neither too
// broad (the file-system root, the home folder) nor a system folder, inside
// which every later path is resolved and confined. The library root is the one
// folder granted in this application; every library-relative path the page
// sends is resolved here before anything touches the disk.
//
// Resolution canonicalises (every link and ".." resolved) before it tests
// containment, so a link planted inside the folder that points out is refused
// as outside. Only "/" separates parts: a backslash is an ordinary character of
// a Linux file name. Paths from the page may not name entries whose names begin
// with "." (the trash, a pending restore, our own temporary files): those are
// refused as outside unless the caller asks for hidden entries explicitly.
// A path holding a NUL is refused (NulInName) by every function here before
// the disk is asked anything: the system would read it only up to the NUL.
//
// Thread safety: stateless; every function may run on any thread. Each call
// reads the environment and the file system afresh.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/result.h"

namespace quill {

enum class FolderErrorKind { Outside, TooBroad, SystemFolder, Missing, Io, NulInName };

struct FolderError {
  FolderErrorKind kind;
  // TooBroad: the refused folder's path; Io: the system error's text.
  std::string detail;
};

// "path is outside the granted folder", "{} cannot be granted — pick a
// specific folder instead", "system folders cannot be granted", "path does not
// exist", "filesystem error: {}", kNulInNameSentence.
std::string folder_error_text(const FolderError& error);

// A value or a FolderError.
template <class T>
class [[nodiscard]] FolderResult {
 public:
  FolderResult(T value) : v_(std::move(value)) {}            // NOLINT: implicit by design
  FolderResult(FolderError error) : v_(std::move(error)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  const T& value() const& { return check(), std::get<0>(v_); }
  T&& value() && { return check(), std::get<0>(std::move(v_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }
  // REQUIRES: !ok()
  const FolderError& error() const {
    if (ok()) throw FatalFault("error() of a resolved path");
    return std::get<1>(v_);
  }
  std::string text() const { return folder_error_text(error()); }
  Failure failure() const { return Failure{text()}; }

 private:
  void check() const {
    if (!ok()) throw FatalFault("value() of a refused path: " + folder_error_text(std::get<1>(v_)));
  }
  std::variant<T, FolderError> v_;
};

// Whether entries whose names begin with "." may be named below the root.
enum class Hidden { Refuse, Allow };

class GrantedFolder {
 public:
  const std::string& label() const { return label_; }
  // The canonical path of the folder.
  const std::filesystem::path& root() const { return root_; }

 private:
  friend FolderResult<GrantedFolder> grant_folder(std::string_view label, const std::filesystem::path& path);
  GrantedFolder(std::string label, std::filesystem::path root) : label_(std::move(label)), root_(std::move(root)) {}
  std::string label_;
  std::filesystem::path root_;
};

// The final path of an existing entry with every link, "." and ".." resolved.
// Missing when the path or one of its folders does not exist; Io otherwise.
FolderResult<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// True when `path` equals `base` or lies below it, comparing part by part
// (so /srv/Lib2 does not start with /srv/Lib).
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& base);

// Grants `path` under `label`. Refuses the file-system root and the home
// folder itself (TooBroad), and folders at or below a system folder: the
// folders named by WINDIR, ProgramFiles, ProgramFiles(x86) and ProgramData when
// set, and the system trees /bin, /boot, /dev, /etc, /lib*, /opt, /proc, /run,
// /sbin, /sys, /usr and /var.
FolderResult<GrantedFolder> grant_folder(std::string_view label, const std::filesystem::path& path);

// The canonical path of an existing entry inside the folder (the root itself
// for an empty path). Existence is tested before containment.
FolderResult<std::filesystem::path> resolve_in_folder(const GrantedFolder& folder, std::string_view path,
                                                      Hidden hidden = Hidden::Refuse);

// The path for an entry that may not exist yet: the canonical parent (which
// must exist inside the folder) joined with the final name, which must be one
// plain name. The final name is neither tested nor canonicalised.
FolderResult<std::filesystem::path> resolve_new_in_folder(const GrantedFolder& folder, std::string_view path,
                                                          Hidden hidden = Hidden::Refuse);

// The path of an existing entry itself, without following it when it is a
// link: the canonical parent inside the folder joined with the final name.
// For operations that move or delete the entry the page named (a link is moved
// as the link, never as the file it points to).
FolderResult<std::filesystem::path> resolve_entry_in_folder(const GrantedFolder& folder, std::string_view path,
                                                            Hidden hidden = Hidden::Refuse);

// `path` (inside the folder's root) relative to the root, with "/" separators.
std::string relative_text(const GrantedFolder& folder, const std::filesystem::path& path);

}  // namespace quill
