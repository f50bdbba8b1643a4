// Reading a backup's data streams on several threads, for the check and the
// restore: the same records, checks and answers as read_backup_stream called
// for each stream in turn, sooner.
//
// The calling thread reads records in file order into buffers of a small pool and
// queues them on their stream's task; a worker takes the oldest task not yet
// taken and opens, hashes and sinks its pieces in order, giving each buffer
// back to the pool. Every stream has at least one piece, so tasks in flight
// are bounded by the pool. No wait can close a circle: the only task whose
// records are still being read is the newest, and every older one is either
// taken by a worker that needs nothing more from the reader, or waits for a
// worker that is finishing an older task.
//
// The failure answered is the one read_backup_stream would have met first:
// the lowest (stream, piece) at which the reader or a worker failed; streams
// after it are not worked on, and the reader stops there.
//
// Thread safety: read_backup_data_streams is called on one thread, which
// reads the file; the sinks are called on the workers it starts (see below).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "backup/format.h"

namespace quill {

// Where one data stream's plain bytes go: the sink for a stream number, or an
// empty function when they are to be discarded.
using StreamSinks = std::function<PieceSink(uint32_t stream)>;

// Reads every data stream, 0 up to the manifest's stream number, from the
// data start: the same records, checks and answers as read_backup_stream
// called for each in turn, but worked on by several threads. This thread
// reads the records in file order; each stream's pieces are opened, hashed
// and handed to its sink in order by one worker, different streams side by
// side, so a sink is called on a worker thread. The answer is the stream
// results indexed by stream number, or the failure read_backup_stream would
// have met first. On success the file's position is just after the last
// data stream. Memory: a few sealed pieces per worker.
Result<std::vector<StreamResult>> read_backup_data_streams(ContainerReader& reader, const PieceKey& key,
                                                           const StreamSinks& sinks);

// How many threads open or seal pieces side by side.
unsigned backup_worker_count();

}  // namespace quill
