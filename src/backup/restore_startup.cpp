// Start-up hooks of the restore; see restore_startup.h.
#include "backup/restore_startup.h"

#include <memory>
#include <utility>

#include "backup/restore_prepare.h"
#include "backup/restore_state.h"

namespace quill {

RestoreStart restore_at_start(const std::filesystem::path& data, const GrantedFolder& library) {
  // Nothing is in memory yet: what the last run left is on the disk alone.
  expect_restore_state(
      "start", {RestoreState::Idle, RestoreState::UnderWay, RestoreState::Planned, RestoreState::PartlyRestored}, data,
      library.root());
  const std::optional<RestoreUnderWay> record = read_restore_under_way(data);
  const bool had_plan = restore_plan_exists(data);
  auto plan = read_restore_plan(data);
  size_t trashed = 0;
  auto done = finish_pending_restore(data, library, nullptr, &trashed);
  RestoreStart out;
  if (!done.ok()) out.finishing = done.failure();
  const bool plan_waits = restore_plan_exists(data);
  if (had_plan || record) {
    RestoreAtStart found;
    if (record) {
      found.made_at = record->made_at;
      found.undo = record->undo;
      found.partly = record->partly;
    } else if (plan.ok() && *plan) {
      // The record goes just before the plan: the plan alone still says
      // whether it was an undo.
      found.made_at = (*plan)->made_at;
      found.undo = (*plan)->undo;
    }
    // The record is written before an undo withdraws the plan it undoes: a
    // plan found beside it is the restore's own or the undo's, and says which.
    if (had_plan && plan.ok() && *plan) found.undo = (*plan)->undo;
    found.trashed = trashed;
    if (!had_plan) {
      found.outcome = "stopped";
    } else if (done.ok()) {
      found.outcome = "finished";
      found.adopted = plan.ok() && *plan && (*plan)->vault.has_value();
      found.partly = false;
    } else if (plan_waits) {
      found.outcome = "unfinished";
      found.error = done.error();
      found.partly = false;
    } else {
      // Given up before its first step: nothing of it was done.
      found.outcome = "stopped";
      found.error = done.error();
    }
    out.found = std::move(found);
  }
  // A partly restored library keeps its record through every start until a
  // plan is carried out whole (finishing then removed it): the undo copy is
  // the only way back, and each start must say so.
  if (record && !plan_waits && !record->partly) remove_restore_under_way(data);
  expect_restore_state("start, done", {RestoreState::Idle, RestoreState::Planned, RestoreState::PartlyRestored}, data,
                       library.root());
  return out;
}

namespace {

// Shared by the hooks of one start: what the start found, until Pending
// holds it, and whether the undo copy stays for this run.
struct StartFindings {
  std::optional<RestoreAtStart> found;
  bool keep_undo_copy = false;
};

}  // namespace

void install_restore_startup(StartupHooks& hooks) {
  auto findings = std::make_shared<StartFindings>();
  hooks.finish_pending_restore = [findings](App&, const std::filesystem::path& data,
                                            const std::filesystem::path& library) -> Status {
    auto folder = grant_folder("library", library);
    if (!folder.ok()) return folder.failure();
    RestoreStart start = restore_at_start(data, *folder);
    findings->keep_undo_copy = start.found.has_value();
    findings->found = std::move(start.found);
    return start.finishing;
  };
  // Called right after finishing at start, then at the exit: the undo copy of
  // a restore this start had to see to stays for this run only.
  hooks.tidy_undo_copy = [findings](App& app) {
    if (std::exchange(findings->keep_undo_copy, false)) return;
    tidy_undo_copy(app);
  };
  hooks.manage_pending = [findings](App& app) { app.manage<Pending>(std::move(findings->found)); };
}

}  // namespace quill
