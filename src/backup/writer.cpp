// Writing, proving and naming one container; see writer.h.
#include "backup/writer.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>

#include "backup/read_pipeline.h"
#include "backup/work_files.h"
#include "backup/write_failure.h"
#include "base/clock.h"
#include "base/sync.h"
#include "base/system_error.h"
#include "base/thread_annotations.h"
#include "base/time_text.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "library/granted_folder.h"

namespace quill {
namespace {

// Why a library file could not be read for the backup, for the person.
std::string library_read_failure(const std::string& path, int err) {
  if (err == EACCES || err == EPERM)
    return "Quillomere is not allowed to read " + path +
           " in your library, so nothing was backed up. Let Quillomere read it, or move it out of your library, "
           "then back up again.";
  if (err == EIO)
    return path +
           " in your library could not be read (the disk reported an error), so nothing was backed up. "
           "Copy the file elsewhere to check it, then back up again.";
  return "could not read " + path + " for the backup: " + errno_text(err);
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
      return system_failure("could not read a file for the backup", errno);
    }
    if (got == 0) break;
    buffer.used += static_cast<size_t>(got);
  }
  return Status::Ok();
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// ---------------------------------------------------------------------------
// Writing the streams on several threads.
//
// Each stream (the database copy, then every listed file) is a job. Workers
// take jobs in order; taking one opens its file and gives it its stream
// number and its nonces, all under the mutex, so numbers and draws of the
// random source follow the listing exactly as a single thread would make
// them. A worker then reads, hashes and seals the stream's pieces into
// buffers of its own and queues them on the job; this thread writes each
// job's records in job order and gives the buffers back to their worker.
//
// No wait can close a circle: this thread waits only for the oldest job not
// yet written; that job was taken (jobs are taken in order and every older
// one is written), and its worker gets its buffers back from the records
// written, since every older job of that worker is written already. Workers
// on newer jobs wait for their buffers until this thread reaches them, which
// bounds memory to kSlotsPerWorker pieces per worker.

constexpr size_t kRecordBytes = kRecordHeadBytes + kMaxSealedBytes;
constexpr size_t kSlotsPerWorker = 4;
// Nonces drawn at once for a stream; a longer one draws more as it goes.
constexpr uint64_t kNonceBatch = 64;
// Writing back to the disk is started every so many bytes, so that the final
// fsync finds little left to do.
constexpr uint64_t kWritebackEvery = 64ull << 20;

using Nonce = std::array<unsigned char, kPieceNonceBytes>;

struct WriteJob {
  WriteJob(std::filesystem::path p, const BackupFile* f) : path(std::move(p)), file(f) {}
  std::filesystem::path path;
  const BackupFile* file;  // nullptr: the database copy

  // Set when the job is taken, under the mutex.
  bool taken = false;
  bool vanished = false;
  std::optional<std::string> failure;  // also set later, by a read or seal failure
  uint32_t number = 0;
  std::deque<Nonce> nonces;
  UniqueFd fd;

  // Filled while the worker works.
  std::deque<size_t> ready;  // sealed records in piece order (slot numbers)
  bool done = false;         // the worker queued its last record, or failed
  uint64_t size = 0;
  std::string sha256;
};

struct Slot {
  std::unique_ptr<unsigned char[]> bytes;
  size_t length = 0;  // the sealed record's length
  size_t used = 0;    // plain bytes read into it
  size_t high = 0;    // bytes that ever held plain bytes
};

class StreamWritePipeline {
 public:
  StreamWritePipeline(BackupWriter& writer, std::vector<WriteJob>& jobs, std::stop_token stop)
      : writer_(writer),
        jobs_(jobs),
        stop_asked_(std::move(stop)),
        // A worker for every few streams: a small backup starts no threads it cannot use.
        workers_(static_cast<unsigned>(std::clamp<size_t>((jobs.size() + 3) / 4, 1, backup_worker_count()))),
        slots_(workers_ * kSlotsPerWorker),
        free_(workers_) {
    for (unsigned w = 0; w < workers_; ++w)
      for (size_t i = 0; i < kSlotsPerWorker; ++i) free_[w].push_back(w * kSlotsPerWorker + i);
  }

  ~StreamWritePipeline() {
    // The buffers held plain bytes before they were sealed where they lay.
    MutexLock lock(mutex_);
    for (Slot& slot : slots_)
      if (slot.bytes) sodium_memzero(slot.bytes.get(), slot.high);
    for (WriteJob& job : jobs_) job.fd.reset();
  }

  // Writes every job's stream and appends its manifest entry, in job order.
  Status run(std::vector<Entry>& entries) {
    std::vector<std::thread> threads;
    threads.reserve(workers_);
    for (unsigned w = 0; w < workers_; ++w) threads.emplace_back([this, w] { work(w); });
    Status s = write_all(entries);
    {
      MutexLock lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads) t.join();
    MutexLock lock(mutex_);
    writer_.next_stream = next_stream_;
    return s;
  }

 private:
  Status write_all(std::vector<Entry>& entries) {
    uint64_t next_writeback = writer_.written + kWritebackEvery;
    for (WriteJob& job : jobs_) {
      MutexLock lock(mutex_);
      while (!job.taken) changed_.wait(mutex_);
      if (job.vanished) {
        entries.push_back(
            Entry{job.file->kind, job.file->path, std::nullopt, 0, std::nullopt, job.file->modified, job.file->mode});
        continue;
      }
      for (;;) {
        while (job.ready.empty() && !job.done && !job.failure) changed_.wait(mutex_);
        if (job.ready.empty()) break;
        // A safe point: whatever is written so far is deleted with the working file.
        if (stop_asked_.stop_requested()) return fail(kBackupStopped);
        const size_t slot = job.ready.front();
        job.ready.pop_front();
        unsigned char* record = slots_[slot].bytes.get();
        const size_t length = slots_[slot].length;
        lock.unlock();
        Status s = writer_.out.write(std::span<const unsigned char>(record, length));
        const int err = writer_.out.error();
        lock.lock();
        free_[slot / kSlotsPerWorker].push_back(slot);
        changed_.notify_all();
        if (!s.ok()) return backup_write_failed(err, kCouldNotWriteBackup);
        writer_.written += length;
      }
      if (job.failure) return fail(*job.failure);
      if (job.file == nullptr) {
        entries.push_back(
            Entry{EntryKind::Database, std::nullopt, job.number, job.size, job.sha256, std::nullopt, std::nullopt});
      } else {
        entries.push_back(Entry{job.file->kind, job.file->path, job.number, job.size, job.sha256, job.file->modified,
                                job.file->mode});
      }
      if (writer_.written >= next_writeback) {
        lock.unlock();
        // Starts the disk writing what is written so far; never waits for it.
        (void)::sync_file_range(writer_.out.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
        next_writeback = writer_.written + kWritebackEvery;
      }
    }
    return Status::Ok();
  }

  // Opens the job's file and gives it its number and first nonces.
  // REQUIRES: called in job order.
  void take(WriteJob& job) REQUIRES(mutex_) {
    job.taken = true;
    if (job.file == nullptr) {
      job.fd.reset(::open(job.path.c_str(), O_RDONLY | O_CLOEXEC));
      if (job.fd.get() < 0) {
        job.failure = "could not read the database copy: " + errno_text(errno);
        return;
      }
    } else {
      // No link is followed at the last step, and opening never waits on a
      // named pipe put where a file was listed.
      job.fd.reset(::open(job.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
      if (job.fd.get() < 0) {
        if (errno == ENOENT) {
          job.vanished = true;
        } else {
          job.failure = library_read_failure(job.file->path, errno);
        }
        return;
      }
    }
    struct stat st {};
    if (::fstat(job.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      job.failure = job.file == nullptr
                        ? std::string("could not read the database copy: it is not an ordinary file")
                        : "could not read " + job.file->path + " for the backup: it is no longer an ordinary file";
      return;
    }
    job.number = next_stream_++;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const uint64_t pieces = size == 0 ? 1 : (size + kPieceBytes - 1) / kPieceBytes;
    if (Status s = draw_nonces(job, std::min(pieces, kNonceBatch)); !s.ok()) job.failure = s.error();
  }

  Status draw_nonces(WriteJob& job, uint64_t count) REQUIRES(mutex_) {
    std::vector<unsigned char> drawn(count * kPieceNonceBytes);
    for (uint64_t i = 0; i < count; ++i) {
      std::span<unsigned char> one(drawn.data() + i * kPieceNonceBytes, kPieceNonceBytes);
      if (Status s = random_bytes(one); !s.ok()) return s;
      Nonce nonce;
      std::copy(one.begin(), one.end(), nonce.begin());
      job.nonces.push_back(nonce);
    }
    return Status::Ok();
  }

  // One of worker `w`'s buffers, when one is free; nothing once stopped.
  std::optional<size_t> take_slot(unsigned w) REQUIRES(mutex_) {
    for (;;) {
      if (stop_) return std::nullopt;
      if (!free_[w].empty()) {
        const size_t slot = free_[w].back();
        free_[w].pop_back();
        // Not zeroed: only bytes read from a file are ever sealed and written.
        if (!slots_[slot].bytes) slots_[slot].bytes.reset(new unsigned char[kRecordBytes]);
        return slot;
      }
      changed_.wait(mutex_);
    }
  }

  void work(unsigned w) {
    MutexLock lock(mutex_);
    for (;;) {
      if (stop_ || next_job_ == jobs_.size()) return;
      WriteJob& job = jobs_[next_job_++];
      take(job);
      changed_.notify_all();
      if (job.vanished || job.failure) continue;
      std::optional<std::string> failure = stream(w, job);
      if (failure) job.failure = std::move(failure);
      job.done = true;
      job.fd.reset();
      changed_.notify_all();
    }
  }

  // Reads, hashes and seals one stream, one piece of look-ahead as
  // write_backup_stream does. Answers a failure's text, or nothing.
  // The mutex is let go while bytes are read, hashed and sealed.
  std::optional<std::string> stream(unsigned w, WriteJob& job) REQUIRES(mutex_) {
    auto current = take_slot(w);
    if (!current) return "stopped";
    const int fd = job.fd.get();
    const PieceKey& key = writer_.piece_key;
    const HeaderDigest& digest = writer_.header_digest;
    const uint32_t number = job.number;
    StreamHash hash;
    uint64_t size = 0;
    unsigned char* a = slots_[*current].bytes.get();
    size_t got = 0;
    mutex_.unlock();
    Status s = fill(fd, a + kRecordHeadBytes, got);
    mutex_.lock();
    slots_[*current].used = got;
    slots_[*current].high = std::max(slots_[*current].high, kRecordHeadBytes + got);
    if (!s.ok()) {
      free_[w].push_back(*current);
      return s.error();
    }
    for (uint32_t index = 0;; ++index) {
      bool last = true;
      std::optional<size_t> ahead;
      if (slots_[*current].used == kPieceBytes) {
        ahead = take_slot(w);
        if (!ahead) {
          free_[w].push_back(*current);
          return "stopped";
        }
        unsigned char* b = slots_[*ahead].bytes.get();
        mutex_.unlock();
        s = fill(fd, b + kRecordHeadBytes, got);
        mutex_.lock();
        slots_[*ahead].used = got;
        slots_[*ahead].high = std::max(slots_[*ahead].high, kRecordHeadBytes + got);
        if (!s.ok()) {
          free_[w].push_back(*current);
          free_[w].push_back(*ahead);
          return s.error();
        }
        last = slots_[*ahead].used == 0;
      }
      if (job.nonces.empty()) {
        if (Status d = draw_nonces(job, kNonceBatch); !d.ok()) {
          free_[w].push_back(*current);
          if (ahead) free_[w].push_back(*ahead);
          return d.error();
        }
      }
      const Nonce nonce = job.nonces.front();
      job.nonces.pop_front();
      unsigned char* record = slots_[*current].bytes.get();
      const size_t used = slots_[*current].used;
      mutex_.unlock();
      hash.update(std::span<const unsigned char>(record + kRecordHeadBytes, used));
      size += used;
      s = seal_piece_in_place(record, used, nonce.data(), key, digest, number, index, last);
      mutex_.lock();
      if (!s.ok()) {
        free_[w].push_back(*current);
        if (ahead) free_[w].push_back(*ahead);
        return s.error();
      }
      slots_[*current].length = kRecordHeadBytes + used + kTagBytes;
      job.ready.push_back(*current);
      changed_.notify_all();
      if (last) {
        if (ahead) free_[w].push_back(*ahead);
        break;
      }
      current = ahead;
    }
    job.size = size;
    job.sha256 = hash.finish_hex();
    return std::nullopt;
  }

  // Reads until `kPieceBytes` bytes are in `out` or the file ends; a read
  // interrupted by a signal is tried again.
  static Status fill(int fd, unsigned char* out, size_t& used) {
    used = 0;
    while (used < kPieceBytes) {
      const ssize_t got = ::read(fd, out + used, kPieceBytes - used);
      if (got < 0) {
        if (errno == EINTR) continue;
        return system_failure("could not read a file for the backup", errno);
      }
      if (got == 0) break;
      used += static_cast<size_t>(got);
    }
    return Status::Ok();
  }

  BackupWriter& writer_;
  std::vector<WriteJob>& jobs_;
  const std::stop_token stop_asked_;
  const unsigned workers_;

  Mutex mutex_;
  // Any change a waiter may be waiting for: a job taken, a record queued or
  // written, a buffer given back, the end.
  std::condition_variable_any changed_;
  std::vector<Slot> slots_ GUARDED_BY(mutex_);
  std::vector<std::vector<size_t>> free_ GUARDED_BY(mutex_);
  size_t next_job_ GUARDED_BY(mutex_) = 0;
  uint32_t next_stream_ GUARDED_BY(mutex_) = 0;
  bool stop_ GUARDED_BY(mutex_) = false;
};

// Everything from the working file's first byte to its verification; the
// caller made the file empty and deletes it when this fails. `records_full`
// is set when the check's copy ran out of room in `temporary_folder`.
Result<BackupReport> write_working_file(const BackupSource& source, const nlohmann::ordered_json& vault,
                                        const DatabaseKey& key, const std::filesystem::path& working,
                                        const std::optional<std::string>& device,
                                        const std::filesystem::path& temporary_folder,
                                        std::vector<std::string>& left_out, const std::stop_token& stop,
                                        bool& records_full) {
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

  UniqueFd fd(::open(working.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return backup_write_failed(errno, "could not start the backup: ");
  backup_step("working file started");

  auto encoded = encode_header(header);
  if (!encoded.ok()) return encoded.failure();
  std::vector<unsigned char> prefix(kPrefixBytes + encoded->size());
  std::memcpy(prefix.data(), kStartMarker.data(), kStartMarker.size());
  put_u16(prefix.data() + 18, kContainerVersion);
  put_u32(prefix.data() + 20, static_cast<uint32_t>(encoded->size()));
  std::memcpy(prefix.data() + kPrefixBytes, encoded->data(), encoded->size());
  StreamHash prefix_hash;
  prefix_hash.update(prefix);
  const HeaderDigest digest = prefix_hash.finish();
  BackupWriter writer(fd.release(), piece_key, digest, 0);
  if (Status s = writer.out.write(prefix); !s.ok())
    return backup_write_failed(writer.out.error(), kCouldNotWriteBackup);
  writer.written = prefix.size();

  Manifest manifest;
  // The manifest is JSON, which holds UTF-8 only; these two texts are shown,
  // never used to find anything, so odd bytes are written escaped.
  manifest.device = device ? std::optional<std::string>(escaped_utf8(*device)) : std::nullopt;
  manifest.library = escaped_utf8(source.library().string());
  std::vector<WriteJob> jobs;
  jobs.reserve(source.files().size() + 1);
  jobs.emplace_back(source.database_copy(), nullptr);
  for (const BackupFile& file : source.files()) {
    // A name that is not UTF-8 cannot stand in the manifest, and a restore
    // could not give the file its name back; the file is left out and named.
    if (!is_valid_utf8(file.path)) {
      left_out.push_back(escaped_utf8(file.path));
      continue;
    }
    jobs.emplace_back(file.full_path, &file);
  }
  {
    StreamWritePipeline pipeline(writer, jobs, stop);
    if (Status s = pipeline.run(manifest.entries); !s.ok()) return s.failure();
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
  if (Status s = writer.out.write(trailer); !s.ok())
    return backup_write_failed(writer.out.error(), kCouldNotWriteBackup);
  writer.written += kTrailerBytes;
  if (Status s = writer.out.flush(); !s.ok()) return backup_write_failed(writer.out.error(), kCouldNotWriteBackup);
  UniqueFd out = writer.out.release();
  backup_step("working file written");
  // The disk catches up while the file is read back from memory: both must
  // succeed before the file gets its name, and a failure to force it to the
  // disk is answered first, as if it had come first.
  int synced = 0;
  Result<BackupReport> report = fail("could not finish writing the backup");
  {
    std::jthread sync([&out, &synced] {
      if (::fsync(out.get()) != 0) synced = errno;
      if (const int err = out.close(); err != 0 && synced == 0) synced = err;
    });
    report = verify_backup(working, key, temporary_folder, stop);
    if (!report.ok() && stop.stop_requested()) report = fail(kBackupStopped);
  }
  if (synced != 0) return backup_write_failed(synced, "could not finish writing the backup: ");
  // The check's copy of the records goes where Quillomere keeps them, not
  // where the backup goes: said apart, by the kind of the failure.
  if (!report.ok() && report.code() == ErrorCode::no_room) records_full = true;
  return report;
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
                                  const std::filesystem::path& temporary_folder, std::stop_token stop) {
  if (destination.empty()) return fail("give the backup a destination");
  {
    auto folder = canonical_path(folder_of(destination));
    auto library = canonical_path(source.library());
    if (folder.ok() && library.ok() && path_starts_with(*folder, *library)) return fail(kBackupInsideLibrary);
  }
  // A name of its own, made exclusively: whatever stands beside the
  // destination is the person's and is never taken over or deleted. Its
  // record lets the next start clear it after a kill.
  // The records' folder holds the database copy and, while the backup is
  // proven, the check's copy of it: what a full drive there is told it needs.
  struct stat copy {};
  const uint64_t records_need =
      2 * on_disk_bytes(temporary_folder,
                        ::stat(source.database_copy().c_str(), &copy) == 0 ? static_cast<uint64_t>(copy.st_size) : 0);
  auto records_room = [&] {
    source.release();
    return room_failure(temporary_folder, records_need, RoomIn::RecordsForBackup);
  };
  UnfinishedBackup unfinished;
  int start_error = 0;
  if (Status s = unfinished.start(destination, temporary_folder, &start_error); !s.ok()) {
    if (start_error != 0) return backup_write_failed(start_error, "could not start the backup: ");
    if (s.code() == ErrorCode::no_room) return records_room();
    return fail("could not start the backup: " + s.error(), s.code());
  }
  const std::filesystem::path& working = unfinished.working();

  std::vector<std::string> left_out;
  bool records_full = false;
  auto report = write_working_file(source, vault, key, working, device, temporary_folder, left_out, stop, records_full);
  backup_step("working file verified");
  source.release();
  if (!report.ok()) {
    const bool gone = unfinished.working_gone();
    unfinished.discard();
    if (gone) return fail(kBackupPlaceGone);
    if (records_full) return records_room();
    return report;
  }
  // The file is on disk; its folder entry is made durable before the name
  // changes, and again after, so a power cut leaves the old or the new file.
  const std::filesystem::path folder = folder_of(destination);
  if (Status s = sync_folder(folder); !s.ok()) {
    const bool gone = unfinished.working_gone();
    unfinished.discard();
    if (gone) return fail(kBackupPlaceGone);
    return fail("could not finish writing the backup: " + s.error(), s.code());
  }
  if (::rename(working.c_str(), destination.c_str()) != 0) {
    const int err = errno;
    const bool gone = unfinished.working_gone();
    unfinished.discard();
    if (gone) return fail(kBackupPlaceGone);
    return backup_write_failed(err, "could not save the backup to that location: ");
  }
  unfinished.finish();
  (void)sync_folder(folder);
  report->left_out = std::move(left_out);
  return report;
}

}  // namespace quill
