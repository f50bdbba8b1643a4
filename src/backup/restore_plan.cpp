// Carrying out and clearing a restore plan (the finishing); see restore_plan.h.
// Its records are restore_records.cpp's, its walk over the library
// restore_walk.cpp's.
#include "backup/restore_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "backup/check.h"
#include "base/sync.h"
#include "base/system_error.h"
#include "db/database.h"
#include "library/folder_fd.h"
#include "library/listing.h"
#include "library/trash.h"
#include "platform/durable_file.h"
#include "vault/backup_lock.h"
#include "vault/vault_file.h"

namespace quill {
namespace {

std::atomic<RestoreStepHook> g_step_hook{nullptr};

Failure finish_failure(const Failure& why) {
  return wrapped("could not finish the restore", why);
}

Failure clear_failure(const Failure& why) {
  return wrapped("could not clear an unfinished restore", why);
}

std::vector<std::string> with_staging(const std::vector<std::string>& parts) {
  std::vector<std::string> out;
  out.reserve(parts.size() + 1);
  out.emplace_back(kLibraryStagingName);
  out.insert(out.end(), parts.begin(), parts.end());
  return out;
}

struct FileId {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const FileId&) const = default;
};

Status move_staged(FolderCache& folders, const std::vector<std::string>& parts, bool& moved,
                   const std::function<Status()>& begin) {
  const std::vector<std::string> staged = with_staging(parts);
  bool missing = false;
  auto from = folders.open(staged, staged.size() - 1, false, &missing);
  if (!from.ok()) return missing ? Status::Ok() : Status(finish_failure(from.failure()));
  const std::string& name = parts.back();
  struct stat st {};
  if (::fstatat(*from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Status::Ok();  // moved by an earlier run
    return finish_failure(system_failure(errno));
  }
  if (!S_ISREG(st.st_mode)) return finish_failure(fail(kOutsideLibrary));
  if (Status s = begin(); !s.ok()) return s;
  auto to = folders.open(parts, parts.size() - 1, true);
  if (!to.ok()) return finish_failure(to.failure());
  if (::renameat(*from, name.c_str(), *to, name.c_str()) != 0) return finish_failure(system_failure(errno));
  moved = true;
  return Status::Ok();
}

// Removes the emptied folders above a removed file, never the root itself.
void prune_folders(FolderCache& folders, const std::vector<std::string>& parts) {
  for (size_t depth = parts.size() - 1; depth >= 1; --depth) {
    auto parent = folders.open(parts, depth - 1, false);
    if (!parent.ok()) return;
    if (::unlinkat(*parent, parts[depth - 1].c_str(), AT_REMOVEDIR) != 0) return;
    folders.forget(parts, depth);
  }
}

Status remove_listed(FolderCache& folders, const std::vector<std::string>& parts, const std::set<FileId>& placed,
                     bool& removed, const std::function<Status()>& begin) {
  auto folder = folders.open(parts, parts.size() - 1, false);
  if (!folder.ok()) return Status::Ok();  // gone already, or no longer inside the library
  const std::string& name = parts.back();
  struct stat st {};
  if (::fstatat(*folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Status::Ok();
  if (S_ISDIR(st.st_mode)) return Status::Ok();
  // On a file system that ignores letter case a removal can name the file a
  // move has just put in place under another spelling.
  if (placed.contains(FileId{st.st_dev, st.st_ino})) return Status::Ok();
  if (Status s = begin(); !s.ok()) return s;
  if (::unlinkat(*folder, name.c_str(), 0) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return finish_failure(system_failure(errno));
  }
  removed = true;
  prune_folders(folders, parts);
  return Status::Ok();
}

std::set<FileId> placed_files(FolderCache& folders, const std::vector<std::vector<std::string>>& moves) {
  std::set<FileId> out;
  for (const auto& parts : moves) {
    folders.trim();
    auto folder = folders.open(parts, parts.size() - 1, false);
    if (!folder.ok()) continue;
    struct stat st {};
    if (::fstatat(*folder, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      out.insert(FileId{st.st_dev, st.st_ino});
  }
  return out;
}

// What the trash pass does at each place: counts the person's files, checks
// that each can go to the trash (the first that cannot is described), or
// moves them there.
enum class TrashMode { Count, Check, Act };

// Why `folder` (open) refuses to have names added or removed, or 0.
int refuses_changes(int folder) {
  if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0) return 0;
  return errno == EACCES || errno == EPERM || errno == EROFS ? errno : 0;
}

std::string folder_of(const std::vector<std::string>& parts) {
  return parts.size() < 2 ? std::string("the library folder itself")
                          : "the folder \"" + joined_parts(parts, parts.size() - 1) + "\"";
}

// The step that cannot be taken, told before anything of a plan is done.
std::string refused_sentence(const std::vector<std::string>& parts, int err, bool undo) {
  return "Quillomere may not change " + folder_of(parts) + " of your library (" + errno_text(err) +
         "), where it must put or remove \"" + joined_parts(parts, parts.size()) + "\", so nothing was " +
         (undo ? "undone" : "restored") + ". Give yourself permission to change that folder, then " +
         (undo ? "use Undo the last restore" : "restore") + " again.";
}

// Why the entry `name` of the open `folder` cannot be replaced, removed or
// moved away whatever the folder allows: it is marked immutable or
// append-only, or the folder keeps its files for their owners (the sticky
// bit) and it is someone else's. Nothing when it can be, or nothing is there.
std::optional<std::string> entry_refuses_change(int folder, const std::string& name) {
  struct statx sx {};
  if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MODE | STATX_UID, &sx) != 0 || S_ISDIR(sx.stx_mode))
    return std::nullopt;
  const uint64_t marked = sx.stx_attributes & sx.stx_attributes_mask;
  if ((marked & STATX_ATTR_IMMUTABLE) != 0) return std::string("it is marked so that nothing may change it");
  if ((marked & STATX_ATTR_APPEND) != 0) return std::string("it is marked so that it may only be added to");
  const uid_t me = ::geteuid();
  struct stat held {};
  if (me != 0 && ::fstat(folder, &held) == 0 && (held.st_mode & S_ISVTX) != 0 && sx.stx_uid != me && held.st_uid != me)
    return std::string("it belongs to someone else, in a folder where only a file's owner may remove it");
  return std::nullopt;
}

// The same told before anything of a plan is done, naming the file.
std::string refused_file_sentence(const std::vector<std::string>& parts, const std::string& why, bool undo) {
  return "Quillomere may not replace or remove \"" + joined_parts(parts, parts.size()) + "\" in your library (" + why +
         "), so nothing was " + (undo ? "undone" : "restored") + ". Let that file be changed, then " +
         (undo ? "use Undo the last restore" : "restore") + " again.";
}

// Why the file a step replaces, removes or moves to the trash at `parts`
// refuses it, as a sentence; nothing when it does not, or is not there.
std::optional<std::string> file_refuses_step(FolderCache& folders, const std::vector<std::string>& parts, bool undo) {
  auto folder = folders.open(parts, parts.size() - 1, false);
  if (!folder.ok()) return std::nullopt;
  auto why = entry_refuses_change(*folder, parts.back());
  if (!why) return std::nullopt;
  return refused_file_sentence(parts, *why, undo);
}

// Why the person's file at `parts` cannot go to the trash, or none: the
// trash's folder for it is a file or a link, or a folder on either end may
// not be changed.
std::optional<std::string> trashing_blocked(FolderCache& folders, int folder, const std::vector<std::string>& parts) {
  std::vector<std::string> in_trash{kTrashFolder};
  in_trash.insert(in_trash.end(), parts.begin(), parts.end() - 1);
  const std::string path = joined_parts(parts, parts.size());
  for (size_t depth = 1; depth <= in_trash.size(); ++depth) {
    auto above = folders.open(in_trash, depth - 1, false);
    if (!above.ok()) break;  // missing: trashing makes it
    struct stat st {};
    if (::fstatat(*above, in_trash[depth - 1].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (int err = refuses_changes(*above); err != 0)
        return "Quillomere may not change the folder \"" + joined_parts(in_trash, depth - 1) + "\" (" +
               errno_text(err) + "), where it would keep \"" + path +
               "\" safe in the trash, so nothing was undone. Give yourself permission to change it, then use "
               "Undo the last restore again.";
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      if (depth == in_trash.size()) {
        auto held = folders.open(in_trash, depth, false);
        if (held.ok()) {
          if (int err = refuses_changes(*held); err != 0)
            return "Quillomere may not change the folder \"" + joined_parts(in_trash, depth) + "\" (" +
                   errno_text(err) + "), where it would keep \"" + path +
                   "\" safe in the trash, so nothing was undone. Give yourself permission to change it, then use "
                   "Undo the last restore again.";
        }
      }
      continue;
    }
    return "Your library's trash has " + std::string(S_ISLNK(st.st_mode) ? "a link" : "a file") + " \"" +
           joined_parts(in_trash, depth) + "\" where Quillomere needs a folder to keep \"" + path +
           "\" safe, so nothing was undone. Move or rename it, then use Undo the last restore again.";
  }
  if (int err = refuses_changes(folder); err != 0) return refused_sentence(parts, err, true);
  return std::nullopt;
}

// The person's file at `parts` goes to the trash when its bytes are none of
// `keep`; a file already in the trash stays where it is (`left` is set, and
// the removal that follows passes it by). Looks at the disk again each time,
// so a plan run again after a kill trashes nothing twice. Count and Check
// change nothing; Check sets `blocked` to the first file that could not go.
Status trash_if_persons(FolderCache& folders, const GrantedFolder& library, const std::vector<std::string>& parts,
                        const std::set<std::string>& keep, TrashMode mode, bool& left, size_t& trashed,
                        std::optional<std::string>& blocked, const std::function<Status()>& begin) {
  const bool act = mode == TrashMode::Act;
  auto folder = folders.open(parts, parts.size() - 1, false);
  if (!folder.ok()) return Status::Ok();
  struct stat st {};
  if (::fstatat(*folder, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return Status::Ok();
  // Counting answers the bare reason; the caller words it.
  auto failure = [act](const Failure& why) -> Failure { return act ? finish_failure(why) : why; };
  UniqueFd fd(::openat(*folder, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (mode == TrashMode::Check) {
      blocked = "Quillomere could not read \"" + joined_parts(parts, parts.size()) + "\" (" + errno_text(errno) +
                ") to tell whether it is yours, so nothing was undone. Make it readable, then use Undo the last "
                "restore again.";
      return Status::Ok();
    }
    return failure(system_failure(errno));
  }
  auto digest = fd_content_hash(fd.get());
  if (!digest.ok()) return failure(digest.failure());
  if (keep.contains(*digest)) return Status::Ok();
  if (parts.front() == kTrashFolder) {
    left = true;
    return Status::Ok();
  }
  if (mode == TrashMode::Check) {
    if (auto why = entry_refuses_change(*folder, parts.back())) {
      blocked = refused_file_sentence(parts, *why, true);
      return Status::Ok();
    }
    blocked = trashing_blocked(folders, *folder, parts);
    return Status::Ok();
  }
  if (!act) {
    ++trashed;
    return Status::Ok();
  }
  if (Status s = begin(); !s.ok()) return s;
  std::filesystem::path full = library.root();
  for (const std::string& p : parts) full /= p;
  auto moved = move_to_trash(library, full);
  if (!moved.ok()) return finish_failure(moved.failure());
  ++trashed;
  return Status::Ok();
}

// True when the staged file of this move still waits in .restoring.
bool staged_file_waits(FolderCache& folders, const std::vector<std::string>& parts) {
  const std::vector<std::string> staged = with_staging(parts);
  auto from = folders.open(staged, staged.size() - 1, false);
  if (!from.ok()) return false;
  struct stat st {};
  return ::fstatat(*from, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The trash step of an undo's plan over every place it takes: the moves whose
// staged file still waits, then the removals. `left_in_trash` takes the
// removals that name a file already in the trash. Check stops at the first
// file that cannot go (`blocked`); Act calls `begin` before its first move.
Status trash_pass(FolderCache& folders, const GrantedFolder& library, const Plan& plan,
                  const std::vector<std::vector<std::string>>& moves,
                  const std::vector<std::vector<std::string>>& removals, TrashMode mode, size_t& count,
                  std::set<std::string>& left_in_trash, std::optional<std::string>& blocked,
                  const std::function<Status()>& begin) {
  const bool act = mode == TrashMode::Act;
  const std::set<std::string> keep(plan.keep->begin(), plan.keep->end());
  for (size_t i = 0; i < moves.size() && !blocked; ++i) {
    folders.trim();
    if (!staged_file_waits(folders, moves[i])) continue;
    bool left = false;
    if (Status s = trash_if_persons(folders, library, moves[i], keep, mode, left, count, blocked, begin); !s.ok())
      return s;
    if (act) restore_step("trashed " + plan.moves[i]);
  }
  for (size_t i = 0; i < removals.size() && !blocked; ++i) {
    folders.trim();
    bool left = false;
    if (Status s = trash_if_persons(folders, library, removals[i], keep, mode, left, count, blocked, begin); !s.ok())
      return s;
    if (left) left_in_trash.insert(plan.removals[i]);
    if (act) restore_step("trashed " + plan.removals[i]);
  }
  return Status::Ok();
}

// Why the folder a move puts its file in (the deepest one on the way that
// exists; the move makes the rest) refuses changes, or 0.
int place_refuses_changes(FolderCache& folders, const std::vector<std::string>& parts) {
  for (size_t depth = parts.size() - 1;; --depth) {
    auto folder = folders.open(parts, depth, false);
    if (folder.ok()) return refuses_changes(*folder);
    if (depth == 0) return 0;
  }
}

// Why the removal of the file at `parts` would be refused, or 0 when it
// would not (or there is nothing there to remove).
int removal_refused(FolderCache& folders, const std::vector<std::string>& parts) {
  auto folder = folders.open(parts, parts.size() - 1, false);
  if (!folder.ok()) return 0;
  struct stat st {};
  if (::fstatat(*folder, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return 0;
  return refuses_changes(*folder);
}

Status swap_database(const std::filesystem::path& app) {
  const std::filesystem::path staged = app / kDatabaseStagingName / kLiveDatabaseName;
  struct stat st {};
  if (::lstat(staged.c_str(), &st) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return finish_failure(system_failure(errno));
  }
  if (!S_ISREG(st.st_mode)) return finish_failure(fail("the staged database is not a file"));
  const std::filesystem::path live = app / kLiveDatabaseName;
  // The companions belong to the database being replaced; left beside the
  // incoming file the engine would replay them into it.
  for (const char* suffix : {"-wal", "-shm"}) {
    if (Status s = remove_if_present(sidecar_path(live, suffix)); !s.ok()) return finish_failure(s.failure());
  }
  restore_step("live companions removed");
  if (Status s = rename_durably(staged, live); !s.ok()) return finish_failure(s.failure());
  restore_step("database swapped");
  return Status::Ok();
}

// The plan's vault record as this computer's next vault. Read before anything
// is swapped: a database under the backup's key beside a vault that cannot be
// written would open with no secret at all.
Result<Vault> plan_vault(const nlohmann::ordered_json& record) {
  auto vault = vault_from_json(nlohmann::json::parse(record.dump()));
  if (!vault.ok()) return fail(kBackupLockDamaged);
  if (vault->version != 1) return fail(kBackupLockNewer);
  vault->attempts = {};
  return vault;
}

Result<std::vector<std::vector<std::string>>> split_all(const std::vector<std::string>& paths) {
  std::vector<std::vector<std::string>> out;
  out.reserve(paths.size());
  for (const std::string& p : paths) {
    auto parts = plain_parts(p);
    if (!parts) return fail("a path in the plan is not a plain library path");
    out.push_back(std::move(*parts));
  }
  return out;
}

}  // namespace

void TEST_set_restore_step_hook(RestoreStepHook hook) {
  g_step_hook.store(hook);
}

void restore_step(std::string_view step) {
  if (RestoreStepHook hook = g_step_hook.load()) hook(step);
}

bool restore_plan_exists(const std::filesystem::path& app) {
  struct stat st {};
  return ::lstat((app / kPlanFileName).c_str(), &st) == 0;
}

Status clear_unfinished_restore(const std::filesystem::path& app, const GrantedFolder& library) {
  if (Status s = remove_if_present(app / kPlanPartName); !s.ok()) return clear_failure(s.failure());
  std::error_code ec;
  // remove_all never follows a link: a link is removed as the link.
  std::filesystem::remove_all(app / kDatabaseStagingName, ec);
  if (ec) return clear_failure(system_failure(ec));
  std::filesystem::remove_all(library.root() / kLibraryStagingName, ec);
  if (ec) return clear_failure(system_failure(ec));
  return Status::Ok();
}

Status withdraw_restore_plan(const std::filesystem::path& app, const GrantedFolder& library) {
  if (Status s = remove_if_present(app / kPlanFileName); !s.ok()) return clear_failure(s.failure());
  if (Status s = sync_folder(app); !s.ok()) return clear_failure(s.failure());
  return clear_unfinished_restore(app, library);
}

Result<size_t> count_persons_files(const GrantedFolder& library, const Plan& plan) {
  if (!plan.keep) return size_t{0};
  auto moves = split_all(plan.moves);
  if (!moves.ok()) return moves.failure();
  auto removals = split_all(plan.removals);
  if (!removals.ok()) return removals.failure();
  FolderCache folders(library.root());
  size_t count = 0;
  std::set<std::string> left_in_trash;
  std::optional<std::string> blocked;
  if (Status s = trash_pass(folders, library, plan, *moves, *removals, TrashMode::Count, count, left_in_trash, blocked,
                            [] { return Status::Ok(); });
      !s.ok())
    return s.failure();
  return count;
}

Result<bool> finish_pending_restore(const std::filesystem::path& app, const GrantedFolder& library, bool* withdrawn,
                                    size_t* trashed) {
  const std::filesystem::path plan_path = app / kPlanFileName;
  auto stored = read_restore_plan(app);
  if (!stored.ok()) return stored.failure();
  if (!*stored) {
    if (Status s = clear_unfinished_restore(app, library); !s.ok()) return s.failure();
    return false;
  }
  const std::optional<Plan>& plan = *stored;
  // Every path is checked before anything is touched.
  auto moves = split_all(plan->moves);
  if (!moves.ok()) return fail("could not read the restore plan: " + moves.error(), moves.code());
  auto removals = split_all(plan->removals);
  if (!removals.ok()) return fail("could not read the restore plan: " + removals.error(), removals.code());

  std::optional<Vault> vault;
  if (plan->vault) {
    auto read = plan_vault(*plan->vault);
    if (!read.ok()) return read.failure();
    vault = std::move(*read);
  }

  const std::filesystem::path& root = library.root();
  FolderCache folders(root);
  // Every step is checked before the first one: a plan that cannot be
  // carried out whole is given up while nothing of it has been done.
  size_t waiting = 0;
  std::optional<BlockedMove> blocked;
  std::optional<std::string> refused;
  for (const auto& parts : *moves) {
    folders.trim();
    if (!staged_file_waits(folders, parts)) continue;
    ++waiting;
    if (!blocked) blocked = move_blocked(folders, parts);
    if (!blocked && !refused) {
      if (int err = place_refuses_changes(folders, parts); err != 0) refused = refused_sentence(parts, err, plan->undo);
    }
    // The file the move puts its own over.
    if (!blocked && !refused) refused = file_refuses_step(folders, parts, plan->undo);
  }
  for (const auto& parts : *removals) {
    folders.trim();
    if (blocked || refused) break;
    if (int err = removal_refused(folders, parts); err != 0) refused = refused_sentence(parts, err, plan->undo);
    if (!refused) refused = file_refuses_step(folders, parts, plan->undo);
  }
  if (!blocked && !refused && plan->keep) {
    size_t none = 0;
    std::set<std::string> unused;
    if (Status s = trash_pass(folders, library, *plan, *moves, *removals, TrashMode::Check, none, unused, refused,
                              [] { return Status::Ok(); });
        !s.ok())
      return finish_failure(s.failure());
  }
  if (blocked || refused) {
    // Steps already done (a run that stopped) cannot be given up this way:
    // the plan stays, and the undo copy is the way back. The trash pass is a
    // step: a file of the person's may be in the trash with no move made.
    if (plan->begun || waiting < moves->size()) {
      if (trashed != nullptr) *trashed = plan->trashing;
      if (refused) return finish_failure(fail(*refused));
      return finish_failure(fail(std::string("the backup has a ") + (blocked->folder ? "folder" : "file") + " \"" +
                                 blocked->path + "\" where the library now has " + blocked->now));
    }
    if (Status s = withdraw_restore_plan(app, library); !s.ok()) return s.failure();
    if (withdrawn != nullptr) *withdrawn = true;
    return fail(refused ? *refused : blocked_sentence(*blocked));
  }

  // Written once, just before the first change to the library: from then on
  // the plan can no longer be withdrawn as if nothing had been done.
  bool begun = plan->begun;
  const std::function<Status()> begin = [&]() -> Status {
    if (begun) return Status::Ok();
    Plan marked = *plan;
    marked.begun = true;
    DurableWrite how;
    how.mode = FileMode::kSecret;
    how.temp_name = kPlanPartName;
    if (Status s = write_file_durably(plan_path, encode_plan(marked), how); !s.ok()) {
      if (s.code() != ErrorCode::no_room) return finish_failure(s.failure());
      // No room even for the plan's own mark: nothing of it is done yet, so
      // it is given up whole, not left to stand for a restore that never
      // began, and the drive's want of room is told.
      if (Status w = withdraw_restore_plan(app, library); !w.ok()) return w;
      if (withdrawn != nullptr) *withdrawn = true;
      return fail("could not start the restore: " + s.error(), s.code());
    }
    begun = true;
    restore_step("plan begun");
    return Status::Ok();
  };

  bool changed = false;
  // The person's later work leaves each place the undo takes before anything
  // of the undo copy lands there or the place is removed.
  std::set<std::string> left_in_trash;
  if (plan->keep) {
    size_t count = 0;
    std::optional<std::string> none;
    if (Status s =
            trash_pass(folders, library, *plan, *moves, *removals, TrashMode::Act, count, left_in_trash, none, begin);
        !s.ok())
      return s.failure();
    if (count > 0) changed = true;
    // A run killed after trashing some files left them in the trash: the
    // plan's own count, made before its first step, still names them.
    if (trashed != nullptr) *trashed = std::max(count, plan->trashing);
  }
  for (size_t i = 0; i < moves->size(); ++i) {
    folders.trim();
    if (Status s = move_staged(folders, (*moves)[i], changed, begin); !s.ok()) return s.failure();
    restore_step("moved " + plan->moves[i]);
  }
  const std::set<FileId> placed = placed_files(folders, *moves);
  for (size_t i = 0; i < removals->size(); ++i) {
    folders.trim();
    if (left_in_trash.contains(plan->removals[i])) continue;
    if (Status s = remove_listed(folders, (*removals)[i], placed, changed, begin); !s.ok()) return s.failure();
    restore_step("removed " + plan->removals[i]);
  }
  if (changed) {
    if (Status s = folders.sync(); !s.ok()) return finish_failure(s.failure());
  }
  if (Status s = swap_database(app); !s.ok()) return s.failure();
  if (vault) {
    if (Status s = write_vault_file(app, *vault); !s.ok()) return s.failure();
    restore_step("vault written");
  }
  if (Status s = clear_unfinished_restore(app, library); !s.ok()) return s.failure();
  // The record of the apply goes with its plan (before it: a plan standing
  // alone still says a restore was under way).
  if (Status s = remove_if_present(app / kUnderWayName); !s.ok()) return finish_failure(s.failure());
  restore_step("before plan deleted");
  if (::unlink(plan_path.c_str()) != 0) return finish_failure(system_failure(errno));
  if (Status s = sync_folder(app); !s.ok()) return finish_failure(s.failure());
  return true;
}

Result<std::optional<std::string>> backup_undo_copy(App& app) {
  auto data = app_data_folder(app);
  if (!data.ok()) return data.failure();
  const std::filesystem::path undo = *data / kUndoCopyName;
  struct stat st {};
  if (::stat(undo.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return std::optional<std::string>(undo.string());
  return std::optional<std::string>();
}

void remove_undo_copy(const std::filesystem::path& folder) {
  // While a plan waits, or an apply has not ended, the undo copy is the only
  // way back to the state before it: it stays until the restore has ended.
  struct stat st {};
  if (restore_plan_exists(folder) || ::lstat((folder / kUnderWayName).c_str(), &st) == 0) return;
  if (Status s = remove_if_present(folder / kUndoCopyName); !s.ok())
    std::fprintf(stderr, "could not remove the undo copy: %s\n", s.error().c_str());
  if (Status s = remove_if_present(folder / kBroughtName); !s.ok())
    std::fprintf(stderr, "could not remove the record of a restore: %s\n", s.error().c_str());
}

bool library_partly_restored(const std::filesystem::path& app) {
  const std::optional<RestoreUnderWay> record = read_restore_under_way(app);
  return record && record->partly;
}

void tidy_undo_copy(App& app) {
  auto data = app.platform().app_data_dir();
  if (!data.ok()) return;
  remove_undo_copy(*data);
}

}  // namespace quill
