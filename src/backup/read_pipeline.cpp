// Reading the data streams on several threads: see read_pipeline.h.
#include "backup/read_pipeline.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/thread_annotations.h"

namespace quill {

// Spreads the decryption of a backup's streams over worker threads while the calling thread does
// the file reading. A buffer number goes from the free list to the reader, through a stream's
// piece queue to the worker holding that stream, and back to the free list. One mutex guards the
// pool, queues, results and failure, and one condition variable announces changes to them. The run
// seeks, starts the workers, reads, marks the reading done and joins, and only then answers the
// earliest failure or the results.
unsigned backup_worker_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may answer 0 when it cannot tell, which becomes 1 here; 16 cores become
  // 8.
  return std::clamp(cores, 1u, 8u);
}

namespace {

constexpr size_t kRecordBytes = kRecordHeadBytes + kMaxSealedBytes;

// Whoever holds a piece owns its buffer: the bytes are used without the mutex until the number is
// back in free_.
struct ReadPiece {
  size_t buffer = 0;  // index into the pool
  uint32_t sealed_len = 0;
  uint32_t index = 0;
  bool last = false;
};

struct ReadTask {
  uint32_t stream = 0;
  std::deque<ReadPiece> pieces;
  bool complete = false;  // the reader queued its last piece, or stopped
};

class StreamReadPipeline {
 public:
  StreamReadPipeline(ContainerReader& reader, const PieceKey& key, const StreamSinks& sinks, unsigned workers,
                     size_t buffers)
      : reader_(reader),
        key_(key),
        sinks_(sinks),
        workers_(workers),
        max_buffers_(buffers),
        // No record is longer than the file that holds it.
        buffer_bytes_(static_cast<size_t>(std::min<uint64_t>(kRecordBytes, reader.file_size))) {}

  ~StreamReadPipeline() {
    // Pieces were opened in place: the plain bytes they held are wiped before the memory is released.
    MutexLock lock(mutex_);
    // high_ is the longest record queued in the buffer: after records of 100 and then 60 bytes it
    // is still 100, so the tail of the longer one is wiped too.
    for (size_t b = 0; b < pool_.size(); ++b) sodium_memzero(pool_[b].get(), high_[b]);
  }

  Result<std::vector<StreamResult>> run() {
    ensure_sodium();
    // Comes before any thread starts, because returning with unjoined threads in the vector would
    // terminate the program.
    if (!reader_.file.seek(reader_.data_start)) return fail(kDamagedBackup);
    std::vector<std::thread> threads;
    threads.reserve(workers_);
    for (unsigned i = 0; i < workers_; ++i) threads.emplace_back([this] { work(); });
    read_records();
    {
      MutexLock lock(mutex_);
      reading_done_ = true;
    }
    changed_.notify_all();
    // A worker may still meet a failure in an earlier stream than the one recorded, so the answer
    // is settled only after the joins.
    for (auto& t : threads) t.join();
    MutexLock lock(mutex_);
    if (failure_) return fail(failure_->text, failure_->code);
    return std::move(results_);
  }

 private:
  struct Failure {
    uint32_t stream;
    uint32_t index;
    std::string text;
    ErrorCode code = ErrorCode::failed;  // the sink's, so a full drive is told as such
  };

  // A failure in stream 3 stops stream 3 and later ones; streams 0 to 2 go on, since they could
  // still fail earlier.
  bool stopped_at(uint32_t stream) const REQUIRES(mutex_) { return failure_ && failure_->stream <= stream; }

  void fail_at(uint32_t stream, uint32_t index, std::string text, ErrorCode code = ErrorCode::failed) REQUIRES(mutex_) {
    // Pairs compare by stream, then piece: after (2, 5), a failure at (2, 7) is dropped and one at
    // (1, 9) takes its place.
    if (failure_ && std::tie(failure_->stream, failure_->index) <= std::tie(stream, index)) return;
    failure_ = Failure{stream, index, std::move(text), code};
  }

  // A free buffer, made when the pool is not yet full; nothing when the
  // reading stops at `stream`.
  std::optional<size_t> take_buffer(uint32_t stream) {
    MutexLock lock(mutex_);
    for (;;) {
      // Tested again after each wake, so a worker's failure also ends a wait for a buffer.
      if (stopped_at(stream)) return std::nullopt;
      if (!free_.empty()) {
        const size_t b = free_.back();
        free_.pop_back();
        return b;
      }
      if (pool_.size() < max_buffers_) {
        // Not zeroed: every byte is read from the file before it is used.
        pool_.emplace_back(new unsigned char[buffer_bytes_]);
        high_.push_back(0);
        return pool_.size() - 1;
      }
      lock.wait(changed_);
    }
  }

  // The pointer outlives the lock because a growing pool_ moves only the owning pointers, not the
  // arrays they own.
  unsigned char* buffer(size_t b) {
    MutexLock lock(mutex_);
    return pool_[b].get();
  }

  void read_records() {
    BufferedInput& file = reader_.file;
    for (uint32_t stream = 0; stream < reader_.manifest_stream; ++stream) {
      ReadTask* task = nullptr;
      {
        MutexLock lock(mutex_);
        if (stopped_at(stream)) return;
        tasks_.push_back(ReadTask{stream, {}, false});
        results_.emplace_back();
        // push_back on a deque leaves references to its elements valid, so workers can keep this
        // pointer while later tasks are added.
        task = &tasks_.back();
        waiting_.push_back(task);
      }
      changed_.notify_all();
      for (uint32_t index = 0;; ++index) {
        auto b = take_buffer(stream);
        if (!b) break;
        unsigned char* record = buffer(*b);
        // The same checks, in the same order, as read_backup_stream.
        bool ok = file.read_exact(record, 4);
        const uint32_t sealed_len = ok ? get_u32(record) : 0;
        // The subtraction is unsigned: a length shorter than the tag wraps to a huge value, so one
        // comparison enforces both ends of the range.
        ok = ok && sealed_len - kTagBytes <= kPieceBytes;
        ok = ok && file.read_exact(record + 4, 1) && record[4] <= 1;
        ok = ok && file.read_exact(record + 5, kPieceNonceBytes);
        if (ok) {
          const uint64_t at = file.position();
          // The position is compared first so that the subtraction cannot wrap; the buffer test
          // then keeps the read below within its memory.
          ok = at <= reader_.file_size && sealed_len <= reader_.file_size - at &&
               kRecordHeadBytes + sealed_len <= buffer_bytes_;
        }
        ok = ok && file.read_exact(record + kRecordHeadBytes, sealed_len);
        const bool last = ok && record[4] == 1;
        // A piece with the highest index must be the last, or ++index would wrap to 0 and number
        // pieces twice.
        ok = ok && (last || index != std::numeric_limits<uint32_t>::max());
        {
          MutexLock lock(mutex_);
          if (!ok) {
            free_.push_back(*b);
            fail_at(stream, index, kDamagedBackup);
          } else {
            task->pieces.push_back(ReadPiece{*b, sealed_len, index, last});
            high_[*b] = std::max(high_[*b], kRecordHeadBytes + sealed_len);
          }
        }
        changed_.notify_all();
        if (!ok || last) break;
      }
      {
        MutexLock lock(mutex_);
        // Set on failure as well, when no last piece was queued; otherwise the stream's worker
        // would wait for ever.
        task->complete = true;
      }
      changed_.notify_all();
    }
  }

  void work() {
    MutexLock lock(mutex_);
    for (;;) {
      while (waiting_.empty() && !reading_done_) lock.wait(changed_);
      if (waiting_.empty()) return;
      ReadTask* task = waiting_.front();
      waiting_.pop_front();
      const uint32_t stream = task->stream;
      lock.unlock();
      // Runs without the mutex, so several workers may call sinks_ at the same time, each for its
      // own stream.
      PieceSink sink = sinks_ ? sinks_(stream) : PieceSink();
      StreamHash hash;
      uint64_t size = 0;
      bool failed = false;
      bool ended = false;
      lock.lock();
      for (;;) {
        while (task->pieces.empty() && !task->complete) lock.wait(changed_);
        if (task->pieces.empty()) break;
        const ReadPiece piece = task->pieces.front();
        task->pieces.pop_front();
        // After a failure the remaining pieces are still taken, unopened, so that the queue
        // empties and the loop can end.
        const bool skip = failed || stopped_at(stream);
        unsigned char* record = pool_[piece.buffer].get();
        lock.unlock();
        std::optional<quill::Failure> failure;
        if (!skip) failure = open_piece(record, piece, stream, hash, size, sink);
        if (!skip && !failure && piece.last) ended = true;
        lock.lock();
        free_.push_back(piece.buffer);
        if (failure) {
          failed = true;
          fail_at(stream, piece.index, std::move(failure->message), failure->code);
        }
        changed_.notify_all();
      }
      // A stream cut short never sets ended. The slot exists already, because the reader adds one
      // result with each task.
      if (ended && !failed && !stopped_at(stream)) results_[stream] = StreamResult{size, hash.finish_hex()};
    }
  }

  // Opens one piece in place, hashes it and hands it to the sink; answers the
  // failure, or nothing.
  std::optional<quill::Failure> open_piece(unsigned char* record, const ReadPiece& piece, uint32_t stream,
                                           StreamHash& hash, uint64_t& size, const PieceSink& sink) {
    // The associated data ties a piece to this header, stream, index and last flag, so a piece
    // moved elsewhere does not open.
    const auto ad = piece_associated_data(reader_.header_digest, stream, piece.index, piece.last);
    unsigned char* body = record + kRecordHeadBytes;
    unsigned long long plain_len = 0;
    // Input and output are the same memory, so the plain bytes replace the sealed ones. Nothing is
    // hashed or sunk unless the tag verifies.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(body, &plain_len, nullptr, body, piece.sealed_len, ad.data(),
                                                   ad.size(), record + 5, key_.data()) != 0)
      return fail(kDamagedBackup);
    const std::span<const unsigned char> plain(body, static_cast<size_t>(plain_len));
    hash.update(plain);
    size += plain.size();
    if (sink) {
      // The span is good only during this call, since the buffer is reused for another record
      // afterwards.
      if (Status s = sink(plain); !s.ok()) return fail("could not unpack the backup: " + s.error(), s.code());
    }
    return std::nullopt;
  }

  ContainerReader& reader_;
  const PieceKey& key_;
  const StreamSinks& sinks_;
  const unsigned workers_;
  const size_t max_buffers_;
  const size_t buffer_bytes_;

  Mutex mutex_;
  // The reader and the workers wait here for different things, so changes use notify_all; waking
  // one thread could pick one that cannot proceed.
  std::condition_variable changed_;
  std::vector<std::unique_ptr<unsigned char[]>> pool_ GUARDED_BY(mutex_);
  std::vector<size_t> high_ GUARDED_BY(mutex_);  // bytes of each buffer that ever held a record
  std::vector<size_t> free_ GUARDED_BY(mutex_);
  std::deque<ReadTask> tasks_ GUARDED_BY(mutex_);
  std::deque<ReadTask*> waiting_ GUARDED_BY(mutex_);
  std::vector<StreamResult> results_ GUARDED_BY(mutex_);
  std::optional<Failure> failure_ GUARDED_BY(mutex_);
  bool reading_done_ GUARDED_BY(mutex_) = false;
};

}  // namespace

Result<std::vector<StreamResult>> read_backup_data_streams(ContainerReader& reader, const PieceKey& key,
                                                           const StreamSinks& sinks) {
  // A worker for every few streams and every few MiB, so that a small backup
  // does not start threads it cannot use, and a few pieces in flight for each.
  const uint64_t by_streams = (static_cast<uint64_t>(reader.manifest_stream) + 3) / 4;
  const uint64_t by_size = reader.file_size / (4ull * kPieceBytes) + 1;
  // For 10 streams in a file of 9 * kPieceBytes, by_streams is 13 / 4 = 3 and by_size is 9 / 4 + 1
  // = 3: three workers if the machine allows, sharing 12 buffers. With no streams the lower bound
  // still gives one worker, which finds no task and ends.
  const unsigned workers =
      static_cast<unsigned>(std::clamp<uint64_t>(std::min(by_streams, by_size), 1, backup_worker_count()));
  StreamReadPipeline pipeline(reader, key, sinks, workers, 4 * static_cast<size_t>(workers));
  return pipeline.run();
}

}  // namespace quill
