// What a reading was read from: the file as it stood when its bytes were
// taken, so that a reading is filed only as the reading of those bytes and a
// later change of the file is seen.
//
// A FileIdentity is what stat says of one file: its device and inode (a file
// renamed over the path or written anew is another inode), its size, and its
// modification and change times to the nanosecond (a file written in place
// changes its change time, which no program can set back; the modification
// time alone can be). Two identities that differ mean the file may have
// changed; equal identities mean it did not, once the change time lies far
// enough in the past that a write in the same clock tick could not share it
// (`identity_settled`). The content hash decides when they differ.
//
// Thread safety: pure functions and system calls; any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace quill {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The bytes a reading was made of: their SHA-256 (as the library's content
// hash) and the identity of the file they were read from.
struct ReadSource {
  std::string content_hash;
  FileIdentity identity;
  bool operator==(const ReadSource&) const = default;
};

FileIdentity identity_of(const struct stat& st);

// The identity of the file at `path`, links followed as opening it would;
// the system's text on failure.
Result<FileIdentity> path_identity(const std::filesystem::path& path);

// The coarsest clock tick of the file systems a library lives on (FAT keeps
// modification times to two seconds); a change time closer than this to now
// could be shared by a write still to come.
inline constexpr int64_t kIdentitySettleNs = 2'000'000'000;

// True iff the identity's change time is at least kIdentitySettleNs before
// the current wall-clock time, so that an equal identity seen later means an
// unchanged file.
bool identity_settled(const FileIdentity& identity);

}  // namespace quill
