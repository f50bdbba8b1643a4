// Repairs after an interrupted protect, and the notices left for the person:
// see protect_repair.h.
#include "vault/protect_repair.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "base/sync.h"
#include "base/system_error.h"
#include "db/open.h"
#include "db/side_files.h"
#include "platform/durable_file.h"
#include "vault/vault_file.h"

namespace quill {
namespace {

// What this run must tell the person about one data folder.
struct FolderNotices {
  bool recovery_key_never_shown = false;
  std::string plain_copy_error;  // the last failure to remove a plain copy
};

std::mutex& notices_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Keyed by the data folder's path text. GUARDED_BY(notices_mutex())
std::map<std::string, FolderNotices>& notices() {
  static std::map<std::string, FolderNotices> by_folder;
  return by_folder;
}

template <class Change>
void change_notices(const std::filesystem::path& folder, Change&& change) {
  std::lock_guard<std::mutex> hold(notices_mutex());
  change(notices()[folder.string()]);
}

FolderNotices notices_of(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> hold(notices_mutex());
  auto it = notices().find(folder.string());
  return it == notices().end() ? FolderNotices{} : it->second;
}

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

bool exists_no_follow(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The pre-upgrade copies that are still readable without the key.
std::vector<std::filesystem::path> plain_copies(const std::filesystem::path& db_path) {
  std::vector<std::filesystem::path> found;
  for (const std::filesystem::path& copy : {pre_upgrade_copy_path(db_path), pre_upgrade_copy_temp_path(db_path)}) {
    if (has_plain_header(copy)) found.push_back(copy);
  }
  return found;
}

// The encrypted copy a protect was making, and the vault file `name` that
// would have opened it, are given up: the plain database is the records.
void undo_protect(const std::filesystem::path& folder, const std::filesystem::path& db_path, const char* vault_name) {
  const std::filesystem::path half_made = encrypting_copy_path(db_path);
  if (Status s = shred_file(half_made); !s.ok()) say("could not remove an unfinished encrypted copy: " + s.error());
  const std::filesystem::path vault = folder / vault_name;
  std::error_code ec;
  std::filesystem::remove(vault, ec);
  if (ec) {
    say("could not remove " + vault.string() + ", which opens nothing: " + error_code_text(ec));
    return;
  }
  if (Status s = sync_folder(folder); !s.ok()) say("could not remove " + vault.string() + ": " + s.error());
}

// The pending vault opens the encrypted database: it becomes the vault.
void finish_protect(const std::filesystem::path& folder, const std::filesystem::path& db_path) {
  const std::filesystem::path copy = encrypting_copy_path(db_path);
  if (!exists_no_follow(db_path) && looks_encrypted(copy)) {
    if (Status s = rename_durably(copy, db_path); !s.ok()) {
      say("could not put the encrypted database in place: " + s.error());
      return;
    }
  }
  if (Status s = promote_pending_vault_file(folder); !s.ok()) {
    say(s.error());
    return;
  }
  change_notices(folder, [](FolderNotices& n) { n.recovery_key_never_shown = true; });
}

}  // namespace

void remember_plain_copy_failure(const std::filesystem::path& db_path, const std::string& error) {
  change_notices(db_path.parent_path(), [&](FolderNotices& n) { n.plain_copy_error = error; });
}

Status remove_plain_copies(const std::filesystem::path& db_path, const EncryptFaultHook& fault) {
  for (const std::filesystem::path& copy : plain_copies(db_path)) {
    Status s = fault ? fault("shred-plain-copy") : Status::Ok();
    if (s.ok()) s = shred_file(copy);
    if (!s.ok()) {
      remember_plain_copy_failure(db_path, s.error());
      return s;
    }
  }
  change_notices(db_path.parent_path(), [](FolderNotices& n) { n.plain_copy_error.clear(); });
  return Status::Ok();
}

void repair_interrupted_protect(App& app, const EncryptFaultHook& fault) {
  auto folder = vault_folder(app);
  if (!folder.ok()) return;
  auto db_path = database_path(app);
  if (!db_path.ok()) return;
  // A start finds what this run must say afresh.
  change_notices(*folder, [](FolderNotices& n) { n = FolderNotices{}; });

  const std::filesystem::path copy = encrypting_copy_path(*db_path);
  const bool encrypted = looks_encrypted(*db_path) || (!exists_no_follow(*db_path) && looks_encrypted(copy));
  if (pending_vault_exists(*folder)) {
    if (vault_exists(*folder)) {
      // The vault that stands opens the database; the pending one is a stray.
      if (Status s = remove_pending_vault_file(*folder); !s.ok()) say(s.error());
    } else if (encrypted) {
      finish_protect(*folder, *db_path);
    } else {
      undo_protect(*folder, *db_path, kPendingVaultFileName);
    }
  }
  if (vault_exists(*folder) && has_plain_header(*db_path)) undo_protect(*folder, *db_path, kVaultFileName);

  if (vault_exists(*folder) && looks_encrypted(*db_path)) {
    if (Status s = remove_plain_copies(*db_path, fault); !s.ok())
      say("the database is protected, but a plain copy of it could not be removed: " + s.error());
  }
}

std::optional<std::string> protect_notice(const std::filesystem::path& folder, const std::filesystem::path& db_path) {
  const FolderNotices known = notices_of(folder);
  std::string notice;
  if (known.recovery_key_never_shown) notice = kRecoveryKeyNeverShown;
  if (vault_exists(folder) && looks_encrypted(db_path)) {
    const auto copies = plain_copies(db_path);
    if (!copies.empty()) {
      if (!notice.empty()) notice += " ";
      notice += "Your records are protected, but a readable copy of them is still on this computer (" +
                (known.plain_copy_error.empty() ? copies.front().string() : known.plain_copy_error) +
                "). Quillomere tries to remove it again each time it starts.";
    }
  }
  if (notice.empty()) return std::nullopt;
  return notice;
}

}  // namespace quill
