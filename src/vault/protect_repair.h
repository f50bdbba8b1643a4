// Putting right what a protect left behind, at every start, and telling the
// person what could not be put right.
//
// vault_protect (vault_ops.h) keeps the new vault as `vault.json-pending`
// until the encrypted database holds the database's name, and only then
// renames it to `vault.json`. A process stopped at any moment (killed, a power
// cut) therefore leaves one of the states below, which the next start
// recognises before it asks whether a vault exists (setup_app, before it
// opens the plain database):
//
//   vault files       database     what happened                  repair
//   ----------------  -----------  -----------------------------  ------------------------------
//   pending           plain        stopped before the encrypted   shred the half-made encrypted
//                     or missing   copy took the database's name  copy, remove the pending vault:
//                                                                 the plain records open as before
//   pending           encrypted    stopped after it               rename the pending vault to
//                                                                 vault.json; the recovery key was
//                                                                 never shown, which is said
//   vault.json        plain        an older build's protect,      remove vault.json and the
//                                  which wrote vault.json first,  half-made copy: the plain
//                                  stopped before encrypting      records open as before
//   vault.json        encrypted    protected                      shred a plain pre-upgrade copy
//                                                                 still there (see below)
//
// A plain pre-upgrade copy (`quillomere.backup`, or an unfinished
// `quillomere.backup-new`, beginning with the plain header) beside a protected
// database is a readable copy of the records that a protect could not remove.
// Every start shreds it again until it is gone; while it remains, protect_notice
// says so. (Shredding zeroes the header last, so a copy whose shred stopped
// part-way still reads as plain.)
//
// Invariants after repair_interrupted_protect:
//   (1) `vault.json-pending` does not exist, unless removing or renaming it failed;
//   (2) `vault.json` exists only beside a database that is not plain.
//
// Thread safety: repair_interrupted_protect runs on the main thread during
// start-up; the notices it and vault_protect leave are kept per data folder
// under a mutex and may be read from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "db/encrypt.h"

namespace quill {

// The sentence that stands in for a recovery key a protect never answered.
inline constexpr const char* kRecoveryKeyNeverShown =
    "Quillomere was stopped while it protected your records, after they were encrypted and before the recovery key "
    "was shown, so there is no recovery key you can use. Your new passphrase opens them; keep it safe.";

// Start-up: recognises and repairs the states above in the application data
// folder. Problems go to standard error; start-up goes on. `TEST_fault` is
// called with "shred-plain-copy" before each plain copy is shredded; a failure
// it answers is taken as that shred's failure.
void repair_interrupted_protect(App& app, const EncryptFaultHook& TEST_fault = nullptr);

// Shreds the plain pre-upgrade copies beside the protected database at
// `db_path`; a failure is remembered for protect_notice and answered.
Status remove_plain_copies(const std::filesystem::path& db_path, const EncryptFaultHook& TEST_fault = nullptr);

// Notes that removing the plain copies beside `db_path` failed with `error`.
void remember_plain_copy_failure(const std::filesystem::path& db_path, const std::string& error);

// What the person must be told about the vault in `folder`, beside the
// database at `db_path`: the recovery key that was never shown (this run,
// when this start finished a protect), and a plain copy of the records that
// is still on the disk. Nothing when all is well.
std::optional<std::string> protect_notice(const std::filesystem::path& folder, const std::filesystem::path& db_path);

}  // namespace quill
