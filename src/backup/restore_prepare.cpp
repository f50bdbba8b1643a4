// Preparing and cancelling a restore; see restore_prepare.h.
#include "backup/restore_prepare.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "backup/check.h"
#include "backup/make.h"
#include "backup/restore_stage.h"
#include "backup/restore_state.h"
#include "backup/restore_unpack.h"
#include "db/database.h"
#include "db/open.h"
#include "library/library_root.h"
#include "library/listing.h"
#include "vault/backup_lock.h"
#include "vault/unlock.h"
#include "vault/vault_file.h"

namespace quill {
namespace {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Opens the backup's lock and decides whether the restore adopts its vault.
struct OpenedLock {
  DatabaseKey key;
  bool adopt = false;
};

Result<OpenedLock> open_lock(const std::filesystem::path& app, ContainerReader& reader, std::string_view secret,
                             bool recovery) {
  const bool have_vault = vault_exists(app);
  auto key = open_capped_backup_lock(reader.header, secret, recovery);
  if (key.ok()) {
    OpenedLock out{*key, true};
    if (have_vault) {
      // This computer already uses that key when its live database opens with it.
      const std::filesystem::path live = app / kLiveDatabaseName;
      struct stat st {};
      if (::stat(live.c_str(), &st) == 0) {
        auto conn = open_database(live, &out.key);
        out.adopt = !conn.ok();
      }
    }
    return out;
  }
  const std::string refused = key.error();
  // A lock that is damaged or asks for more work than Quillomere uses is
  // refused before this computer's vault is tried, so it counts no wrong try
  // against the person.
  if (!have_vault || !backup_lock_refused_secret(key.code())) return fail(refused);
  auto mine = unlock_with_secret(app, secret, recovery);
  if (!mine.ok()) {
    // A wait for the next try is told as it is, not as the backup's refusal.
    if (mine.code() == ErrorCode::throttled) return mine.failure();
    return fail(refused);
  }
  // A backup made here before the passphrase changed: the current vault holds
  // the same database key.
  PieceKey piece_key = backup_digest(kPieceKeyLabel, reader.header.backup_id, *mine);
  if (!read_backup_manifest(reader, piece_key).ok()) return fail(lock_refusal_after_own_key(reader, app, refused));
  return OpenedLock{*mine, false};
}

// The undo copy read whole and proven (every stream authenticated, every
// entry's size and digest checked), and its moves checked against the library
// as it stands, with nothing written anywhere.
Result<PreparedRestore> prove_undo_copy(const std::filesystem::path& app, const GrantedFolder& library,
                                        const std::string& source, const OpenedLock& lock) {
  if (Status s = check_container_fits(app, library, source, lock.key); !s.ok()) return s.failure();
  auto reader = read_backup_header(source);
  if (!reader.ok()) return reader.failure();
  PieceKey piece_key = backup_digest(kPieceKeyLabel, reader->header.backup_id, lock.key);
  auto manifest = read_backup_manifest(*reader, piece_key);
  if (!manifest.ok()) return manifest.failure();
  auto streams = unpack_backup(*reader, piece_key, {});
  if (!streams.ok()) return streams.failure();
  if (Status s = check_backup_entries(*manifest, *streams); !s.ok()) return s.failure();
  std::vector<BackupFile> listing;
  if (Status s = list_library_for_backup(library, library.root(), false, listing); !s.ok()) return s.failure();
  PreparedRestore prepared;
  prepared.made_at = reader->header.made_at;
  prepared.undo = true;
  prepared.adopt = lock.adopt;
  prepared.key = lock.key;
  prepared.plan.made_at = prepared.made_at;
  prepared.to_trash = count_to_trash(*manifest, listing, undo_keep(app, *manifest));
  prepared.deferred = true;
  prepared.source = source;
  return prepared;
}

Result<PreparedRestore> prepare_container(const std::filesystem::path& app, const GrantedFolder& library,
                                          const std::string& source, std::string_view secret, bool recovery) {
  OpenedLock lock;
  {
    auto header = read_backup_header(source);
    if (!header.ok()) return header.failure();
    auto opened = open_lock(app, *header, secret, recovery);
    if (!opened.ok()) return opened.failure();
    lock = std::move(*opened);
  }
  const bool undo = same_file(app / kUndoCopyName, source);
  // An unfinished plan keeps its staging folders until the undo is applied:
  // preparing or cancelling the undo must not give up the restore it undoes.
  if (undo && restore_plan_exists(app)) return prove_undo_copy(app, library, source, lock);
  if (!undo && library_partly_restored(app)) return fail(kRestorePartly);
  if (Status s = refuse_while_restore_finishes(app, library); !s.ok()) return s.failure();
  return stage_container(app, library, source, lock.key, lock.adopt, undo);
}

Result<DatabaseKey> older_backup_key(const std::filesystem::path& app, std::string_view secret, bool recovery) {
  if (!vault_exists(app)) return fail(kOlderBackupNeedsPassphrase);
  return unlock_with_secret(app, secret, recovery);
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const RestorePrepared& r) {
  j = nlohmann::ordered_json::object();
  j["made_at"] = r.made_at;
  j["database_only"] = r.database_only;
  j["undo"] = r.undo;
  j["adopt"] = r.adopt;
  j["to_trash"] = r.to_trash;
}

Status refuse_while_restore_finishes(const std::filesystem::path& app, const GrantedFolder& library) {
  if (restore_plan_exists(app)) return fail(kRestoreStillFinishing);
  return clear_unfinished_restore(app, library);
}

namespace {
void cancel_prepared(App& app, bool exclusive);
}  // namespace

Result<RestorePrepared> backup_restore_prepare(App& app, const std::string& source, std::string_view secret,
                                               bool recovery) {
  auto data = app_data_folder(app);
  if (!data.ok()) return data.failure();
  auto library = library_folder(app);
  if (!library.ok()) return library.failure();
  {
    auto guard = with_database(app.state<Database>());
    if (!guard.ok()) return guard.failure();
  }
  Pending& pending = app.state<Pending>();
  RestoreBusyMark mark(pending);
  if (mark.busy()) return fail(kRestoreBusy);
  cancel_prepared(app, true);
  const std::filesystem::path& root = library->root();
  expect_restore_state("prepare", {RestoreState::Idle, RestoreState::Planned, RestoreState::PartlyRestored}, *data,
                       root);

  Result<PreparedRestore> prepared = fail(kDamagedBackup);
  auto header = read_backup_header(source);
  if (!header.ok() && header.code() == ErrorCode::not_a_backup) {
    auto key = older_backup_key(*data, secret, recovery);
    if (!key.ok()) return key.failure();
    prepared = check_backup_database(source, *key, *data, *library);
  } else if (!header.ok()) {
    return header.failure();
  } else {
    prepared = prepare_container(*data, *library, source, secret, recovery);
  }
  if (!prepared.ok()) {
    expect_restore_state("prepare, refused", {RestoreState::Idle, RestoreState::Planned, RestoreState::PartlyRestored},
                         *data, root);
    return prepared.failure();
  }
  expect_restore_state("prepare, done", {RestoreState::Prepared, RestoreState::DeferredUndo}, *data, root,
                       {&*prepared});

  auto held = pending.slot().try_lock_unbroken();
  if (!held) return fail(kRestoreBusy);
  RestorePrepared reply{prepared->made_at, prepared->database_only, prepared->undo, prepared->adopt,
                        prepared->to_trash};
  (*held)->emplace(std::move(*prepared));
  return reply;
}

namespace {

// backup_restore_cancel; `exclusive` when the caller holds the restore's busy
// mark, so that no prepare or apply changes the disk while the states before
// and after are checked.
void cancel_prepared(App& app, bool exclusive) {
  Pending* pending = app.try_state<Pending>();
  if (pending == nullptr) return;
  std::optional<PreparedRestore> dropped;
  {
    auto held = pending->slot().try_lock_unbroken();
    if (!held) return;
    dropped = std::exchange(**held, std::nullopt);
  }
  if (!dropped) return;
  auto data = app_data_folder(app);
  if (!data.ok()) return;
  auto library = library_folder(app);
  if (!library.ok()) return;
  const std::filesystem::path& root = library->root();
  if (exclusive)
    expect_restore_state("cancel", {RestoreState::Prepared, RestoreState::DeferredUndo}, *data, root, {&*dropped});
  // The folders of a plan that waits are that plan's, not the dropped one's.
  if (!restore_plan_exists(*data)) {
    if (Status s = clear_unfinished_restore(*data, *library); !s.ok()) std::fprintf(stderr, "%s\n", s.error().c_str());
  }
  if (exclusive)
    expect_restore_state("cancel, done", {RestoreState::Idle, RestoreState::Planned, RestoreState::PartlyRestored},
                         *data, root);
}

}  // namespace

void backup_restore_cancel(App& app) {
  // A cancel from the page or from the lock checks the states before and
  // after as a prepare does, whenever no prepare or apply runs; while one
  // does, the disk is that one's to change, and the cancel goes on unchecked.
  Pending* pending = app.try_state<Pending>();
  if (pending == nullptr) return;
  RestoreBusyMark mark(*pending);
  cancel_prepared(app, !mark.busy());
}

}  // namespace quill
