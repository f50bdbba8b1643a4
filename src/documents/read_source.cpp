// What a reading was read from; see read_source.h.
#include "documents/read_source.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/clock.h"
#include "base/result.h"
#include "base/system_error.h"
#include "library/file_ops.h"

namespace quill {

// Flattens stat results into identities that can be compared field by field, with both times as
// nanoseconds in one integer, and tells whether such an identity is old enough to rely on.
FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<uint64_t>(st.st_size);
  id.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  id.changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return id;
}

Result<FileIdentity> path_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return system_failure(errno);
  return identity_of(st);
}

// A change time of 10 s counts as settled from 12 s on; one that lies in the future does not.
bool identity_settled(const FileIdentity& identity) {
  return identity.changed_ns + kIdentitySettleNs <= unix_nanos_now();
}

}  // namespace quill
