// CallGate: the calls a window has handed to its command threads and not yet
// seen end, and whether an answer is still wanted. The window counts each call
// as it hands it over (enter) and closes the gate when it has closed itself;
// closing waits until every call counted has ended, so what the calls use (the
// command table, the App's states, the window's own settings) outlives them.
// A call ends when the last copy of its ticket is let go, on whichever thread
// that is: a call that fails before it answers ends all the same.
//
// An answer that arrives after close() goes nowhere: the window checks open()
// on its own thread, the thread that closes the gate, before it touches
// anything of the page.
//
// Thread safety: every method may be called from any thread; close_and_wait()
// must not be called by a thread that holds a ticket, which would wait for
// itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>

#include "base/thread_annotations.h"

namespace quill {

class CallGate : public std::enable_shared_from_this<CallGate> {
 public:
  // One call in flight; it ends when the ticket is destroyed.
  class Ticket {
   public:
    explicit Ticket(std::shared_ptr<CallGate> gate) : gate_(std::move(gate)) {}
    ~Ticket();
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

   private:
    std::shared_ptr<CallGate> gate_;
  };

  // A gate is shared by the window and every ticket, so it is made shared.
  static std::shared_ptr<CallGate> make() { return std::shared_ptr<CallGate>(new CallGate()); }

  // Counts one call handed over and answers its ticket; nothing, counting
  // nothing, once the gate is closed.
  std::shared_ptr<const Ticket> enter() EXCLUDES(mutex_);

  // True until close_and_wait() has begun: an answer is still wanted.
  bool open() const EXCLUDES(mutex_);

  // Takes no more calls and waits until every ticket handed out has been let
  // go. A second call answers at once.
  void close_and_wait() EXCLUDES(mutex_);

  // The calls in flight now.
  size_t in_flight() const EXCLUDES(mutex_);

 private:
  CallGate() = default;
  void leave() EXCLUDES(mutex_);

  mutable Mutex mutex_;
  std::condition_variable ended_;
  size_t in_flight_ GUARDED_BY(mutex_) = 0;
  bool open_ GUARDED_BY(mutex_) = true;
};

}  // namespace quill
