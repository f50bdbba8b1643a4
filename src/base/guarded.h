// Guarded<T>: a value behind a mutex that remembers a failed holder.
//
// When code holding the lock unwinds through a FatalFault, the lock is released
// and marked broken, and stays broken for the rest of the run: every later
// lock() answers the owner's busy sentence ("database is busy", "the queue is
// busy", …) instead of handing out state that a half-done operation may have
// left inconsistent. Any other exception (a failed allocation) is a failure of
// that one call: the lock is released unbroken, since every change a holder
// makes is undone as it unwinds (a database transaction rolls back) or is left
// valid by the standard containers.
//
//   unlocked --lock()--> held --Lock destroyed normally--> unlocked
//                         |
//                         +--destroyed while a FatalFault unwinds--> broken (final)
//                         +--destroyed while another exception unwinds--> unlocked
//
// Thread safety: lock() may be called from any thread; it waits without limit.
// The lock is not re-entrant.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"

namespace quill {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
    Lock& operator=(Lock&&) = delete;
    Lock(const Lock&) = delete;
    ~Lock() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_ && FatalFault::any_on_this_thread())
        owner_->broken_.store(true);
    }

    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

    // Marks the lock broken on purpose (a fault detected without unwinding).
    void mark_broken() { owner_->broken_.store(true); }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner) : owner_(owner), lock_(owner->mutex_), exceptions_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  template <class... A>
  explicit Guarded(A&&... args) : value_(std::forward<A>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Waits for the lock. Answers nothing (with the lock released) when a former
  // holder failed while holding it.
  std::optional<Lock> try_lock_unbroken() {
    Lock lock(this);
    if (broken_.load()) return std::nullopt;
    return std::optional<Lock>(std::move(lock));
  }

  // As try_lock_unbroken, answering `busy_sentence` when broken.
  Result<Lock> lock(const char* busy_sentence) {
    auto held = try_lock_unbroken();
    if (!held) return fail(busy_sentence, ErrorCode::busy);
    return std::move(*held);
  }

  bool is_broken() const { return broken_.load(); }
  void TEST_mark_broken() { broken_.store(true); }

 private:
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  T value_;
};

}  // namespace quill
