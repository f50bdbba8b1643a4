// The records a restore keeps in the application data folder, and the names
// of what it stages: the plan (restore.json), the record of a restore under
// way (restore-under-way.json), the digests of what a restore brought
// (restore-brought.json), and what a start found, for the person. What each
// record means in the restore's states is drawn in restore_plan.h.
//
// Thread safety: stateless; the callers hold the restore's own lock.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quill {

inline constexpr const char* kPlanFileName = "restore.json";
inline constexpr const char* kPlanPartName = "restore.json.part";
inline constexpr const char* kDatabaseStagingName = "restoring";
inline constexpr const char* kLibraryStagingName = ".restoring";
inline constexpr const char* kUndoCopyName = "before-restore.quilbackup";
inline constexpr const char* kLiveDatabaseName = "quillomere.db";
inline constexpr const char* kUnderWayName = "restore-under-way.json";
inline constexpr const char* kUnderWayPartName = "restore-under-way.json.part";
// The digests of the library files a restore brought, written with its undo
// copy and gone with it: an undo tells them from the person's later work.
inline constexpr const char* kBroughtName = "restore-brought.json";
inline constexpr const char* kBroughtPartName = "restore-brought.json.part";

struct Plan {
  std::string made_at;
  std::vector<std::string> moves;
  std::vector<std::string> removals;
  std::optional<nlohmann::ordered_json> vault;  // none: keep vault.json
  bool undo = false;                            // the plan restores the undo copy
  // An undo's digests of the bytes it may drop: those the restore brought and
  // those of the undo copy. A file the plan would remove or overwrite whose
  // bytes are none of these is the person's later work and goes to the trash
  // first. None: nothing is trashed (a restore of a chosen backup).
  std::optional<std::vector<std::string>> keep;
  // An undo: how many of the person's files it moves to the trash, counted
  // on the disk just before the plan was written (count_persons_files), so a
  // start that finishes it after a kill still says how many went there.
  size_t trashing = 0;
  // Set (the plan written again) just before finishing first changes the
  // library: a plan with it can no longer be withdrawn as undone.
  bool begun = false;
};

// Compact JSON, keys in the order made_at, moves, removals, vault (null when
// none), undo, keep (null when none), then trashing for a plan with keep, then
// begun when set.
std::string encode_plan(const Plan& plan);
// Keys by name, unknown keys ignored, a missing vault or keep as none, a
// missing undo or begun as false; made_at, moves and removals required. Failure: the reader's own text.
Result<Plan> parse_plan(std::string_view bytes);

// <app>/restore.json read and parsed; none when there is no plan. Failure:
// "could not read the restore plan: {}".
Result<std::optional<Plan>> read_restore_plan(const std::filesystem::path& app);

// What an apply records before it changes anything, so that the next start
// can say what became of a restore the process did not live to report.
struct RestoreUnderWay {
  std::string made_at;
  bool undo = false;    // the undo copy is being restored
  bool adopt = false;   // the restore puts another lock in place
  bool partly = false;  // a waiting plan was withdrawn: the library is partly restored
};
// Written durably through its .part file. Failure: "could not start the restore: {}".
Status write_restore_under_way(const std::filesystem::path& app, const RestoreUnderWay& record);
// None when absent or unreadable (a record that cannot be read tells nothing).
std::optional<RestoreUnderWay> read_restore_under_way(const std::filesystem::path& app);
// Removes the record; a failure goes to standard error.
void remove_restore_under_way(const std::filesystem::path& app);

// What a start found of a restore the last run did not see to its end, for
// the person: "finished" (the start carried its plan out), "unfinished" (the
// plan failed again and waits; `error` says why) or "stopped" (the process
// ended before the plan was written, or the plan was given up before its
// first step: nothing of it was done).
struct RestoreAtStart {
  std::string outcome;
  std::string made_at;   // when the backup being restored was made; may be empty
  bool undo = false;     // it was the undo of the restore before it
  bool adopted = false;  // finished: the backup's lock now opens Quillomere
  bool partly = false;   // stopped: an undo had withdrawn the plan it undid
  std::string error;     // unfinished: finishing's text; stopped: the refusal, if any
  size_t trashed = 0;    // files of the person's this start moved to the trash
};
void to_json(nlohmann::ordered_json& j, const RestoreAtStart& r);

// The digests of the bytes a restore brought (kBroughtName), none when the
// record is absent or unreadable. write_restore_brought writes it durably;
// failure: "could not start the restore: {}".
std::optional<std::vector<std::string>> read_restore_brought(const std::filesystem::path& app);
Status write_restore_brought(const std::filesystem::path& app, const std::vector<std::string>& digests);

// The whole file, or none when it does not exist; never follows a link.
// Failure: the system's text.
Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path);

// Deletes a file; a missing one counts as deleted. Failure: the system's text.
Status remove_if_present(const std::filesystem::path& path);

}  // namespace quill
