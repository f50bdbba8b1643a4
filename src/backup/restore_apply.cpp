// Applying a prepared restore; see restore_apply.h.
#include "backup/restore_apply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "backup/check.h"
#include "backup/make.h"
#include "backup/restore_merge.h"
#include "backup/restore_prepare.h"
#include "backup/restore_room.h"
#include "backup/restore_stage.h"
#include "backup/restore_state.h"
#include "backup/writer.h"
#include "base/sync.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "db/database.h"
#include "db/open.h"
#include "documents/reading_queue.h"
#include "library/library_root.h"
#include "platform/durable_file.h"
#include "vault/backup_lock.h"
#include "vault/vault_file.h"

namespace quill {
namespace {

Status attach_incoming(Connection& conn, const std::filesystem::path& staged, const DatabaseKey& key) {
  SecretText key_text = sqlcipher_key_text(key);
  auto attach = conn.prepare("ATTACH DATABASE ?1 AS incoming KEY ?2");
  Status s = attach.ok() ? attach->bind(1, staged.string()) : attach.failure();
  if (s.ok()) s = attach->bind(2, key_text.str());
  if (s.ok()) s = attach->run();
  key_text.wipe();
  if (!s.ok()) return fail("could not open the backup's records: " + s.error(), s.code());
  return Status::Ok();
}

// The incoming file must stand on its own once the plan swaps it in: its
// write-ahead log is folded into it and switched off, and the file and its
// folder are forced to the disk.
Status settle_incoming(Connection& conn) {
  auto mode = conn.query_text("PRAGMA incoming.journal_mode = DELETE");
  if (!mode.ok()) return mode.failure();
  if (!*mode || **mode != "delete") return fail("the restored records could not leave write-ahead logging");
  return Status::Ok();
}

Status sync_staged_database(const std::filesystem::path& staged) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    struct stat st {};
    if (::lstat(sidecar_path(staged, suffix).c_str(), &st) == 0)
      return fail("the restored records left a " + std::string(suffix + 1) + " file beside them");
  }
  UniqueFd fd(::open(staged.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return system_failure(errno);
  if (::fsync(fd.get()) != 0) return system_failure(errno);
  return sync_folder(staged.parent_path());
}

// The undo copy holds the state just before the restore under the lock that
// opened it then: this computer's vault record and its database key. After
// adopting another computer's lock, restoring the undo copy therefore adopts
// this computer's own record again, and the person's own passphrase and
// recovery key open their records as before. Only a computer without a vault
// (its records unencrypted) has no lock of its own to keep: its undo copy
// takes the backup's lock, the one the application opens with afterwards.
Status write_undo_copy(App& app, const std::filesystem::path& data, const GrantedFolder& library,
                       const PreparedRestore& prepared) {
  std::optional<BackupSource> source;
  DatabaseKey key = prepared.key;
  bool own_lock = !prepared.adopt;
  {
    auto guard = with_database(app.state<Database>());
    if (!guard.ok()) return guard.failure();
    const std::optional<DatabaseKey>& live = guard->connection().key();
    if (prepared.adopt && live && vault_exists(data)) {
      key = *live;
      own_lock = true;
    }
    auto copied = copy_database_for_backup(guard->connection(), data, library, own_lock ? nullptr : &prepared.key);
    if (!copied.ok()) return copied.failure();
    source.emplace(std::move(*copied));
  }
  nlohmann::ordered_json vault;
  if (!own_lock && prepared.plan.vault) {
    vault = *prepared.plan.vault;
  } else {
    auto mine = vault_for_backup(data);
    if (!mine.ok()) return mine.failure();
    vault = std::move(*mine);
  }
  auto report = write_backup(std::move(*source), vault, key, data / kUndoCopyName, device_name(), data);
  if (!report.ok()) return report.failure();
  return Status::Ok();
}

// From the attach to the reopen, with the Database lock held.
Status merge_plan_and_finish(App& app, DatabaseLock& guard, const std::filesystem::path& data,
                             const GrantedFolder& library, const PreparedRestore& prepared,
                             std::optional<Status>& finished, bool& withdrawn, size_t& trashed) {
  Connection& conn = guard.connection();
  const std::filesystem::path staged = data / kDatabaseStagingName / kLiveDatabaseName;
  if (Status s = attach_incoming(conn, staged, prepared.key); !s.ok()) return s;
  const std::string detail = prepared.undo
                                 ? "undid the last restore"
                                 : "records went back to a backup from " + restore_date_text(prepared.made_at);
  Status merged = merge_history(conn, app.state<RestoreCarry>(), detail);
  if (merged.ok()) merged = settle_incoming(conn);
  (void)conn.exec("DETACH DATABASE incoming");
  if (!merged.ok()) return merged;
  if (Status s = sync_staged_database(staged); !s.ok())
    return fail("could not start the restore: " + s.error(), s.code());
  restore_step("merged");

  // An undo counts the person's files it is about to move to the trash into
  // its plan, so the count outlives a kill part-way through the trashing.
  Plan plan = prepared.plan;
  if (plan.keep) {
    auto counted = count_persons_files(library, plan);
    if (!counted.ok()) return fail("could not start the restore: " + counted.error(), counted.code());
    plan.trashing = *counted;
  }
  DurableWrite how;
  how.mode = FileMode::kSecret;
  how.temp_name = kPlanPartName;
  if (Status s = write_file_durably(data / kPlanFileName, encode_plan(plan), how); !s.ok())
    return fail("could not start the restore: " + s.error(), s.code());
  restore_step("plan written");
  // The plan now stands for the prepared restore.
  expect_restore_state("apply, plan written", {RestoreState::Planned}, data, library.root());
  // A plan withdrawn before its first step left the present database in
  // place: it opens again with the key it had.
  DatabaseKey reopen_key = prepared.key;
  const std::optional<DatabaseKey> present_key = conn.key();
  return reopen_after_restore(
      guard,
      [&]() -> Status {
        auto done = finish_pending_restore(data, library, &withdrawn, &trashed);
        if (done.ok()) {
          expect_restore_state("apply, finished", {RestoreState::Idle}, data, library.root());
        } else if (withdrawn) {
          // The record goes, or stays marked, as from UNDER WAY.
          expect_restore_state("apply, plan withdrawn", {RestoreState::UnderWay, RestoreState::PartlyRestored}, data,
                               library.root());
        } else {
          expect_restore_state("apply, not finished", {RestoreState::Planned}, data, library.root());
        }
        if (withdrawn && present_key) reopen_key = *present_key;
        if (!done.ok()) return done.failure();
        return Status::Ok();
      },
      finished, app, &reopen_key);
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const RestoreApplied& r) {
  j = nlohmann::ordered_json::object();
  j["made_at"] = r.made_at;
  j["undo"] = r.undo;
  j["adopted"] = r.adopted;
  j["trashed"] = r.trashed;
}

Result<RestoreApplied> backup_restore_apply(App& app) {
  Pending& pending = app.state<Pending>();
  RestoreBusyMark mark(pending);
  if (mark.busy()) return fail(kRestoreBusy);
  std::optional<PreparedRestore> prepared;
  {
    auto held = pending.slot().try_lock_unbroken();
    if (!held) return fail(kRestoreBusy);
    prepared = std::exchange(**held, std::nullopt);
  }
  if (!prepared) return fail(kNothingToRestore);
  auto data = app_data_folder(app);
  if (!data.ok()) return data.failure();
  auto library = library_folder(app);
  if (!library.ok()) return library.failure();
  // restore-under-way.json: written before anything changes, removed when
  // the apply ends with no plan on the disk, unless the library is left
  // partly restored (`partly`: an undo withdrew the plan it undoes and has not
  // written its own), when the next start must still find it.
  bool recorded = false;
  // A library left partly restored by an earlier run stays marked so until
  // this apply's own plan is carried out.
  bool partly = library_partly_restored(*data);
  auto end_record = [&] {
    if (recorded && !partly && !restore_plan_exists(*data)) remove_restore_under_way(*data);
  };
  const std::filesystem::path& root = library->root();
  RestoreInMemory memory{&*prepared, false};
  auto leave_and_clear = [&](Failure why) -> Failure {
    (void)clear_unfinished_restore(*data, *library);
    end_record();
    expect_restore_state("apply, given up", {RestoreState::Idle, RestoreState::PartlyRestored}, *data, root);
    return why;
  };
  if (partly && !prepared->undo && !restore_plan_exists(*data)) return leave_and_clear(fail(kRestorePartly));
  expect_restore_state("apply", {RestoreState::Prepared, RestoreState::DeferredUndo}, *data, root, memory);

  if (prepared->deferred) {
    // The undo of a restore that stopped part-way: its plan gives way only
    // now, and the undo copy is staged in its folders.
    // Refused while the plan still stands if the undo could not be carried
    // out whole on the library as it is now.
    if (Status s = check_container_fits(*data, *library, prepared->source, prepared->key); !s.ok()) {
      expect_restore_state("apply, undo refused", {RestoreState::Planned}, *data, root);
      return s.failure();
    }
    if (Status s = write_restore_under_way(*data, {prepared->made_at, true, prepared->adopt, true}); !s.ok()) {
      expect_restore_state("apply, undo not recorded", {RestoreState::Planned}, *data, root);
      return s.failure();
    }
    recorded = true;
    memory.recorded = true;
    restore_step("under way recorded");
    expect_restore_state("apply, undo recorded", {RestoreState::DeferredUndo}, *data, root, memory);
    Status withdrawn = withdraw_restore_plan(*data, *library);
    partly = partly || !restore_plan_exists(*data);
    if (!withdrawn.ok()) {
      end_record();
      // The plan stands as it was, or went part of the way and left the
      // library partly restored.
      expect_restore_state("apply, plan not withdrawn", {RestoreState::Planned, RestoreState::PartlyRestored}, *data,
                           root);
      return withdrawn.failure();
    }
    restore_step("plan withdrawn");
    expect_restore_state("apply, plan withdrawn", {RestoreState::PartlyRestored}, *data, root, memory);
    auto staged = stage_container(*data, *library, prepared->source, prepared->key, prepared->adopt, true);
    if (!staged.ok()) {
      expect_restore_state("apply, undo not staged", {RestoreState::PartlyRestored}, *data, root);
      return staged.failure();
    }
    prepared.emplace(std::move(*staged));
    expect_restore_state("apply, undo staged", {RestoreState::UnderWay}, *data, root, memory);
  }

  // The library may have changed since the prepare: a restore that cannot be
  // carried out whole is refused before anything is written.
  if (Status s = check_moves_fit(library->root(), prepared->plan.moves); !s.ok()) return leave_and_clear(s.failure());
  // A step that ran out of room (its error code says so) is told in the
  // restore's own words: how much it needs in the folder where Quillomere
  // keeps its records, which the person cannot choose, measured once the
  // staging is cleared. `need` is reckoned before that.
  auto leave_for_room = [&](Failure why, RoomIn in, uint64_t need) -> Failure {
    Failure left = leave_and_clear(std::move(why));
    if (left.code != ErrorCode::no_room) return left;
    return room_failure(*data, need, in, prepared->undo);
  };
  if (!recorded) {
    if (Status s = write_restore_under_way(*data, {prepared->made_at, prepared->undo, prepared->adopt, partly});
        !s.ok()) {
      if (prepared->undo) return leave_for_room(s.failure(), RoomIn::RecordsForMerge, merge_room_needed(*data));
      return leave_for_room(s.failure(), RoomIn::RecordsForUndoCopy, apply_room_needed(*data, *library));
    }
    recorded = true;
    memory.recorded = true;
    restore_step("under way recorded");
    expect_restore_state("apply, recorded", {RestoreState::UnderWay}, *data, root, memory);
  }
  if (!prepared->undo) {
    if (Status s = write_undo_copy(app, *data, *library, *prepared); !s.ok())
      return leave_for_room(s.failure(), RoomIn::RecordsForUndoCopy, apply_room_needed(*data, *library));
    if (Status s = write_restore_brought(*data, prepared->brought); !s.ok())
      return leave_for_room(s.failure(), RoomIn::RecordsForMerge, merge_room_needed(*data));
    restore_step("undo copy written");
    expect_restore_state("apply, undo copy written", {RestoreState::UnderWay}, *data, root, memory);
  }
  if (app.try_state<Reader>() != nullptr) clear_reading_queue(app);

  std::optional<Status> finished;
  bool withdrawn = false;
  size_t trashed = 0;
  const uint64_t merge_need = merge_room_needed(*data);
  {
    auto guard = with_database(app.state<Database>());
    if (!guard.ok()) return leave_and_clear(guard.failure());
    Status s = merge_plan_and_finish(app, *guard, *data, *library, *prepared, finished, withdrawn, trashed);
    // Once this restore's own plan was carried out, in whole or in part, the
    // plan or the finished restore stands for the library's state.
    if (finished && !withdrawn) partly = false;
    if (!s.ok()) {
      // Only a failure before the plan exists may clear the staging folders.
      if (!restore_plan_exists(*data)) return leave_for_room(s.failure(), RoomIn::RecordsForMerge, merge_need);
      // The plan written stands for the rest, which the next start carries out.
      expect_restore_state("apply, merge stopped", {RestoreState::Planned}, *data, root);
      return s.failure();
    }
  }
  end_record();
  expect_restore_state("apply, ended", {RestoreState::Idle, RestoreState::Planned, RestoreState::PartlyRestored}, *data,
                       root);
  if (finished && !finished->ok()) {
    if (withdrawn && finished->code() == ErrorCode::no_room)
      return room_failure(*data, merge_need, RoomIn::RecordsForMerge, prepared->undo);
    if (withdrawn) return finished->failure();
    // Of the reason's kind: a drive that ran out of room is still told as one.
    return Failure{std::string(kRestoreNotFinished) + " (" + finished->error() + ")", finished->code()};
  }
  if (prepared->undo) remove_undo_copy(*data);
  return RestoreApplied{prepared->made_at, prepared->undo, prepared->adopt, trashed};
}

}  // namespace quill
