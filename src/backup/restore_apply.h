// Applying a prepared restore (restore_plan.h draws the states), in this
// order: a library left partly restored refuses anything but the undo copy;
// a deferred undo is checked against the library, recorded under way (marked
// `partly`), withdraws the plan it undoes and only then stages the undo copy;
// every move is checked (check_moves_fit); restore-under-way.json is written;
// for a restore of a chosen backup the undo copy of the present state and the
// digests of what the backup brings (restore-brought.json) are written; the
// reading queue is emptied; then, with the Database lock held, the incoming
// database is attached, today's history merged into it in one transaction,
// it is taken out of WAL and forced to the disk, an undo counts the person's
// files it will move to the trash, and the plan is written; the connection is
// closed, the plan finished (finish_pending_restore), and the database opened
// again on the restored records, or on the present ones with their key when
// finishing withdrew the plan. The record of the apply is removed once no plan
// stands, unless the library is left partly restored; the undo copy goes once
// an undo is done.
//
// Today's history, and how it is merged, is restore_merge.h's; staging is
// restore_stage.h's, the room the apply needs restore_room.h's.
//
// Before the plan is written, the incoming database is switched out of WAL
// (its log checkpointed into the file) and forced to the disk with its
// folder, so the file the plan swaps in is whole on its own.
//
// Thread safety: runs on a worker of the asynchronous runtime. Takes the
// Pending lock once, briefly; the Database lock for the undo copy's database
// copy, then from the attach to the reopen.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "base/time_text.h"
#include "db/sqlite.h"

namespace quill {

inline constexpr const char* kNothingToRestore = "Nothing is waiting to be restored. Choose the backup again.";
// A plan that stopped part-way stays, and every start tries it again (a full
// disk or a folder without write permission may have been put right by then);
// meanwhile the undo copy is kept and can be restored in its place.
inline constexpr const char* kRestoreNotFinished =
    "The restore stopped part-way. Quillomere tries to finish it each time it starts; to go back to how things "
    "were before it, use Undo the last restore.";

struct RestoreApplied {
  std::string made_at;
  bool undo = false;
  bool adopted = false;
  size_t trashed = 0;  // an undo: the person's later files moved to the trash first
};
void to_json(nlohmann::ordered_json& j, const RestoreApplied& r);

// The backup's date as the restore's sentences say it: "30 June 2026" for
// "2026-06-30T08:05:09Z"; other texts unchanged (base/time_text.h).
inline std::string restore_date_text(std::string_view made_at) {
  return day_month_year_text(made_at);
}

// The command body.
Result<RestoreApplied> backup_restore_apply(App& app);

}  // namespace quill
