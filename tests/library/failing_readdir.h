// A folder read that fails part-way, for the tests of the walks. While armed,
// reading a folder whose own name is `marker` fails with EIO once `after`
// entries (other than "." and "..") have been read from it.
//
// The test program's own readdir, readdir64 and closedir come before the C
// library's (and the sanitizer's) in symbol lookup, so the standard library's
// directory iterators and the walks of the code under test both meet them.
// Include this header in one source file per test program only: it defines
// those functions.
#pragma once

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace quill::testing::failing_readdir {

inline std::atomic<bool> armed{false};
inline std::mutex mutex;
inline std::string marker;          // GUARDED_BY(mutex)
inline int after = 0;               // GUARDED_BY(mutex)
inline std::map<DIR*, int> counts;  // GUARDED_BY(mutex)

// Arms the failure for folders named `name` after `entries` entries; disarmed when it ends.
class Armed {
 public:
  Armed(std::string name, int entries) {
    std::lock_guard lock(mutex);
    marker = std::move(name);
    after = entries;
    counts.clear();
    armed.store(true);
  }
  ~Armed() { armed.store(false); }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
};

inline bool is_marked(DIR* dir) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", ::dirfd(dir));
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  std::string path(target, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  std::lock_guard lock(mutex);
  return path.substr(slash == std::string::npos ? 0 : slash + 1) == marker;
}

// Answers true when this read of `dir` is to fail.
inline bool should_fail(DIR* dir) {
  if (!armed.load() || !is_marked(dir)) return false;
  std::lock_guard lock(mutex);
  return counts[dir] >= after;
}

inline void count(DIR* dir, const char* name) {
  if (!armed.load() || name == nullptr || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
  std::lock_guard lock(mutex);
  ++counts[dir];
}

template <class Entry>
Entry* read(DIR* dir, const char* symbol) {
  using Fn = Entry* (*)(DIR*);
  static Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, symbol));
  if (should_fail(dir)) {
    errno = EIO;
    return nullptr;
  }
  Entry* entry = real(dir);
  count(dir, entry != nullptr ? entry->d_name : nullptr);
  return entry;
}

}  // namespace quill::testing::failing_readdir

extern "C" {
struct dirent* readdir(DIR* dir) {
  return quill::testing::failing_readdir::read<struct dirent>(dir, "readdir");
}
struct dirent64* readdir64(DIR* dir) {
  return quill::testing::failing_readdir::read<struct dirent64>(dir, "readdir64");
}
int closedir(DIR* dir) {
  using Fn = int (*)(DIR*);
  static Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "closedir"));
  {
    std::lock_guard lock(quill::testing::failing_readdir::mutex);
    quill::testing::failing_readdir::counts.erase(dir);
  }
  return real(dir);
}
}
