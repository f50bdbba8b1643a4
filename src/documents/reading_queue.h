// The reading queue: PDF files are read and filed one at a time on a
// background thread, so the window stays responsive while a batch of
// statements is extracted. Paths wait in memory only; what is still waiting
// when the application ends is not read at the next start.
//
// The same thread compares the files of read documents with the bytes they
// were read from when asked (recheck_read_files: the library watcher asks
// after each burst of changes, and the start asks once the database is open)
// and queues those that differ, so that a record never keeps the figures of
// bytes its file no longer holds.
//
// Each document is filed in a transaction of its own, under one short hold of
// the database lock: a command waits behind the filing of one document at
// most, never behind the readings of others. Filing documents together wrote
// about a sixth of the bytes (each commit writes again every index page its
// rows touch, and rows with random ids touch most of their index), but held
// the lock for all of them, over a second in a batch, and held back their
// announcements until the last of them was read.
//
// The filings are forced to the disk and announced in runs: where the answer
// of the reading begun ahead for the next path is already in when a document
// is filed, that path is taken and filed too, before anything is forced; once
// the next answer is not in (or kFiledTogether were filed, or kHeldFor has
// passed since the first of them), the log is forced once for all of them and
// each is announced, in the order taken. So a batch of small statements costs
// one force, and one redraw of the page, per run rather than per document,
// and a document is still announced within a reading's proof and filing of
// its answer whatever the reader does with the next file: a run never waits
// for a reading still being read.
//
// A reading begun ahead is filed only as the reading of the bytes it read:
// its file is hashed when it is opened and again when the answer is in, and
// filing checks that the path still names that file (pdf_reading.h). Where
// the file changed in between, the reading is dropped and the file read
// again, up to kReadTries times; then its turn is answered "the file changed
// while it was read".
//
// States:
//   idle     (running clear)  --queue_add / recheck_read_files--> busy
//   busy     (running set)    --a path or a check waits--> busy (one taken)
//            --nothing waits: readings dropped, reader ended--> closing
//   closing  (running set)    --under the queue's lock, still nothing waits:
//                               "documents://idle" sent, running cleared--> idle
//                             --something waits by then--> busy
//   A broken queue lock takes busy to idle at once, "documents://idle" sent.
//   The App's stop takes busy to idle at once: the reading in flight is given
//   up (its child ended, nothing of it filed or announced), what waits
//   dropped, "documents://idle" sent; idle then stays idle.
//
// Invariants:
//  (1) At most one reader thread runs its body: `running` is set before the
//      thread starts and cleared by it, with the count of threads, as the last
//      thing it does (Reader::thread_done), after its readings are dropped,
//      its reader program ended and "documents://idle" sent; a thread started
//      after that sends nothing the first could contradict.
//  (2) `running` is cleared only by the reader thread, under the queue's lock
//      at the moment it finds nothing waiting, so a path or a check asked for
//      before that moment is taken by this thread and one asked for after it
//      finds `running` clear and starts a new thread: nothing waits without a
//      thread.
//  (3) The queue's lock is never held together with the database lock, and
//      never across reading, filing or hashing.
//  (4) Every path the thread takes is answered by exactly one
//      "documents://progress", followed by "data://changed", sent only once
//      what it announces as filed is committed and forced to the disk; only a
//      reading given up at the App's stop is answered by nothing. A run's
//      paths are answered in the order they were taken, once its one force
//      is done.
//  (5) A record is written from a reading only while its path names the file
//      whose bytes were read (the check at filing); a change after that check
//      makes the file differ from the record's content hash, which the next
//      recheck sees.
//
// The way out: once the App's stop is asked, no reader thread starts, and the
// one running gives up the reading it waits for (the reader program and its
// children are ended at once, pdf_sandbox.h), files nothing more, drops the
// readings begun ahead and what still waits and ends; stop_reading_queue
// waits for it and joins it, so that no thread hashes or files while the
// process ends. What was announced is committed; the file given up holds no
// new reading, and is read when it is queued again (its record, where it has
// one, still holds the hash of the bytes read before it).
//
// A file whose reading failed is noted with the identity it had then; when a
// later check (recheck_read_files) finds that identity moved (a download
// that was still arriving, a file saved again), the file is read again.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "base/guarded.h"
#include "base/result.h"
#include "base/thread_annotations.h"
#include "base/unique_fd.h"
#include "documents/pdf_wire.h"
#include "documents/read_source.h"

namespace quill {

inline constexpr const char* kQueueBusy = "the queue is busy";

// How many filings a run forces and announces together at most, and for how
// long after the first of them more may join it: the page is told of a run
// at once, and a filing is told no later than this after it was committed,
// give or take the proof and filing of the one that joined last.
inline constexpr size_t kFiledTogether = 32;
inline constexpr std::chrono::milliseconds kHeldFor{200};

// What waits for the reader thread.
struct ReaderQueue {
  std::deque<std::string> paths;
  bool recheck = false;  // compare the read documents' files with their bytes
};

// The moments of one reading, at which a test may change the file.
enum class ReadingMoment {
  BeforeOpen,  // the path is resolved; the file is not opened yet
  Opened,      // opened and hashed; the reader is not lent the descriptor yet
  Lent,        // the reader has the descriptor; its answer is not taken
  Answered,    // the answer is taken; nothing is filed yet
  Proved,      // the statement reader's verdict is taken; nothing is filed yet
};

// The managed state of the reading queue.
class Reader {
 public:
  Reader();
  // Joins the last reader thread.
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Waits for the reader thread, if one was started, to end, and joins it.
  // REQUIRES: the App's stop was asked, or nothing waits (else the thread
  // reads on to the end of the queue first).
  void join_thread();
  // Counts reader threads in and out, so a test can wait for the last one to
  // leave its body before the App goes away. thread_done also clears
  // `running`: it is the thread's last act.
  void thread_entered();
  void thread_done();
  // Test hook: waits until no reader thread is left running its body.
  void TEST_wait_stopped();
  // Test hook: the queue itself, to break its lock or fill it without a reader.
  Guarded<ReaderQueue>& TEST_queue() { return queue_; }
  // Test hook: called on the reader thread at each moment of each reading with
  // the queued path. REQUIRES: set and cleared while no reader thread runs.
  void TEST_set_moment_hook(std::function<void(ReadingMoment, const std::string&)> hook) {
    moment_hook_ = std::move(hook);
  }
  // Test hook: called on the reader thread when it has found nothing waiting
  // and ended its reader program, before it looks again under the lock.
  // REQUIRES: set and cleared while no reader thread runs.
  void TEST_set_closing_hook(std::function<void()> hook) { closing_hook_ = std::move(hook); }
  // The most reader threads that were ever in their body at once.
  int TEST_most_threads();
  // Test hook: called on the reader thread as each reading is begun with the
  // queued path; what it answers is asked of the reader program instead of a
  // reading (pdf_wire.h: a reading that sleeps until it is ended, for one).
  // REQUIRES: set and cleared while no reader thread runs.
  void TEST_set_task_hook(std::function<ReaderTask(const std::string&)> hook) { task_hook_ = std::move(hook); }
  // Test hook: asked, with the path that waits next, whether the answer of
  // the reading begun ahead for it is in, in place of the reader program; a
  // reading said to be in while it is not is waited for.
  // REQUIRES: set and cleared while no reader thread runs.
  void TEST_set_answered_hook(std::function<bool(const std::string&)> hook) { answered_hook_ = std::move(hook); }
  // Test hook: called on the reader thread as each path is taken off the
  // queue, with whether it joins the run in progress (so the readings before
  // it in that run are announced only with it).
  // REQUIRES: set and cleared while no reader thread runs.
  void TEST_set_joining_hook(std::function<void(const std::string&, bool)> hook) { joining_hook_ = std::move(hook); }

 private:
  // The queue's functions and the reader thread (reading_queue.cpp).
  friend class ReaderThread;
  Guarded<ReaderQueue> queue_;
  std::atomic<bool> running_{false};
  // Touched only by the reader thread (invariant 1): the identity each read
  // document's file had when its bytes were last found to be the record's,
  // so that a recheck hashes only the files whose identity moved since.
  std::unordered_map<std::string, FileIdentity> verified_;
  // Touched only by the reader thread: the files whose last reading failed,
  // with the identity each had then, read again once it moves.
  std::unordered_map<std::string, FileIdentity> failed_;
  // Readable from the App's stop on: every wait for the reader program ends.
  UniqueFd give_up_;
  std::function<void(ReadingMoment, const std::string&)> moment_hook_;
  std::function<void()> closing_hook_;
  std::function<ReaderTask(const std::string&)> task_hook_;
  std::function<bool(const std::string&)> answered_hook_;
  std::function<void(const std::string&, bool)> joining_hook_;
  // The last reader thread started, joined by the next start (which follows
  // its last act) or by join_thread. The thread itself never takes this lock.
  Mutex start_mutex_;
  std::thread thread_ GUARDED_BY(start_mutex_);
  Mutex threads_mutex_;
  std::condition_variable threads_done_;
  int threads_ GUARDED_BY(threads_mutex_) = 0;
  int most_threads_ GUARDED_BY(threads_mutex_) = 0;
};

struct QueueStatus {
  uint64_t remaining = 0;
  bool running = false;
};
void to_json(nlohmann::ordered_json& j, const QueueStatus& s);

// Appends the paths in order, exactly as given (duplicates read twice), then
// starts the reader (none once the App's stop is asked). "the queue is busy"
// when the queue's lock is broken.
Result<QueueStatus> queue_add(App& app, const std::vector<std::string>& paths);
Result<QueueStatus> queue_status(App& app);

// Asks the reader thread to compare the file of every read document with the
// bytes it was read from, and to read again those that differ (reread.h). A
// broken queue lock asks nothing. Never fails.
void recheck_read_files(App& app);

// Drops every waiting path; the path being read is still filed. Never fails.
void clear_reading_queue(App& app);

// The way out: waits until the reader thread has given up its reading and
// ended, and joins it. REQUIRES: the App's stop was asked. Nothing when the App
// manages no Reader.
void stop_reading_queue(App& app);

}  // namespace quill
