// Preparing and cancelling a restore; see restore_prepare.h.
#include "backup/restore_prepare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>
#include <unordered_map>

#include "backup/check.h"
#include "backup/make.h"
#include "backup/restore_state.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "db/database.h"
#include "db/encrypt.h"
#include "db/migrations.h"
#include "db/open.h"
#include "library/library_root.h"
#include "library/listing.h"
#include "vault/backup_lock.h"
#include "vault/unlock.h"
#include "vault/vault_file.h"

namespace quill {
namespace {

constexpr const char* kTrashName = ".trash";

Failure unpack_failure(const Failure& why) {
  return fail("could not unpack the backup: " + why.message, why.code);
}

Failure unpack_failure(int err) {
  return unpack_failure(fail(std::strerror(err), errno_code(err)));
}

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
  if (!have_vault || !backup_lock_refused_secret(refused)) return fail(refused);
  auto mine = unlock_with_secret(app, secret, recovery);
  if (!mine.ok()) {
    const std::string& e2 = mine.error();
    if (e2.size() > 7 && e2.rfind("Too many", 0) == 0) return fail(e2);
    return fail(refused);
  }
  // A backup made here before the passphrase changed: the current vault holds
  // the same database key.
  PieceKey piece_key = backup_digest(kPieceKeyLabel, reader.header.backup_id, *mine);
  if (!read_backup_manifest(reader, piece_key).ok()) return fail(lock_refusal_after_own_key(reader, app, refused));
  return OpenedLock{*mine, false};
}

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

bool same_drive(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// Staging ran out of room while writing in `place` (the records' folder or
// the library, or a folder below either): told as the restore's, with what
// every staged file bound for that drive needs, once they are all gone again.
Failure staging_room_failure(const std::filesystem::path& app, const GrantedFolder& library,
                             const std::filesystem::path& place, const Manifest& manifest, const UnpackPlan& plan,
                             bool undo) {
  const bool records = !path_starts_with(place, library.root());
  const std::filesystem::path& folder = records ? app : library.root();
  uint64_t need = 0;
  for (const Entry& e : manifest.entries) {
    if (!e.piece) continue;
    auto d = plan.destinations.find(*e.piece);
    if (d == plan.destinations.end() || !same_drive(d->second.base, folder)) continue;
    need += on_disk_bytes(folder, e.size);
  }
  (void)clear_unfinished_restore(app, library);
  return room_failure(folder, need, records ? RoomIn::Records : RoomIn::Library, undo);
}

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

}  // namespace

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
      if (folder.error() == "path is outside the granted folder") return folder.failure();
      bases.clear();
      if (folder.code() == ErrorCode::no_room)
        return staging_room_failure(app, library, d.base, *manifest, *plan, undo);
      return unpack_failure(folder.failure());
    }
  }
  bases.clear();
  std::filesystem::path stopped_in;
  auto streams = unpack_backup(*reader, piece_key, table, &stopped_in);
  if (!streams.ok()) {
    if (streams.code() == ErrorCode::no_room)
      return staging_room_failure(app, library, stopped_in, *manifest, *plan, undo);
    return streams.failure();
  }
  if (Status s = check_backup_entries(*manifest, *streams); !s.ok()) return s.failure();
  const std::filesystem::path staged_db = app / kDatabaseStagingName / kLiveDatabaseName;
  if (Status s = check_restored_database(staged_db, key, true, reader->header.schema_version); !s.ok()) {
    if (s.code() != ErrorCode::no_room) return s.failure();
    // Bringing the incoming records up to date writes them again beside their journal.
    const uint64_t size = size_on_disk(staged_db);
    (void)clear_unfinished_restore(app, library);
    return room_failure(app, 2 * on_disk_bytes(app, size), RoomIn::Records, undo);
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

namespace {

Result<DatabaseKey> older_backup_key(const std::filesystem::path& app, std::string_view secret, bool recovery) {
  if (!vault_exists(app)) return fail(kOlderBackupNeedsPassphrase);
  return unlock_with_secret(app, secret, recovery);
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
  auto written = [](int err) { return fail(std::strerror(err), errno_code(err)); };
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return written(errno);
  std::vector<char> buffer(65536);
  for (;;) {
    const ssize_t n = ::read(in->get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return written(errno);
      done += w;
    }
  }
  if (::fsync(out.get()) != 0) return written(errno);
  return Status::Ok();
}

}  // namespace

uint64_t size_on_disk(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

void to_json(nlohmann::ordered_json& j, const RestorePrepared& r) {
  j = nlohmann::ordered_json::object();
  j["made_at"] = r.made_at;
  j["database_only"] = r.database_only;
  j["undo"] = r.undo;
  j["adopt"] = r.adopt;
  j["to_trash"] = r.to_trash;
}

Result<std::vector<StreamResult>> unpack_backup(ContainerReader& reader, const PieceKey& key,
                                                const DestinationTable& destinations,
                                                std::filesystem::path* stopped_in) {
  if (!reader.file.seek(reader.data_start)) return fail(kDamagedBackup);
  std::vector<StreamResult> results;
  const PieceSink discard = [](std::span<const unsigned char>) { return Status::Ok(); };
  // The staged files share a few folders: each is opened once, and one
  // syncfs per file system at the end stands for a sync of every file and
  // folder written here.
  std::unordered_map<std::string, UniqueFd> folders;
  struct Drive {
    int fd;
    std::filesystem::path folder;
  };
  std::unordered_map<dev_t, Drive> file_systems;
  for (uint32_t stream = 0; stream < reader.manifest_stream; ++stream) {
    auto it = destinations.find(stream);
    if (it == destinations.end()) {
      auto result = read_backup_stream(reader, key, stream, discard);
      if (!result.ok()) return result.failure();
      results.push_back(std::move(*result));
      continue;
    }
    const std::filesystem::path& path = it->second.path;
    if (stopped_in != nullptr) *stopped_in = path.parent_path();
    auto folder = folders.find(path.parent_path().string());
    if (folder == folders.end()) {
      auto opened = open_folder_parts(path.parent_path(), {}, 0, false);
      if (!opened.ok()) return unpack_failure(opened.failure());
      struct stat st {};
      if (::fstat(opened->get(), &st) != 0) return unpack_failure(errno);
      folder = folders.emplace(path.parent_path().string(), std::move(*opened)).first;
      file_systems.try_emplace(st.st_dev, Drive{folder->second.get(), path.parent_path()});
    }
    const int fd = ::openat(folder->second.get(), path.filename().c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return unpack_failure(errno);
    BufferedOutput out(fd);
    auto result =
        read_backup_stream(reader, key, stream, [&](std::span<const unsigned char> piece) { return out.write(piece); });
    if (!result.ok()) return result.failure();
    if (Status s = out.flush(); !s.ok()) return s.failure();
    // The creation mode passed through the umask; the kept one is set as it is.
    if (::fchmod(fd, it->second.mode) != 0) return unpack_failure(errno);
    results.push_back(std::move(*result));
  }
  if (reader.file.position() != reader.manifest_offset) return fail(kDamagedBackup);
  // Forced to the disk now: a plan written later counts on these bytes.
  for (const auto& [dev, drive] : file_systems) {
    if (::syncfs(drive.fd) != 0) {
      const int err = errno;
      if (stopped_in != nullptr) *stopped_in = drive.folder;
      return fail(std::strerror(err), errno_code(err));
    }
  }
  return results;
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
  if (*version >= 9) return fail(kNewerBackup);
  if (Status s = conn->exec("PRAGMA foreign_keys = ON"); !s.ok()) return s;
  if (auto migrated = migrate_schema(*conn); !migrated.ok()) return migrated.failure();
  return Status::Ok();
}

Status refuse_while_restore_finishes(const std::filesystem::path& app, const GrantedFolder& library) {
  if (restore_plan_exists(app)) return fail(kRestoreStillFinishing);
  return clear_unfinished_restore(app, library);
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
    if (s.code() != ErrorCode::no_room) return fail("could not read that file: " + s.error());
    // The copy, and the engine's encrypted copy of it beside it.
    (void)clear_unfinished_restore(app, library);
    return room_failure(app, 2 * on_disk_bytes(app, size_on_disk(source)), RoomIn::Records);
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
    if (version >= 9) return fail(kNewerBackup);
    if (Status s = encrypt_database(copy, key); !s.ok()) return s.failure();
  }
  if (Status s = check_restored_database(copy, key, false, 0); !s.ok()) {
    if (s.error() == kNewerBackup) return s.failure();
    if (s.code() == ErrorCode::no_room) {
      const uint64_t size = size_on_disk(copy);
      (void)clear_unfinished_restore(app, library);
      return room_failure(app, 2 * on_disk_bytes(app, size), RoomIn::Records);
    }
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
  if (!header.ok() && header.error() == kNotABackup) {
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
  cancel_prepared(app, false);
}

}  // namespace quill
