// The reading queue: PDF files are read and filed one at a time on a
// background thread, so the window stays responsive while a batch of
// statements is extracted. Paths wait in memory only; what is still waiting
// when the application ends is not read at the next start.
//
// States:
//   idle    (running clear, nothing waiting) --queue_add / re-read--> reading
//   reading (running set)  --queue found empty, or its lock broken--> idle,
//                                                  "documents://idle" sent
//
// Invariants:
//  (1) At most one reader thread runs; `running` is set while it exists.
//  (2) `running` is cleared only by the reader thread, under the queue's lock
//      at the moment it finds the queue empty, so a path appended before that
//      moment is taken by this thread and one appended after it finds
//      `running` clear and starts a new thread: no path waits without a thread.
//  (3) The queue's lock is never held together with the database lock, and
//      never across reading or filing.
//  (4) Every path the thread takes is answered by exactly one
//      "documents://progress", followed by "data://changed".
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/guarded.h"
#include "app/result.h"
#include "app/thread_annotations.h"

namespace quill {

inline constexpr const char* kQueueBusy = "the queue is busy";

// The managed state of the reading queue.
class Reader {
 public:
  Guarded<std::deque<std::string>>& waiting() { return waiting_; }
  std::atomic<bool>& running() { return running_; }

  // Counts reader threads in and out, so a test can wait for the last one to
  // leave its body before the App goes away.
  void thread_entered();
  void thread_left();
  // Test hook: waits until no reader thread is left running its body.
  void TEST_wait_stopped();

 private:
  Guarded<std::deque<std::string>> waiting_;
  std::atomic<bool> running_{false};
  Mutex threads_mutex_;
  std::condition_variable threads_done_;
  int threads_ GUARDED_BY(threads_mutex_) = 0;
};

struct QueueStatus {
  uint64_t remaining = 0;
  bool running = false;
};
void to_json(nlohmann::ordered_json& j, const QueueStatus& s);

// Appends the paths in order, exactly as given (duplicates read twice), then
// starts the reader. "the queue is busy" when the queue's lock is broken.
Result<QueueStatus> queue_add(App& app, const std::vector<std::string>& paths);
Result<QueueStatus> queue_status(App& app);

// Starts the reader thread unless one runs. Failing to start it is a fatal fault.
void start_reader(App& app);

// Drops every waiting path; the path being read is still filed. Never fails.
void clear_reading_queue(App& app);

}  // namespace quill
