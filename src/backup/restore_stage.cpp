// Staging a restore; see restore_stage.h.
#include "backup/restore_stage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <unordered_map>

#include "backup/check.h"
#include "backup/make.h"
#include "backup/restore_room.h"
#include "backup/restore_unpack.h"
#include "base/system_error.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "db/encrypt.h"
#include "db/migrations.h"
#include "db/open.h"
#include "library/library_root.h"

namespace quill {
namespace {

constexpr const char* kTrashName = ".trash";

// Where one stream is written: `parts` below `base`, folders made on the way.
struct Destination {
  std::filesystem::path base;
  std::vector<std::string> parts;
  mode_t mode = 0600;
};

// The permissions a file made now gets (0666 less the umask), read without
// changing the umask, which is the whole process's. 0644 when the system does
// not say.
mode_t new_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Umask:")) continue;
    unsigned long mask = 0;
    try {
      mask = std::stoul(line.substr(6), nullptr, 8);
    } catch (const std::exception&) {
      break;
    }
    return static_cast<mode_t>(0666 & ~mask);
  }
  return 0644;
}

// Runs clear_unfinished_restore when dropped unless dismissed: every failure
// after the staging folders were taken over leaves none of them behind.
class ClearOnFailure {
 public:
  ClearOnFailure(const std::filesystem::path& app, const GrantedFolder& library) : app_(app), library_(library) {}
  ~ClearOnFailure() {
    if (armed_) (void)clear_unfinished_restore(app_, library_);
  }
  ClearOnFailure(const ClearOnFailure&) = delete;
  ClearOnFailure& operator=(const ClearOnFailure&) = delete;
  void dismiss() { armed_ = false; }

 private:
  const std::filesystem::path& app_;
  const GrantedFolder& library_;
  bool armed_ = true;
};

struct UnpackPlan {
  std::unordered_map<uint32_t, Destination> destinations;
  std::set<std::string> backup_paths;
  std::vector<std::string> moves;
};

// Walks the manifest: which streams are written where, which paths the
// backup holds, which files move.
Result<UnpackPlan> plan_unpack(const Manifest& manifest, const std::filesystem::path& app, const GrantedFolder& library,
                               const std::vector<BackupFile>& listing) {
  std::unordered_map<std::string, const BackupFile*> current;
  for (const BackupFile& f : listing) current.emplace(f.path, &f);
  UnpackPlan out;
  // A new file's permissions, read once and only when an older backup, which
  // kept none, brings a file the library does not have.
  std::optional<mode_t> new_mode;
  for (const Entry& e : manifest.entries) {
    if (!e.piece) continue;
    if (e.kind == EntryKind::Database) {
      out.destinations[*e.piece] = Destination{app, {kDatabaseStagingName, kLiveDatabaseName}};
      continue;
    }
    if (!e.path) return fail(kDamagedBackup);
    auto parts = plain_parts(*e.path);
    if (!parts) return fail(kDamagedBackup);
    const std::string& first = parts->front();
    if (e.kind == EntryKind::Trash && (first != kTrashName || parts->size() < 2)) return fail(kDamagedBackup);
    if (e.kind == EntryKind::File && first.front() == '.') return fail(kDamagedBackup);
    out.backup_paths.insert(*e.path);
    const auto now = current.find(*e.path);
    if (now != current.end()) {
      auto hash = file_content_hash(now->second->full_path);
      const std::optional<std::string> have = hash.ok() ? std::optional<std::string>(*hash) : std::nullopt;
      if (have == e.sha256) continue;  // unchanged: left where it is
    }
    std::vector<std::string> staged{kLibraryStagingName};
    staged.insert(staged.end(), parts->begin(), parts->end());
    // The permissions the backup kept; from an older backup, those of the file
    // it replaces, or a new file's.
    mode_t mode = 0;
    if (e.mode) {
      mode = static_cast<mode_t>(*e.mode);
    } else if (now != current.end() && now->second->mode) {
      mode = static_cast<mode_t>(*now->second->mode);
    } else {
      if (!new_mode) new_mode = new_file_mode();
      mode = *new_mode;
    }
    out.destinations[*e.piece] = Destination{library.root(), std::move(staged), mode};
    out.moves.push_back(*e.path);
  }
  return out;
}

std::string file_time_text(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return now_text();
  return timestamp_text(static_cast<uint64_t>(st.st_mtim.tv_sec));
}

// Copies `source` to `target` (created 0600), forced to the disk. A failure
// to write the copy is of the kind its error code names (a full drive).
Status copy_file_to(const std::filesystem::path& source, const std::filesystem::path& target) {
  auto in = open_regular_file(source);
  if (!in.ok()) return in.failure();
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return system_failure(errno);
  std::vector<char> buffer(65536);
  for (;;) {
    const ssize_t n = ::read(in->get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_failure(errno);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return system_failure(errno);
      done += w;
    }
  }
  if (::fsync(out.get()) != 0) return system_failure(errno);
  return Status::Ok();
}

}  // namespace

// The digests an undo may drop (Plan::keep): the undo copy's own and those of
// the files the restore brought, as far as that record was kept.
std::vector<std::string> undo_keep(const std::filesystem::path& app, const Manifest& manifest) {
  std::set<std::string> keep;
  for (const Entry& e : manifest.entries) {
    if (e.kind != EntryKind::Database && e.sha256) keep.insert(*e.sha256);
  }
  if (auto brought = read_restore_brought(app)) keep.insert(brought->begin(), brought->end());
  return std::vector<std::string>(keep.begin(), keep.end());
}

// How many files of the library as listed an undo would move to the trash:
// those it removes or overwrites whose bytes are none of `keep`. Files already
// in the trash stay where they are and are not counted.
size_t count_to_trash(const Manifest& manifest, const std::vector<BackupFile>& listing,
                      const std::vector<std::string>& keep) {
  const std::set<std::string> kept(keep.begin(), keep.end());
  std::unordered_map<std::string, const Entry*> in_copy;
  for (const Entry& e : manifest.entries) {
    if (e.path && e.piece) in_copy.emplace(*e.path, &e);
  }
  size_t count = 0;
  for (const BackupFile& f : listing) {
    if (!is_valid_utf8(f.path) || f.kind == EntryKind::Trash) continue;
    auto hash = file_content_hash(f.full_path);
    if (!hash.ok()) continue;
    if (auto it = in_copy.find(f.path); it != in_copy.end() && it->second->sha256 == *hash) continue;
    if (!kept.contains(*hash)) ++count;
  }
  return count;
}

Status check_container_fits(const std::filesystem::path& app, const GrantedFolder& library,
                            const std::filesystem::path& source, const DatabaseKey& key) {
  auto reader = read_backup_header(source);
  if (!reader.ok()) return reader.failure();
  auto manifest = read_backup_manifest(*reader, backup_digest(kPieceKeyLabel, reader->header.backup_id, key));
  if (!manifest.ok()) return manifest.failure();
  std::vector<BackupFile> listing;
  if (Status s = list_library_for_backup(library, library.root(), false, listing); !s.ok()) return s;
  auto plan = plan_unpack(*manifest, app, library, listing);
  if (!plan.ok()) return plan.failure();
  return check_moves_fit(library.root(), plan->moves);
}

Result<PreparedRestore> stage_container(const std::filesystem::path& app, const GrantedFolder& library,
                                        const std::filesystem::path& source, const DatabaseKey& key, bool adopt,
                                        bool undo) {
  ClearOnFailure clear(app, library);

  auto reader = read_backup_header(source);
  if (!reader.ok()) return reader.failure();
  PieceKey piece_key = backup_digest(kPieceKeyLabel, reader->header.backup_id, key);
  auto manifest = read_backup_manifest(*reader, piece_key);
  if (!manifest.ok()) return manifest.failure();

  std::vector<BackupFile> listing;
  if (Status s = list_library_for_backup(library, library.root(), false, listing); !s.ok()) return s.failure();

  auto plan = plan_unpack(*manifest, app, library, listing);
  if (!plan.ok()) return plan.failure();
  // Refused now, before anything is unpacked, rather than half way through
  // finishing.
  if (Status s = check_moves_fit(library.root(), plan->moves); !s.ok()) return s.failure();
  const bool has_database = std::any_of(manifest->entries.begin(), manifest->entries.end(), [](const Entry& e) {
    return e.kind == EntryKind::Database && e.piece.has_value();
  });
  if (!has_database) return fail(kDamagedBackup);

  // The folder each staged stream goes below, for a drive that runs out of room.
  const auto bases_of = [&] {
    std::unordered_map<uint32_t, std::filesystem::path> out;
    for (const auto& [stream, d] : plan->destinations) out.emplace(stream, d.base);
    return out;
  };
  DestinationTable table;
  for (auto& [stream, d] : plan->destinations) {
    std::filesystem::path full = d.base;
    for (const auto& p : d.parts) full /= p;
    table.emplace(stream, StagedFile{full, d.mode});
  }
  // The staging folders are made link-safe here; unpack_backup then opens the
  // files in them.
  // Each folder is opened once (FolderCache), and the folders made here are
  // synced with the staged files at the end of unpack_backup.
  std::unordered_map<std::string, FolderCache> bases;
  for (auto& [stream, d] : plan->destinations) {
    auto base = bases.try_emplace(d.base.string(), d.base).first;
    base->second.trim();
    auto folder = base->second.open(d.parts, d.parts.size() - 1, true);
    if (!folder.ok()) {
      if (folder.code() == ErrorCode::outside) return folder.failure();
      bases.clear();
      if (folder.code() == ErrorCode::no_room)
        return staging_room_failure(app, library, d.base, *manifest, bases_of(), undo);
      return unpack_failure(folder.failure());
    }
  }
  bases.clear();
  std::filesystem::path stopped_in;
  auto streams = unpack_backup(*reader, piece_key, table, &stopped_in);
  if (!streams.ok()) {
    if (streams.code() == ErrorCode::no_room)
      return staging_room_failure(app, library, stopped_in, *manifest, bases_of(), undo);
    return streams.failure();
  }
  if (Status s = check_backup_entries(*manifest, *streams); !s.ok()) return s.failure();
  const std::filesystem::path staged_db = app / kDatabaseStagingName / kLiveDatabaseName;
  if (Status s = check_restored_database(staged_db, key, true, reader->header.schema_version); !s.ok()) {
    if (s.code() != ErrorCode::no_room) return s.failure();
    // Bringing the incoming records up to date writes them again beside their journal.
    return incoming_records_room_failure(app, library, size_on_disk(staged_db), undo);
  }

  PreparedRestore prepared;
  prepared.made_at = reader->header.made_at;
  prepared.adopt = adopt;
  prepared.key = key;
  prepared.plan.made_at = prepared.made_at;
  prepared.plan.moves = std::move(plan->moves);
  for (const BackupFile& f : listing) {
    // A name that is not UTF-8 can be in no backup and is not shown by the
    // library: such a file is left where it is rather than removed unseen.
    if (!is_valid_utf8(f.path)) continue;
    if (!plan->backup_paths.contains(f.path)) prepared.plan.removals.push_back(f.path);
  }
  std::sort(prepared.plan.removals.begin(), prepared.plan.removals.end());
  if (adopt) prepared.plan.vault = reader->header.vault;
  prepared.undo = undo;
  prepared.plan.undo = undo;
  if (undo) {
    prepared.plan.keep = undo_keep(app, *manifest);
    prepared.to_trash = count_to_trash(*manifest, listing, *prepared.plan.keep);
  } else {
    for (const Entry& e : manifest->entries) {
      if (e.kind != EntryKind::Database && e.sha256) prepared.brought.push_back(*e.sha256);
    }
  }
  clear.dismiss();
  return prepared;
}

Status check_restored_database(const std::filesystem::path& path, const DatabaseKey& key, bool strict,
                               int32_t expected) {
  auto conn = open_database(path, &key);
  if (!conn.ok()) return fail(kDamagedBackup);
  auto integrity = check_integrity(*conn);
  if (!integrity.ok()) return fail(kDamagedBackup);
  auto version = read_user_version(*conn);
  if (!version.ok()) return fail(kDamagedBackup);
  if (*integrity != "ok" || (strict && *version != expected)) return fail(kDamagedBackup);
  if (*version > kSchemaVersion) return fail(kNewerBackup, ErrorCode::newer);
  if (Status s = conn->exec("PRAGMA foreign_keys = ON"); !s.ok()) return s;
  if (auto migrated = migrate_schema(*conn); !migrated.ok()) return migrated.failure();
  return Status::Ok();
}

Result<PreparedRestore> check_backup_database(const std::filesystem::path& source, const DatabaseKey& key,
                                              const std::filesystem::path& app, const GrantedFolder& library) {
  if (Status s = refuse_while_restore_finishes(app, library); !s.ok()) return s.failure();
  if (library_partly_restored(app)) return fail(kRestorePartly);
  ClearOnFailure clear(app, library);
  const std::filesystem::path staging = app / kDatabaseStagingName;
  auto folder = open_folder_parts(app, {kDatabaseStagingName}, 1, true);
  if (!folder.ok()) return unpack_failure(folder.failure());
  const std::filesystem::path copy = staging / kLiveDatabaseName;
  if (Status s = copy_file_to(source, copy); !s.ok()) {
    if (s.code() != ErrorCode::no_room) return fail("could not read that file: " + s.error(), s.code());
    // The copy, and the engine's encrypted copy of it beside it.
    return incoming_records_room_failure(app, library, size_on_disk(source));
  }
  if (has_plain_header(copy)) {
    int64_t version = 0;
    {
      auto conn = open_database(copy, nullptr);
      if (!conn.ok()) return fail(kNotAnOlderBackup);
      auto v = read_user_version(*conn);
      if (!v.ok()) return fail(kNotAnOlderBackup);
      version = *v;
    }
    if (version > kSchemaVersion) return fail(kNewerBackup, ErrorCode::newer);
    if (Status s = encrypt_database(copy, key); !s.ok()) return s.failure();
  }
  if (Status s = check_restored_database(copy, key, false, 0); !s.ok()) {
    if (s.code() == ErrorCode::newer) return s.failure();
    if (s.code() == ErrorCode::no_room) return incoming_records_room_failure(app, library, size_on_disk(copy));
    return fail(kNotAnOlderBackup);
  }
  PreparedRestore prepared;
  prepared.made_at = file_time_text(source);
  prepared.database_only = true;
  prepared.key = key;
  prepared.plan.made_at = prepared.made_at;
  clear.dismiss();
  return prepared;
}

}  // namespace quill
