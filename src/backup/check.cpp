// Proving a container and the two commands that look at a backup file; see check.h.
#include "backup/check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "backup/read_pipeline.h"
#include "backup/work_files.h"
#include "base/clock.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "db/open.h"
#include "vault/backup_lock.h"
#include "vault/vault_file.h"

namespace quill {
namespace {

// Tests whether `key` belongs to this backup: the piece key is derived from it and the header's
// backup id, and the manifest must read under that. Answers the same key on success.
Result<DatabaseKey> reopen_manifest_with(ContainerReader& reader, const DatabaseKey& key) {
  PieceKey piece_key = backup_digest(kPieceKeyLabel, reader.header.backup_id, key);
  auto manifest = read_backup_manifest(reader, piece_key);
  if (!manifest.ok()) return manifest.failure();
  return key;
}

}  // namespace

void remove_database_copy(const std::filesystem::path& path) {
  std::error_code ec;
  // The empty suffix stands for the copy itself. Each name is tried whatever happened to the one
  // before, so a missing side file does not keep the others.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    std::filesystem::remove(std::filesystem::path(path.string() + suffix), ec);
}

void to_json(nlohmann::ordered_json& j, const BackupReport& r) {
  j = nlohmann::ordered_json::object();
  j["made_at"] = r.made_at;
  j["app_version"] = r.app_version;
  j["schema_version"] = r.schema_version;
  // An absent device is written as null, so the page always finds the field.
  j["device"] = r.device ? nlohmann::ordered_json(*r.device) : nlohmann::ordered_json(nullptr);
  j["documents"] = r.documents;
  j["files"] = r.files;
  j["in_trash"] = r.in_trash;
  j["missing"] = r.missing;
  j["bytes"] = r.bytes;
  j["left_out"] = r.left_out;
}

void to_json(nlohmann::ordered_json& j, const BackupInfo& i) {
  j = nlohmann::ordered_json::object();
  j["made_at"] = i.made_at;
  j["app_version"] = i.app_version;
  j["current_lock"] = i.current_lock;
}

Result<std::filesystem::path> app_data_folder(App& app) {
  // The vault keeps `vault.json` in the same folder and creates it the same way.
  return vault_folder(app);
}

// Entries without a piece are files the backup names but does not hold, so they have no stream to
// compare. Every other entry must point inside `streams` and agree in size and hash; an entry with
// no recorded hash is refused too.
Status check_backup_entries(const Manifest& manifest, const std::vector<StreamResult>& streams) {
  size_t with_piece = 0;
  for (const Entry& e : manifest.entries) {
    if (!e.piece) continue;
    ++with_piece;
    if (*e.piece >= streams.size()) return fail(kDamagedBackup);
    const StreamResult& got = streams[*e.piece];
    if (got.size != e.size || !e.sha256 || *e.sha256 != got.sha256) return fail(kDamagedBackup);
  }
  // Catches streams beyond those the manifest accounts for: three streams against two entries with
  // a piece is damage.
  if (with_piece != streams.size()) return fail(kDamagedBackup);
  return Status::Ok();
}

// Works from cheap to costly: header and manifest, then every stream, then the entries against the
// results, and last the database copy, which is opened only once its bytes have matched the
// manifest.
Result<BackupReport> verify_backup(const std::filesystem::path& path, const DatabaseKey& key,
                                   const std::filesystem::path& temporary_folder, std::stop_token stop) {
  std::error_code ec;
  const uint64_t bytes = std::filesystem::file_size(path, ec);
  if (ec) return system_failure(ec);
  auto reader = read_backup_header(path);
  if (!reader.ok()) return reader.failure();
  PieceKey piece_key = backup_digest(kPieceKeyLabel, reader->header.backup_id, key);
  auto manifest = read_backup_manifest(*reader, piece_key);
  if (!manifest.ok()) return manifest.failure();

  // A fresh name for each call keeps checks that run side by side off each other's copy.
  const std::filesystem::path temporary = temporary_folder / ("check-" + uuid_v4() + ".db");
  // Declared before the copy is created and before the output and the connection, so it runs after
  // both are closed, on every return. It holds a reference, so `temporary` must stay declared
  // above it.
  struct Cleanup {
    const std::filesystem::path& path;
    ~Cleanup() { remove_database_copy(path); }
  } cleanup{temporary};

  const Entry* database = nullptr;
  for (const Entry& e : manifest->entries) {
    if (e.kind == EntryKind::Database) {
      database = &e;
      break;
    }
  }
  if (database == nullptr || !database->piece) return fail(kDamagedBackup);
  // The sink below picks the database out by this number. It is not yet known to be in range;
  // check_backup_entries settles that once the streams are counted.
  const uint32_t database_stream = *database->piece;

  if (Status s = create_private_file(temporary); !s.ok())
    return fail("could not check the backup: " + s.error(), s.code());
  // The file must already exist, since there is no O_CREAT, and O_NOFOLLOW refuses a symbolic link
  // put in its place.
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return system_failure("could not check the backup", errno);
  BufferedOutput out(fd.release());
  // Only the database stream is kept; it is written by the one worker that
  // opens it. With a stop to look at, each piece of every stream is a safe
  // point.
  auto stopped = [&stop]() -> Status { return stop.stop_requested() ? fail(kCheckStopped) : Status::Ok(); };
  // The sinks refer to `out` and `stopped`, which outlive this call. Without a stop to ask about,
  // the other streams get an empty sink.
  auto read = read_backup_data_streams(*reader, piece_key, [&](uint32_t stream) -> PieceSink {
    if (stream != database_stream) {
      if (!stop.stop_possible()) return {};
      return [&stopped](std::span<const unsigned char>) { return stopped(); };
    }
    return [&out, &stopped](std::span<const unsigned char> piece) {
      if (Status s = stopped(); !s.ok()) return s;
      return out.write(piece);
    };
  });
  // Tested before the general failure, so that closing the application is not reported as a
  // damaged backup.
  if (!read.ok() && stop.stop_requested()) return fail(kCheckStopped);
  if (!read.ok()) return read.failure();
  const std::vector<StreamResult>& streams = *read;
  // Skipped when the container has fewer streams than the manifest claims; nothing was written
  // then, and check_backup_entries refuses the container below.
  if (database_stream < streams.size()) {
    if (Status s = out.flush(); !s.ok()) return fail("could not unpack the backup: " + s.error(), s.code());
    backup_step("check copy written");
  }
  (void)out.close();
  // Not a byte may lie between the last data stream and the manifest.
  if (reader->file.position() != reader->manifest_offset) return fail(kDamagedBackup);
  if (Status s = check_backup_entries(*manifest, streams); !s.ok()) return s.failure();
  // The last point where a stop is noticed; the integrity check that follows runs to its end.
  if (Status s = stopped(); !s.ok()) return s.failure();

  BackupReport report;
  {
    // The inner scope closes the connection before the copy is deleted. Any failure here counts as
    // damage, because the copy's bytes already matched the manifest.
    auto conn = open_database(temporary, &key);
    if (!conn.ok()) return fail(kDamagedBackup);
    auto integrity = check_integrity(*conn);
    if (!integrity.ok() || *integrity != "ok") return fail(kDamagedBackup);
    auto version = read_user_version(*conn);
    if (!version.ok() || *version != reader->header.schema_version) return fail(kDamagedBackup);
    auto documents = conn->query_int64("SELECT count(*) FROM documents WHERE deleted_at IS NULL");
    if (!documents.ok()) return fail(kDamagedBackup);
    report.documents = *documents;
  }
  report.made_at = reader->header.made_at;
  report.app_version = reader->header.app_version;
  report.schema_version = reader->header.schema_version;
  report.device = manifest->device;
  // An entry without a piece adds to `missing` and not to the counts, so `files` and `in_trash`
  // tell what the backup really holds.
  for (const Entry& e : manifest->entries) {
    if (!e.piece) {
      if (e.path) report.missing.push_back(*e.path);
      continue;
    }
    if (e.kind == EntryKind::File) ++report.files;
    if (e.kind == EntryKind::Trash) ++report.in_trash;
  }
  report.bytes = bytes;
  return report;
}

// The caps are inclusive: 65,536 KiB is still tried, 65,537 is refused.
Result<DatabaseKey> open_capped_backup_lock(const Header& header, std::string_view secret, bool recovery) {
  // Going through text turns the header's record into the plain json type that the vault functions
  // take.
  const nlohmann::json lock = nlohmann::json::parse(header.vault.dump());
  // The costs are tested before anything is derived from them; a record that
  // does not read as a vault is left to open_backup_lock's own sentence.
  if (auto vault = vault_from_json(lock); vault.ok()) {
    const Settings& s = vault->settings;
    if (s.memory_kib > kMaxLockMemoryKib || s.iterations > kMaxLockIterations || s.parallelism > kMaxLockParallelism)
      return fail(kBackupAsksTooMuch);
  }
  return open_backup_lock(lock, secret, recovery);
}

std::string lock_refusal_after_own_key(const ContainerReader& reader, const std::filesystem::path& data,
                                       const std::string& refused) {
  // The same recovery slot holds the same database key: this computer's key,
  // which the secret just opened, is the backup's, and the backup's lock
  // refused a secret that reaches it only because the header was changed.
  const nlohmann::json lock = nlohmann::json::parse(reader.header.vault.dump());
  return backup_lock_in_force(lock, data) ? std::string(kBackupLockChanged) : refused;
}

bool backup_lock_refused_secret(ErrorCode code) {
  return code == ErrorCode::wrong_secret;
}

// Tries the backup's own lock first and this computer's vault only after a refused secret. Both
// ways end in verify_backup, which opens the file again by its path.
Result<BackupReport> backup_check(App& app, const std::string& source, std::string_view secret, bool recovery) {
  auto data = app_data_folder(app);
  if (!data.ok()) return data.failure();
  auto reader = read_backup_header(source);
  if (!reader.ok()) return reader.failure();
  auto key = open_capped_backup_lock(reader->header, secret, recovery);
  if (key.ok()) return verify_backup(source, *key, *data, app.stop_token());
  const std::string refused = key.error();
  // The first refusal is kept, since it is the answer for nearly every later failure: the person
  // asked about the backup, not about this computer's vault.
  if (!backup_lock_refused_secret(key.code()) || !vault_exists(*data)) return fail(refused);

  // A backup made before the passphrase was changed: this computer's vault
  // may hold the same database key under the current secret.
  auto mine = unlock_with_secret(*data, secret, recovery);
  if (!mine.ok()) {
    // Passed on as it is, because a throttled vault has not judged the secret, so calling the
    // secret wrong would mislead.
    if (mine.code() == ErrorCode::throttled) return mine.failure();
    return fail(refused);
  }
  // Opening this computer's vault proves nothing about the backup, so the key must read the
  // manifest before the long check starts.
  if (!reopen_manifest_with(*reader, *mine).ok()) return fail(lock_refusal_after_own_key(*reader, *data, refused));
  return verify_backup(source, *mine, *data, app.stop_token());
}

// Needs no secret and no vault; `current_lock` keeps its default of false.
Result<BackupInfo> backup_inspect(const std::string& source) {
  auto reader = read_backup_header(source);
  if (!reader.ok()) return reader.failure();
  return BackupInfo{reader->header.made_at, reader->header.app_version};
}

// Compares lock records without a secret, so the page can tell beforehand whether the current
// passphrase will do.
Result<BackupInfo> backup_inspect(const std::string& source, const std::filesystem::path& data) {
  auto reader = read_backup_header(source);
  if (!reader.ok()) return reader.failure();
  const nlohmann::json lock = nlohmann::json::parse(reader->header.vault.dump());
  return BackupInfo{reader->header.made_at, reader->header.app_version, backup_lock_in_force(lock, data)};
}

}  // namespace quill
