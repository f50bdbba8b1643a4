// Durable whole-file replacement, the one way every file the application owns
// is written (vault.json, config.json, the AI clients' configuration files,
// the autostart entry, the installed update). The order of the steps is what
// makes a crash or a power cut at any moment leave either the old file or the
// new one, never an empty or half-written one:
//
//   1. create a temporary file in the target's own folder (the same file
//      system, so the rename below is atomic), exclusively and never through
//      a link;
//   2. give it its permissions before any byte is written: 0600 for secrets,
//      otherwise the replaced file's own (the default for a new file);
//   3. write the bytes, then fsync the file: the data is on the disk before
//      it has the target's name;
//   4. rename it over the target;
//   5. fsync the folder, so the rename itself survives a power cut.
//
// A failure before step 4 removes the temporary file and leaves the target as
// it was. rename_durably is steps 4 and 5 alone, for moving a finished file
// into its final name.
//
// Thread safety: stateless; any thread. Two writers of one target each put a
// whole file in place and the last rename wins; with a fixed temporary name
// (DurableWrite::temp_name) the callers must serialise their writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quill {

// The permissions a written file gets.
enum class FileMode {
  kKeep,            // the replaced file's own; a new file gets 0666 less the umask
  kSecret,          // always 0600, whatever was there before
  kKeepExecutable,  // the replaced file's own, executable by whoever may read it; a new file gets 0755
};

struct DurableWrite {
  FileMode mode = FileMode::kKeep;
  // The temporary file's name inside the target's folder. Empty: a fresh
  // hidden name (".<target>.<pid>-<n>.tmp"). A fixed name is removed first
  // when it is left over from an earlier attempt.
  std::string temp_name;
};

// Where a failed write stopped: before the target was touched (kWrite), or at
// or after the rename (kReplace; the target may already hold the new bytes
// when only the folder's sync failed).
enum class DurableStep { kWrite, kReplace };

// Replaces `target` with `bytes` by the steps above. REQUIRES: the target's
// folder exists. On failure answers the operating system's own text and, when
// `failed_at` is given, sets it to the step that failed.
Status write_file_durably(const std::filesystem::path& target, std::string_view bytes, const DurableWrite& how = {},
                          DurableStep* failed_at = nullptr);

// Renames `from` over `to` (both in one folder) and fsyncs that folder.
// Failure: the operating system's own text.
Status rename_durably(const std::filesystem::path& from, const std::filesystem::path& to);

// Sets `bytes` of the drive aside for the empty file at `path` without
// changing its size, so that what is written into it later cannot run out of
// room. Failure: the operating system's own text, of kind no_room when the
// drive has not that much free; a file system that cannot set room aside
// (EOPNOTSUPP) counts as success.
Status reserve_room(const std::filesystem::path& path, uint64_t bytes);

}  // namespace quill
