// The vault's operations behind its commands; see vault_ops.h. Apart from the commands, so the auto-lock and the
// session watch reach the one lock routine without the command table.
#include "vault/vault_ops.h"

#include <cstdio>
#include <optional>

#include "app/change_events.h"
#include "base/clock.h"
#include "db/open.h"
#include "vault/activity.h"
#include "vault/key_wrap.h"
#include "vault/passphrase_judge.h"
#include "vault/protect_repair.h"
#include "vault/recovery_key.h"
#include "vault/unlock.h"
#include "vault/unlock_hooks.h"
#include "vault/vault_file.h"

namespace quill {
namespace {

Status fill_random(unsigned char* data, size_t size) {
  return random_bytes(std::span<unsigned char>(data, size));
}

Status at_step(const EncryptFaultHook& step, const char* name) {
  return step ? step(name) : Status::Ok();
}

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

// Opens the plain database again after a failed protect and puts it in place.
// Answers `error` when that works, else the reopening's own error.
Failure restore_plain(App& app, Database& db, Failure error) {
  auto conn = open_and_migrate(app, nullptr);
  if (!conn.ok()) return conn.failure();
  if (Status s = set_connection(db, std::move(*conn)); !s.ok()) return s.failure();
  return error;
}

// The new vault's record: steps that must all succeed before anything is
// encrypted. Fills `db_key` and `recovery_text`.
Status make_vault(const std::filesystem::path& folder, std::string_view passphrase, DatabaseKey& db_key,
                  SecretText& recovery_text, const EncryptFaultHook& step) {
  if (auto refusal = judge_passphrase(passphrase)) return fail(*refusal);
  if (vault_exists(folder)) return fail(kAlreadyVault);
  if (Status s = fill_random(db_key.data(), db_key.size()); !s.ok()) return s;
  unsigned char salt[kSaltBytes];
  if (Status s = fill_random(salt, sizeof salt); !s.ok()) return s;
  Vault vault;
  vault.version = 1;
  vault.settings = Settings{kNewVaultMemoryKib, kNewVaultIterations, kNewVaultParallelism};
  {
    auto kek = derive_key(passphrase, salt, vault.settings);
    if (!kek.ok()) return kek.failure();
    auto slot = wrap_key(*kek, db_key, kPassphraseSlotLabel, salt);
    if (!slot.ok()) return slot.failure();
    vault.passphrase = std::move(*slot);
  }
  WrapKey recovery_key;
  if (Status s = fill_random(recovery_key.data(), recovery_key.size()); !s.ok()) return s;
  auto slot = wrap_key(recovery_key, db_key, kRecoverySlotLabel, {});
  if (!slot.ok()) return slot.failure();
  vault.recovery = std::move(*slot);
  vault.attempts = Attempts{};
  if (Status s = at_step(step, "write-vault"); !s.ok()) return s;
  if (Status s = write_pending_vault_file(folder, vault); !s.ok()) return s;
  SecretText made = format_recovery_key(recovery_key);
  recovery_text.mutable_str().swap(made.mutable_str());  // 62 characters: heap buffers, swapped by pointer
  return Status::Ok();
}

// Unlocks by either secret and installs the connection.
Status unlock_and_open(App& app, Database& db,
                       const std::function<Result<DatabaseKey>(const std::filesystem::path&)>& unlock) {
  auto folder = vault_folder(app);
  if (!folder.ok()) return folder.failure();
  auto key = unlock(*folder);
  if (!key.ok()) return key.failure();
  auto conn = open_and_migrate(app, &*key);
  if (!conn.ok()) return conn.failure();
  if (Status s = set_connection(db, std::move(*conn)); !s.ok()) return s;
  if (Activity* activity = app.try_state<Activity>()) idle_touch(*activity);
  reread_after_update(app);
  emit_all_changed(app);
  return Status::Ok();
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const VaultState& state) {
  j = nlohmann::ordered_json{{"protected", state.protected_}, {"unlocked", state.unlocked}, {"waiting", state.waiting}};
  if (state.notice) j["notice"] = *state.notice;
}

Result<VaultState> vault_state(App& app, Database& db) {
  auto folder = vault_folder(app);
  if (!folder.ok()) return folder.failure();
  VaultState state;
  if (auto vault = read_vault_file(*folder); vault.ok()) state.waiting = remaining_wait(vault->attempts, unix_now());
  state.protected_ = vault_exists(*folder);
  state.unlocked = is_unlocked(db);
  if (auto path = database_path(app); path.ok()) state.notice = protect_notice(*folder, *path);
  return state;
}

Result<std::string> vault_protect(App& app, Database& db, std::string_view passphrase,
                                  const EncryptFaultHook& TEST_fault) {
  auto folder = vault_folder(app);
  if (!folder.ok()) return folder.failure();
  if (vault_exists(*folder)) return fail(kAlreadyPassphrase);
  if (Status s = set_connection(db, std::nullopt); !s.ok()) return s.failure();
  auto path = database_path(app);
  if (!path.ok()) return path.failure();

  DatabaseKey db_key;
  SecretText recovery_text;
  if (Status s = make_vault(*folder, passphrase, db_key, recovery_text, TEST_fault); !s.ok()) {
    (void)remove_pending_vault_file(*folder);
    return restore_plain(app, db, s.failure());
  }

  if (Status s = encrypt_database(*path, db_key, TEST_fault); !s.ok()) {
    if (!looks_encrypted(*path)) {
      // Nothing was given up: the plain database is the records, and the
      // pending vault opens nothing.
      (void)remove_pending_vault_file(*folder);
      return restore_plain(app, db, s.failure());
    }
    // The encrypted database already holds the name: the records are reachable
    // only with this vault, so it is kept and protecting goes on. What is left
    // is a plain copy that could not be overwritten; every start tries again
    // and vault_state tells the person meanwhile.
    remember_plain_copy_failure(*path, s.error());
    say("the database is protected, but a plain copy of it could not be removed: " + s.error());
  }

  // From here the encrypted database stands and only this vault opens it: the
  // recovery key text is answered whatever happens, and a failure to reopen
  // leaves the vault protected and locked, which the change event makes the
  // page show.
  Status reopened = at_step(TEST_fault, "reopen");
  if (reopened.ok()) {
    auto conn = open_and_migrate(app, &db_key);
    reopened = conn.ok() ? set_connection(db, std::move(*conn)) : Status(conn.failure());
  }
  if (!reopened.ok()) say("the database is protected but could not be opened again: " + reopened.error());

  // The vault takes its name last, so that a process stopped before this
  // point is finished at the next start, which then says that the recovery
  // key was never shown (protect_repair.h).
  Status promoted = at_step(TEST_fault, "promote");
  if (promoted.ok()) promoted = promote_pending_vault_file(*folder);
  if (!promoted.ok())
    say("the database is protected; the next start puts its vault file in place: " + promoted.error());
  emit_all_changed(app);
  return std::string(recovery_text.str());
}

Status vault_unlock(App& app, Database& db, std::string_view passphrase) {
  return unlock_and_open(
      app, db, [&](const std::filesystem::path& folder) { return unlock_with_passphrase(folder, passphrase); });
}

Status vault_unlock_with_recovery(App& app, Database& db, std::string_view recovery) {
  return unlock_and_open(app, db,
                         [&](const std::filesystem::path& folder) { return unlock_with_recovery(folder, recovery); });
}

Status vault_verify(App& app, std::string_view passphrase) {
  auto folder = vault_folder(app);
  if (!folder.ok()) return folder.failure();
  auto key = unlock_with_passphrase(*folder, passphrase);
  if (!key.ok()) return key.failure();
  return Status::Ok();
}

Status vault_lock(App& app, Database& db) {
  if (Status s = set_connection(db, std::nullopt); !s.ok()) return s;
  cancel_prepared_restore(app);
  emit_all_changed(app);
  return Status::Ok();
}

Status vault_change_passphrase(App& app, std::string_view old_passphrase, std::string_view new_passphrase) {
  auto folder = vault_folder(app);
  if (!folder.ok()) return folder.failure();
  auto key = unlock_with_passphrase(*folder, old_passphrase);
  if (!key.ok()) return key.failure();
  return rewrap_passphrase_slot(*folder, *key, new_passphrase);
}

Status vault_reset_passphrase(App& app, std::string_view recovery, std::string_view new_passphrase) {
  auto folder = vault_folder(app);
  if (!folder.ok()) return folder.failure();
  auto key = unlock_with_recovery(*folder, recovery);
  if (!key.ok()) return key.failure();
  return rewrap_passphrase_slot(*folder, *key, new_passphrase);
}

namespace {

// The records a lock would close: protected and open.
Database* lockable(App& app) {
  auto folder = vault_folder(app);
  if (!folder.ok() || !vault_exists(*folder)) return nullptr;
  Database* db = app.try_state<Database>();
  if (db == nullptr || !is_unlocked(*db)) return nullptr;
  return db;
}

}  // namespace

bool lock_once_page_saved(App& app) {
  if (lockable(app) == nullptr) return false;
  // The lock takes the note away; what was typed in it goes to its file first.
  app.platform().save_page_edits(kPageSaveBound, app.stop_token());
  return lock_if_protected(app);
}

bool lock_if_protected(App& app) {
  Database* db = lockable(app);
  if (db == nullptr) return false;
  if (!set_connection(*db, std::nullopt).ok()) return false;
  cancel_prepared_restore(app);
  emit_all_changed(app);
  return true;
}

}  // namespace quill
