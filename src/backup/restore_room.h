// How much room a restore needs, and the sentence when a drive had too little:
// what staging, the undo copy and the merge of today's history need in the
// folder where Quillomere keeps its records or in the library, reckoned from
// the files as they stand, in the words of room_failure (write_failure.h).
//
// Thread safety: stateless; asks the file system only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <unordered_map>

#include "backup/format.h"
#include "base/result.h"
#include "library/granted_folder.h"

namespace quill {

// The size of the file at `path`; 0 when no ordinary file stands there.
uint64_t size_on_disk(const std::filesystem::path& path);

// Staging ran out of room while writing in `place` (the records' folder or
// the library, or a folder below either): told as the restore's, with what
// every staged file bound for that drive needs, once they are all gone again.
// `bases` names the folder each staged stream goes below (the records' or
// the library). The staging folders are cleared first.
Failure staging_room_failure(const std::filesystem::path& app, const GrantedFolder& library,
                             const std::filesystem::path& place, const Manifest& manifest,
                             const std::unordered_map<uint32_t, std::filesystem::path>& bases, bool undo);

// The incoming records, `bytes` of them, ran out of room in the records'
// folder while they were written or brought up to date (written again beside
// their journal): the staging folders are cleared, and the sentence asks for
// twice what they take there.
Failure incoming_records_room_failure(const std::filesystem::path& app, const GrantedFolder& library, uint64_t bytes,
                                      bool undo = false);

// What the records' folder must hold for an apply: beside the staged
// database, the undo copy while it is written: the live database copied
// first, that copy and every library file in the undo copy, and the copy its
// check reads back.
uint64_t apply_room_needed(const std::filesystem::path& data, const GrantedFolder& library);

// What the records' folder must hold to merge today's history into the
// incoming records: those records, today's history beside them and the
// engine's journal of the change.
uint64_t merge_room_needed(const std::filesystem::path& data);

}  // namespace quill
