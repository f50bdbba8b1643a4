// Preparing a restore: every step that can fail runs while the person's data
// is still untouched. The chosen backup is proven front to back, only what
// will change is unpacked (the incoming database into <data>/restoring, each
// library file whose content differs into <library>/.restoring; a file whose
// hash matches the backup's is left where it is), the incoming database is
// checked and migrated, and the outcome waits in memory (Pending) for
// backup_restore_apply. Outside the two staging folders nothing changes, but
// for the wrong-try count of this computer's vault when the secret is tried
// against it.
//
// Two kinds of file are accepted: a backup container, and an older
// single-database backup (a bare SQLite or SQLCipher file) that replaces the
// database only.
//
// A backup made on another computer carries that computer's vault record as
// its lock: it opens with the passphrase or recovery key of the time it was
// made, and the restore then adopts that record as this computer's vault.
//
// Thread safety: backup_restore_prepare runs on a worker of the asynchronous
// runtime; the Database lock is held for an instant only, the Pending lock
// only while the prepared restore is put in or taken out. A prepare is refused
// (kRestoreBusy) while another prepare or an apply runs, since all of them
// use the same staging folders, and for the instant a cancel checks the
// restore's state.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "backup/format.h"
#include "backup/restore_plan.h"
#include "backup/write_failure.h"
#include "base/guarded.h"
#include "base/result.h"
#include "base/secret.h"
#include "library/granted_folder.h"

namespace quill {

inline constexpr const char* kRestoreBusy = "the restore is busy";
// restore.json outlives a run only when its plan could not finish; restoring
// the undo copy is then the way back and is not refused.
inline constexpr const char* kRestoreStillFinishing =
    "A restore could not finish, and Quillomere tries again each time it starts. To go back to how things were "
    "before it, use Undo the last restore.";
// While an undo that withdrew a stopped restore's plan has not finished, the
// library is partly restored and the undo copy is the only way back to the
// state before that restore: a new undo copy must not be made over it.
inline constexpr const char* kRestorePartly =
    "The last restore stopped part-way, so your library is partly restored. Use Undo the last restore first, then "
    "restore this backup if you still want it.";
inline constexpr const char* kOlderBackupNeedsPassphrase =
    "An older backup opens with this computer's passphrase, so set one first in Settings → Passphrase.";
inline constexpr const char* kNotAnOlderBackup =
    "That file is not a Quillomere backup, or it does not open with this computer's passphrase.";

struct PreparedRestore {
  std::string made_at;
  bool database_only = false;
  bool undo = false;
  bool adopt = false;
  Plan plan;
  DatabaseKey key;  // wipes itself when dropped
  // An undo prepared while an unfinished plan waits: the undo copy is proven
  // but not unpacked, since the staging folders still belong to that plan.
  // Applying withdraws the plan and only then stages the undo copy (`source`).
  bool deferred = false;
  std::string source;
  // A restore of a chosen backup: the digests of the library files it brings,
  // kept beside the undo copy (kBroughtName).
  std::vector<std::string> brought;
  // An undo: how many of the person's files would go to the trash if it were
  // applied to the library as it stands now (Plan::keep).
  size_t to_trash = 0;
};

// The reply of backup_restore_prepare.
struct RestorePrepared {
  std::string made_at;
  bool database_only = false;
  bool undo = false;
  bool adopt = false;
  size_t to_trash = 0;  // an undo: the person's files it moves to the trash first
};
void to_json(nlohmann::ordered_json& j, const RestorePrepared& r);

// The managed state: at most one prepared restore.
class Pending {
 public:
  Pending() = default;
  explicit Pending(std::optional<RestoreAtStart> at_start) : at_start_(std::move(at_start)) {}
  Guarded<std::optional<PreparedRestore>>& slot() { return slot_; }
  // What this run's start found of an earlier restore; constant after
  // construction, so read without a lock.
  const std::optional<RestoreAtStart>& at_start() const { return at_start_; }
  // Set while a prepare or an apply runs: both use the staging folders, so a
  // prepare that met an apply before its plan is written would clear or
  // replace the files that apply is about to plan with.
  std::atomic<bool>& busy() { return busy_; }

 private:
  Guarded<std::optional<PreparedRestore>> slot_;
  std::atomic<bool> busy_{false};
  const std::optional<RestoreAtStart> at_start_;
};

// Holds Pending's busy mark for one prepare or apply; busy() when another
// held it first (the mark is then left to that one).
class RestoreBusyMark {
 public:
  explicit RestoreBusyMark(Pending& pending) : pending_(&pending) {
    if (pending_->busy().exchange(true)) pending_ = nullptr;
  }
  ~RestoreBusyMark() {
    if (pending_ != nullptr) pending_->busy().store(false);
  }
  RestoreBusyMark(const RestoreBusyMark&) = delete;
  RestoreBusyMark& operator=(const RestoreBusyMark&) = delete;
  bool busy() const { return pending_ == nullptr; }

 private:
  Pending* pending_;
};

// kRestoreStillFinishing while restore.json exists; else clear_unfinished_restore.
Status refuse_while_restore_finishes(const std::filesystem::path& app, const GrantedFolder& library);

// The command bodies.
Result<RestorePrepared> backup_restore_prepare(App& app, const std::string& source, std::string_view secret,
                                               bool recovery);
// Drops the prepared restore and clears the staging folders, unless a plan
// waits: its folders are then left to it. Never fails.
void backup_restore_cancel(App& app);

}  // namespace quill
