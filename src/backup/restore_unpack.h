// Unpacking a backup's streams into the restore's staged files: every stream
// read in order and authenticated, those with a destination written there,
// the rest dropped, and everything written forced to the disk before the
// answer, since a plan written later counts on these bytes.
//
// Thread safety: stateless; the callers hold the restore's busy mark.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "backup/format.h"
#include "base/result.h"

namespace quill {

// Where a stream is unpacked, and the permissions the file gets once it is
// written whole (until then it is its owner's alone).
struct StagedFile {
  std::filesystem::path path;
  mode_t mode = 0600;
};
// Maps stream numbers to the file each is unpacked into; other streams are
// read, authenticated and dropped.
using DestinationTable = std::unordered_map<uint32_t, StagedFile>;

// "could not unpack the backup: {}", of the kind of `why`.
Failure unpack_failure(const Failure& why);

// Reads every stream of the container in order. Staged files are created
// 0600, written through an 8 KiB buffer, given their mode and forced to the
// disk. Failures: the stream reader's, "could not unpack the backup: {}",
// kDamagedBackup (the streams do not end at the manifest); one of kind
// no_room when a drive ran out of room, `stopped_in` (when given) then
// naming the folder that was being written.
Result<std::vector<StreamResult>> unpack_backup(ContainerReader& reader, const PieceKey& key,
                                                const DestinationTable& destinations,
                                                std::filesystem::path* stopped_in = nullptr);

}  // namespace quill
