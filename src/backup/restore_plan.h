// The restore plan and finishing. A restore is in one of six states; every
// change of state is made by one function, named in the list of edges.
//
//        cancel, lock (PREPARED); a refusal or failure before the plan (UNDER WAY)
//          +------------------------+-------------------+
//          v                        |                   |
//        IDLE --prepare--> PREPARED --apply--> UNDER WAY --plan written--> PLANNED
//          ^                  ^                    ^                    |   |   |
//          |                  |                    |     prepare (undo) |   |   |
//          |                  |                    |                    v   |   |
//          |                  |                    |        DEFERRED UNDO   |   |
//          |                  | prepare            | apply    |    |       |   |
//          |                  | (the undo          | (the     |    | cancel|   |
//          |                  |  copy only)        |  same    |    +------>+   |
//          |                  |                    |  run)    | apply:        |
//          |                  +--- PARTLY RESTORED +<---------+ withdraws     |
//          |                                                     the plan     |
//          +------ done whole, or withdrawn with none of its steps done -------+
//                  (a failed finish stays PLANNED and is tried each start)
//
// Edges, and the function that takes each:
//
//   IDLE            -> PREPARED         [backup_restore_prepare: stage_container,
//                                        check_backup_database]
//   PREPARED        -> IDLE             [backup_restore_cancel (also on a lock,
//                                        and first in every prepare);
//                                        backup_restore_apply: leave_and_clear, on a
//                                        refusal before the record is written]
//                                        (to PARTLY RESTORED instead while the
//                                        record is marked `partly`)
//   PREPARED        -> UNDER WAY        [backup_restore_apply: write_restore_under_way]
//   UNDER WAY       -> IDLE             [backup_restore_apply: leave_and_clear, on a
//                                        refusal or failure before the plan;
//                                        restore_at_start: remove_restore_under_way]
//                                        (to PARTLY RESTORED instead while the
//                                        record is marked `partly`)
//   UNDER WAY       -> PLANNED          [merge_plan_and_finish: restore.json written]
//   PLANNED         -> IDLE             [finish_pending_restore, carried out whole,
//                                        from the apply or from restore_at_start]
//   PLANNED         -> IDLE             [finish_pending_restore: withdraw_restore_plan,
//                                        by withdrawal while none of its steps is
//                                        done (6); the record then goes as from
//                                        UNDER WAY, or stays `partly`]
//   PLANNED         -> PLANNED          [finish_pending_restore failed part-way;
//                                        restore_at_start tries again each start]
//   PLANNED         -> DEFERRED UNDO    [backup_restore_prepare of the undo copy:
//                                        prove_undo_copy]
//   DEFERRED UNDO   -> PLANNED          [backup_restore_cancel: the plan and its
//                                        folders are left alone]
//   DEFERRED UNDO   -> PARTLY RESTORED  [backup_restore_apply: write_restore_under_way
//                                        (`partly`), then withdraw_restore_plan]
//   PARTLY RESTORED -> UNDER WAY        [backup_restore_apply, the same run:
//                                        stage_container stages the undo copy]
//   PARTLY RESTORED -> PREPARED         [backup_restore_prepare of the undo copy;
//                                        any other backup is refused (kRestorePartly)]
//   PARTLY RESTORED -> PARTLY RESTORED  [restore_at_start keeps the record]
//
// restore_state.h tells from the disk and memory which state holds, and each
// function above checks it before and after its edge (expect_restore_state,
// in every build without NDEBUG).
//
// What holds on the disk in each state (<data> is the application data
// folder, <library> the library root):
//
//   IDLE:            no restore.json and no restore-under-way.json. Staging
//                    leftovers of a killed preparation may stand; the next
//                    prepare or start clears them. The undo copy
//                    (before-restore.quilbackup, with restore-brought.json) may
//                    stand for the rest of the run after a restore.
//   PREPARED:        the incoming database in <data>/restoring/quillomere.db,
//                    each changed library file below <library>/.restoring, both
//                    on the disk; the prepared restore in memory (Pending,
//                    restore_prepare.h). Nothing else has changed.
//   UNDER WAY:       restore-under-way.json, no restore.json; the staging as in
//                    PREPARED; for a restore of a chosen backup, the undo copy
//                    being written or written. The library and the live database
//                    are as before; a start says "stopped" and keeps the undo copy.
//   PLANNED:         restore.json names what finishing does (moves out of
//                    .restoring, removals, the database swap, the vault record),
//                    beside restore-under-way.json (which goes just before the
//                    plan). Finishing needs neither the database nor its key.
//   PARTLY RESTORED: restore-under-way.json with `partly`, no restore.json: an
//                    undo withdrew a stopped restore's plan and has not written
//                    its own. The library is part restored; the undo copy is the
//                    only way back, and only it may be prepared or applied.
//   DEFERRED UNDO:   as PLANNED, and the undo copy proven but not unpacked,
//                    in memory (PreparedRestore::deferred): the staging folders
//                    still belong to the plan.
//
// Finishing (finish_pending_restore) takes its steps in this order, each
// looking at the disk again before it acts, so that a plan carried out
// half-way (a crash, a kill, a power cut) is completed by running it again:
//   1. every path and the vault record read, every step checked (6);
//   2. the plan written again with `begun`, just before the first change;
//   3. the trash pass (an undo's plan: the person's later files, (9));
//   4. the moves out of .restoring;
//   5. the removals;
//   6. one syncfs of the library's file system, when anything changed;
//   7. the database swap (the live -wal and -shm removed, the staged file
//      renamed over the live one durably);
//   8. the vault record written, when the plan carries one;
//   9. the staging folders and restore.json.part cleared;
//  10. restore-under-way.json removed;
//  11. restore.json removed;
//  12. the application data folder synced.
// From an apply, steps 1-12 run with the Database lock held and the
// connection closed (reopen_after_restore), and so do the merge and the plan's
// writing before them; the undo copy's database copy holds the lock too, while
// writing the undo copy, the under-way record, a deferred undo's withdrawal
// and its staging run without it. At start-up finishing runs before the
// database is opened, with no lock.
//
// Invariants:
//   (1) restore.json is written through restore.json.part only after the
//       staged files, the staged database and their folders are on the disk;
//   (2) restore.json is deleted last, after every folder a step changed is
//       synced (one syncfs of the library's file system after the moves and
//       removals, not one sync per file), so a plan that is gone was carried
//       out whole;
//   (3) while restore.json exists nothing clears the staging folders and the
//       undo copy is kept: the restore is still under way. Preparing or
//       cancelling an undo leaves the plan and its folders alone; only
//       applying the undo withdraws the plan;
//   (4) a path from a plan is plain names split at "/", never empty, ".",
//       ".." or holding a NUL; every folder on the way is opened without
//       following a link, so nothing outside the library is moved or removed;
//   (5) a removal never deletes a file that a move of the same plan placed;
//   (6) every step is checked before the first one: each move (no folder on
//       its way is a file or a link, the file itself is no folder), each
//       folder a move, a removal or the trash pass changes (it may be
//       changed), each file a move replaces, a removal removes or the trash
//       pass takes (it is not marked immutable or append-only, nor kept for
//       another owner by a sticky folder), and each file the trash pass takes
//       (it can be read, and the trash has folders for it). A plan that cannot be carried out whole is
//       refused, by prepare, by apply, or by finishing while none of its steps
//       is done: the trash pass is a step like a move or a removal, and
//       `begun`, written before the first of them, says one was taken. It is
//       then withdrawn, and the answer names the file and what to do, so a
//       restore never ends half done for one file;
//   (7) restore-under-way.json stands from the start of an apply until that
//       apply ends with no plan on the disk; a start that finds it (or a
//       plan) tells the person what became of the restore and keeps the undo
//       copy for that run. It also stays while an undo that withdrew a plan
//       has not yet written its own, as the library is then partly restored
//       and the undo copy is the only way back: its `partly` mark survives
//       every start and every later apply (an undo keeps it in the record it
//       writes) until a plan is carried out whole, and while it stands only
//       the undo copy may be restored;
//   (8) the plan says whether it is an undo, so a start that finds the plan
//       without its record still tells an undo from a restore;
//   (9) an undo moves to the trash, before it removes or overwrites it, every
//       file whose bytes are neither those the restore brought nor those of
//       the undo copy (Plan::keep): nothing made after a restore is lost;
//  (10) each file a restore or an undo brings back gets the permissions the
//       backup kept for it (restore_prepare.h), never the staging's 0600.
//
// The records named in the diagram are read and written by restore_records.h,
// the library walked by restore_walk.h; this file carries out and clears.
//
// Thread safety: no lock of its own. At start-up it runs on the main thread
// before the database is opened; after an apply, on that apply's worker while
// it holds the Database lock with the connection closed.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "backup/restore_records.h"
#include "backup/restore_walk.h"
#include "base/result.h"
#include "library/granted_folder.h"

namespace quill {

// Carries out <app>/restore.json. Answers true when a plan was carried out,
// false when none existed (leftovers of a preparation are then cleared).
// Every step is checked before the first one (6): when one cannot be taken
// and none has been (the plan is not `begun` and every staged file still
// waits), the plan is withdrawn (staging cleared, restore.json deleted),
// `withdrawn` is set when given, and the answer is the sentence alone, naming
// the file and what to do: nothing changed. When steps were taken, the plan
// stays and the answer is "could not finish the restore: {}" with the same
// reason. A plan whose `begun` mark finds no room on the drive is withdrawn
// the same way, none of its steps taken, and the answer is "could not start
// the restore: {}" of kind no_room. Other failures: "could not read the restore plan: {}", "could not
// finish the restore: {}", "the backup's lock is damaged", "this backup's
// lock was made by a newer version of Quillomere", write_vault_file's text,
// clear_unfinished_restore's.
// `trashed`, when given, counts the person's files moved to the trash (9),
// also when a plan that was begun stops before its trash pass runs again.
Result<bool> finish_pending_restore(const std::filesystem::path& app, const GrantedFolder& library,
                                    bool* withdrawn = nullptr, size_t* trashed = nullptr);

// How many of the person's files finishing `plan` would move to the trash
// on the library as it stands now (9); none for a plan without keep.
// Failure: the reason a path could not be read.
Result<size_t> count_persons_files(const GrantedFolder& library, const Plan& plan);

// True when restore-under-way.json marks the library partly restored (7).
bool library_partly_restored(const std::filesystem::path& app);

// Gives up a plan that could not finish, so that restoring the undo copy can
// take its place: restore.json is deleted (first, so that a plan never stands
// beside half its staged files) and the staging folders cleared.
// The undo copy holds the whole state from before that plan, so whatever the
// plan had done is undone by restoring it. Failure: "could not clear an
// unfinished restore: {}".
Status withdraw_restore_plan(const std::filesystem::path& app, const GrantedFolder& library);

// Removes restore.json.part, <app>/restoring and <library>/.restoring, never
// restore.json. Failure: "could not clear an unfinished restore: {}".
Status clear_unfinished_restore(const std::filesystem::path& app, const GrantedFolder& library);

// True when <app>/restore.json can be looked at: a restore is under way.
bool restore_plan_exists(const std::filesystem::path& app);

// The undo copy's full path when it exists as a file, else none.
Result<std::optional<std::string>> backup_undo_copy(App& app);
// Deletes <folder>/before-restore.quilbackup unless a restore is still under
// way there (a plan or restore-under-way.json); a failure goes to standard
// error. Never fails.
void remove_undo_copy(const std::filesystem::path& folder);
// remove_undo_copy on the application data folder, when it can be found
// without creating it. Never fails.
void tidy_undo_copy(App& app);

// Test seam: called with the name of each step of applying and finishing,
// right after the step took effect on the disk. Tests install a hook that
// kills the process at a chosen step; nothing else sets it.
using RestoreStepHook = void (*)(std::string_view step);
void TEST_set_restore_step_hook(RestoreStepHook hook);
void restore_step(std::string_view step);

}  // namespace quill
