// Encrypting a plain database in place, and shredding plain files.
//
// encrypt_database turns the plain file P into an SQLCipher file under the
// database key. Invariants, at every step:
//   (1) until the encrypted copy T is proven (opened with the key, same
//       user_version, integrity "ok"), P is untouched and usable;
//   (2) P's name never stops naming a usable database: T is renamed over P,
//       and only then are P's old contents overwritten with zeros, through a
//       descriptor opened on them before the rename;
//   (3) the log, its index and the pre-upgrade copy (and an unfinished one,
//       `quillomere.backup-new`) are shredded only after (2).
// A failure up to the rename leaves P plain (looks_encrypted(P) is false); a
// failure after it leaves P encrypted, and the caller must keep the key.
//
// Thread safety: runs on the caller's thread; the caller guarantees no other
// connection to P is open.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "base/result.h"
#include "base/secret.h"

namespace quill {

// Test hook: called with a step name before that step runs; a failure it
// answers is taken as that step's failure. Step names: "attach", "export",
// "verify", "rename", "shred-old", "shred-companions".
using EncryptFaultHook = std::function<Status(const char* step)>;

// On success P is the encrypted database at the same schema version, and no
// plain file (P's old contents, -wal, -shm, quillomere.backup) remains.
Status encrypt_database(const std::filesystem::path& path, const DatabaseKey& key,
                        const EncryptFaultHook& TEST_fault = nullptr);

// The plain files beside the database P that encrypting removes: its log, the
// log's index, the pre-upgrade copy and an unfinished pre-upgrade copy.
std::vector<std::filesystem::path> plain_companions(const std::filesystem::path& path);

// Overwrites the file's whole length with zeros in 64 KiB blocks, flushes it to
// disk and deletes it. A missing file is a success.
Status shred_file(const std::filesystem::path& path);

}  // namespace quill
