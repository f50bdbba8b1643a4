// Writing, proving and naming one container; see writer.h.
#include "backup/writer.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "app/clock.h"
#include "app/time_text.h"
#include "library/granted_folder.h"

namespace quill {
namespace {

std::string errno_text() {
  return std::strerror(errno);
}

// A 1 MiB piece buffer that is wiped before it is released.
struct PieceBuffer {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kPieceBytes);
  size_t used = 0;
  ~PieceBuffer() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Reads until the buffer is full or the file ends; a read interrupted by a
// signal is tried again.
Status fill(int fd, PieceBuffer& buffer) {
  buffer.used = 0;
  while (buffer.used < buffer.bytes.size()) {
    const ssize_t got = ::read(fd, buffer.bytes.data() + buffer.used, buffer.bytes.size() - buffer.used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail("could not read a file for the backup: " + errno_text());
    }
    if (got == 0) break;
    buffer.used += static_cast<size_t>(got);
  }
  return Status::Ok();
}

Status sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(errno_text());
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0) return fail(std::strerror(err));
  return Status::Ok();
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// Everything from the working file's creation to its verification; the caller
// deletes the working file when this fails.
Result<BackupReport> write_working_file(const BackupSource& source, const nlohmann::ordered_json& vault,
                                        const DatabaseKey& key, const std::filesystem::path& working,
                                        const std::optional<std::string>& device,
                                        const std::filesystem::path& temporary_folder) {
  unsigned char id_bytes[16];
  if (Status s = random_bytes(id_bytes); !s.ok()) return s.failure();
  Header header;
  header.format = 1;
  header.app_version = QUILLOMERE_VERSION;
  header.schema_version = source.schema_version();
  header.made_at = now_text();
  hex_text(id_bytes, header.backup_id);
  header.vault = vault;
  PieceKey piece_key = backup_digest(kPieceKeyLabel, header.backup_id, key);

  const int fd = ::open(working.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("could not start the backup: " + errno_text());
  // The creation mode passes through the umask; the file is the owner's alone either way.
  if (::fchmod(fd, 0600) != 0) {
    const std::string why = errno_text();
    ::close(fd);
    return fail("could not start the backup: " + why);
  }

  auto encoded = encode_header(header);
  if (!encoded.ok()) {
    ::close(fd);
    return encoded.failure();
  }
  std::vector<unsigned char> prefix(kPrefixBytes + encoded->size());
  std::memcpy(prefix.data(), kStartMarker.data(), kStartMarker.size());
  put_u16(prefix.data() + 18, kContainerVersion);
  put_u32(prefix.data() + 20, static_cast<uint32_t>(encoded->size()));
  std::memcpy(prefix.data() + kPrefixBytes, encoded->data(), encoded->size());
  StreamHash prefix_hash;
  prefix_hash.update(prefix);
  const HeaderDigest digest = prefix_hash.finish();
  BackupWriter writer(fd, piece_key, digest, 0);
  if (Status s = writer.out.write(prefix); !s.ok()) return fail("could not write the backup: " + s.error());
  writer.written = prefix.size();

  Manifest manifest;
  manifest.device = device;
  manifest.library = source.library().string();
  {
    const int db = ::open(source.database_copy().c_str(), O_RDONLY | O_CLOEXEC);
    if (db < 0) return fail("could not read the database copy: " + errno_text());
    auto stream = write_backup_stream(writer, db);
    ::close(db);
    if (!stream.ok()) return stream.failure();
    manifest.entries.push_back(Entry{EntryKind::Database, std::nullopt, stream->number, stream->size,
                                     std::move(stream->sha256), std::nullopt});
  }
  for (const BackupFile& file : source.files()) {
    // No link is followed at the last step, and opening never waits on a FIFO
    // put where a file was listed.
    const int in = ::open(file.full_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) {
      if (errno == ENOENT) {
        manifest.entries.push_back(Entry{file.kind, file.path, std::nullopt, 0, std::nullopt, file.modified});
        continue;
      }
      return fail("could not read " + file.path + " for the backup: " + errno_text());
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(in);
      return fail("could not read " + file.path + " for the backup: it is no longer an ordinary file");
    }
    auto stream = write_backup_stream(writer, in);
    ::close(in);
    if (!stream.ok()) return stream.failure();
    manifest.entries.push_back(
        Entry{file.kind, file.path, stream->number, stream->size, std::move(stream->sha256), file.modified});
  }

  const uint64_t manifest_offset = writer.written;
  const uint32_t manifest_stream = writer.next_stream;
  auto manifest_json = encode_manifest(manifest);
  if (!manifest_json.ok()) return manifest_json.failure();
  auto sealed = write_backup_bytes(
      writer, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(manifest_json->data()),
                                             manifest_json->size()));
  if (!sealed.ok()) return sealed.failure();

  unsigned char trailer[kTrailerBytes];
  put_u32(trailer, manifest_stream);
  put_u64(trailer + 4, manifest_offset);
  std::memcpy(trailer + 12, kEndMarker.data(), kEndMarker.size());
  if (Status s = writer.out.write(trailer); !s.ok()) return fail("could not write the backup: " + s.error());
  writer.written += kTrailerBytes;
  if (Status s = writer.out.flush(); !s.ok()) return fail("could not write the backup: " + s.error());
  const int out = writer.out.release();
  if (::fsync(out) != 0) {
    const std::string why = errno_text();
    ::close(out);
    return fail("could not finish writing the backup: " + why);
  }
  if (::close(out) != 0) return fail("could not finish writing the backup: " + errno_text());

  return verify_backup(working, key, temporary_folder);
}

Result<StreamWritten> write_pieces(BackupWriter& writer, const std::function<Status(PieceBuffer&)>& next) {
  StreamWritten answer;
  answer.number = writer.next_stream++;
  PieceBuffer a;
  PieceBuffer b;
  PieceBuffer* current = &a;
  PieceBuffer* ahead = &b;
  StreamHash hash;
  if (Status s = next(*current); !s.ok()) return s.failure();
  for (uint32_t index = 0;; ++index) {
    bool last = true;
    if (current->used == current->bytes.size()) {
      if (Status s = next(*ahead); !s.ok()) return s.failure();
      last = ahead->used == 0;
    }
    const auto plain = std::span<const unsigned char>(current->bytes.data(), current->used);
    hash.update(plain);
    answer.size += plain.size();
    if (Status s = seal_backup_piece(writer, answer.number, index, last, plain); !s.ok()) return s.failure();
    if (last) break;
    std::swap(current, ahead);
  }
  answer.sha256 = hash.finish_hex();
  return answer;
}

}  // namespace

BackupSource::BackupSource(BackupSource&& other) noexcept
    : database_copy_(std::move(other.database_copy_)),
      library_(std::move(other.library_)),
      schema_version_(other.schema_version_),
      files_(std::move(other.files_)) {
  other.database_copy_.clear();
}

BackupSource::~BackupSource() {
  release();
}

void BackupSource::release() {
  if (database_copy_.empty()) return;
  remove_database_copy(database_copy_);
  database_copy_.clear();
}

Result<StreamWritten> write_backup_stream(BackupWriter& writer, int fd) {
  return write_pieces(writer, [fd](PieceBuffer& buffer) { return fill(fd, buffer); });
}

Result<StreamWritten> write_backup_bytes(BackupWriter& writer, std::span<const unsigned char> bytes) {
  size_t at = 0;
  return write_pieces(writer, [&](PieceBuffer& buffer) {
    buffer.used = std::min(bytes.size() - at, buffer.bytes.size());
    std::memcpy(buffer.bytes.data(), bytes.data() + at, buffer.used);
    at += buffer.used;
    return Status::Ok();
  });
}

std::optional<std::string> device_name() {
  auto non_empty = [](const char* v) -> std::optional<std::string> {
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
  };
  if (const char* computer = std::getenv("COMPUTERNAME")) return non_empty(computer);
  if (const char* host = std::getenv("HOSTNAME")) return non_empty(host);
  // Linux shells seldom export HOSTNAME; the computer's name is its host name.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  return non_empty(name);
}

Result<BackupReport> write_backup(BackupSource source, const nlohmann::ordered_json& vault, const DatabaseKey& key,
                                  const std::filesystem::path& destination, const std::optional<std::string>& device,
                                  const std::filesystem::path& temporary_folder) {
  if (destination.empty()) return fail("give the backup a destination");
  {
    auto folder = canonical_path(folder_of(destination));
    auto library = canonical_path(source.library());
    if (folder.ok() && library.ok() && path_starts_with(*folder, *library)) return fail(kBackupInsideLibrary);
  }
  const std::filesystem::path working(destination.string() + ".part");
  {
    std::error_code ec;
    std::filesystem::remove(working, ec);
    if (ec) return fail("could not clear a leftover partial backup: " + ec.message());
  }

  auto report = write_working_file(source, vault, key, working, device, temporary_folder);
  source.release();
  std::error_code ec;
  if (!report.ok()) {
    std::filesystem::remove(working, ec);
    return report;
  }
  // The file is on disk; its folder entry is made durable before the name
  // changes, and again after, so a power cut leaves the old or the new file.
  const std::filesystem::path folder = folder_of(destination);
  if (Status s = sync_folder(folder); !s.ok()) {
    std::filesystem::remove(working, ec);
    return fail("could not finish writing the backup: " + s.error());
  }
  if (::rename(working.c_str(), destination.c_str()) != 0) {
    const std::string why = errno_text();
    std::filesystem::remove(working, ec);
    return fail("could not save the backup to that location: " + why);
  }
  (void)sync_folder(folder);
  return report;
}

}  // namespace quill
