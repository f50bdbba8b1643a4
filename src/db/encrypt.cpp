// Encrypting a plain database in place and shredding the plain files; see encrypt.h. Apart from opening, since it
// runs when a vault is made and on a restore's plain copy, with invariants of its own at every step.
#include "db/encrypt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/sync.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "db/compat.h"
#include "db/database.h"
#include "db/open.h"
#include "db/side_files.h"
#include "db/sqlite.h"

namespace quill {
namespace {

// One zeroed block, written repeatedly: 64 KiB keeps the write calls few
// without holding a file-sized buffer.
constexpr size_t kShredBlock = 65'536;

// Overwrites `length` bytes from the start of `fd` with zeros and flushes.
// The first block goes last: while any plain byte may remain, the file still
// begins with the plain header, so a shred that stopped part-way is still
// recognised as a plain copy and tried again (protect_repair.h).
Status zero_fill(int fd, uint64_t length) {
  static const std::vector<char> zeros(kShredBlock, 0);
  auto fill = [&](uint64_t from, uint64_t to) -> Status {
    if (lseek(fd, static_cast<off_t>(from), SEEK_SET) < 0) return system_failure(errno);
    uint64_t left = to - from;
    while (left > 0) {
      const size_t piece = left < kShredBlock ? static_cast<size_t>(left) : kShredBlock;
      const ssize_t n = write(fd, zeros.data(), piece);
      if (n < 0) {
        if (errno == EINTR) continue;
        return system_failure(errno);
      }
      left -= static_cast<uint64_t>(n);
    }
    return Status::Ok();
  };
  const uint64_t first = length < kShredBlock ? length : kShredBlock;
  if (Status s = fill(first, length); !s.ok()) return s;
  if (Status s = fill(0, first); !s.ok()) return s;
  if (fsync(fd) != 0) return system_failure(errno);
  return Status::Ok();
}

Status maybe_fault(const EncryptFaultHook& hook, const char* step) {
  if (hook) return hook(step);
  return Status::Ok();
}

}  // namespace

std::vector<std::filesystem::path> plain_companions(const std::filesystem::path& path) {
  return {sidecar_path(path, "-wal"), sidecar_path(path, "-shm"), pre_upgrade_copy_path(path),
          pre_upgrade_copy_temp_path(path)};
}

Status shred_file(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return Status::Ok();
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0) return system_failure("could not overwrite " + path.string(), errno);
  Status s = zero_fill(fd.get(), static_cast<uint64_t>(st.st_size));
  fd.reset();
  if (!s.ok()) return s;
  if (unlink(path.c_str()) != 0) return system_failure("could not remove " + path.string(), errno);
  return Status::Ok();
}

Status encrypt_database(const std::filesystem::path& path, const DatabaseKey& key, const EncryptFaultHook& fault) {
  auto plain = Connection::open(path);
  if (!plain.ok()) return fail("could not open database: " + plain.error(), plain.code());
  (void)plain->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  auto version = plain->query_int64("PRAGMA user_version");
  if (!version.ok()) return version.failure();

  const std::filesystem::path temp = encrypting_copy_path(path);
  if (Status s = shred_file(temp); !s.ok()) return s;

  if (Status s = maybe_fault(fault, "attach"); !s.ok())
    return fail("could not start encrypting: " + s.error(), s.code());
  {
    SecretText key_text = sqlcipher_key_text(key);
    Status s = attach_for_export(*plain, "encrypted", temp, key_text.str());
    key_text.wipe();
    if (!s.ok()) return fail("could not start encrypting: " + s.error(), s.code());
  }
  Status exported = maybe_fault(fault, "export");
  if (exported.ok()) exported = export_attached(*plain, "encrypted", *version);
  if (!exported.ok()) {
    (void)plain->exec("DETACH DATABASE encrypted");
    (void)shred_file(temp);
    return fail("could not encrypt the database: " + exported.error(), exported.code());
  }
  plain->close();

  // Prove the copy before anything is given up.
  {
    if (Status s = maybe_fault(fault, "verify"); !s.ok()) return s;
    auto copy = open_database(temp, &key);
    if (!copy.ok()) return copy.failure();
    auto copy_version = read_user_version(*copy);
    if (!copy_version.ok()) return copy_version.failure();
    auto integrity = check_integrity(*copy);
    if (!integrity.ok()) return integrity.failure();
    copy->close();
    if (*copy_version != *version || *integrity != "ok") {
      if (Status s = shred_file(temp); !s.ok()) return s;
      return fail("the encrypted copy did not come out whole, so nothing was changed");
    }
  }

  // Hold the plain contents open, put the proven copy in P's place, then
  // overwrite the old contents through the descriptor: P always names a
  // readable database, and no plain byte survives a success.
  UniqueFd old_fd(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (old_fd.get() < 0) return system_failure("could not overwrite " + path.string(), errno);
  struct stat st {};
  if (fstat(old_fd.get(), &st) != 0) return system_failure(errno);
  Status renamed = maybe_fault(fault, "rename");
  if (renamed.ok() && rename(temp.c_str(), path.c_str()) != 0) renamed = system_failure(errno);
  // The new name must be on the disk before the old contents are zeroed: a
  // power cut in between must not find P naming the zeroed plain file.
  if (renamed.ok()) renamed = sync_folder(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
  if (!renamed.ok()) return fail("could not put the encrypted database in place: " + renamed.error(), renamed.code());
  Status zeroed = maybe_fault(fault, "shred-old");
  if (zeroed.ok()) zeroed = zero_fill(old_fd.get(), static_cast<uint64_t>(st.st_size));
  old_fd.reset();
  if (!zeroed.ok()) return fail("could not overwrite " + path.string() + ": " + zeroed.error(), zeroed.code());

  if (Status s = maybe_fault(fault, "shred-companions"); !s.ok()) return s;
  for (const std::filesystem::path& companion : plain_companions(path)) {
    if (Status s = shred_file(companion); !s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace quill
