// Lock annotations that clang's -Wthread-safety checks at compile time, and the
// small mutex types that carry them. A member marked GUARDED_BY(mutex_) may be
// touched only while mutex_ is held; a function marked REQUIRES(mutex_) is
// called with it held, EXCLUDES(mutex_) without. On other compilers the macros
// expand to nothing and the types are plain std::mutex / std::shared_mutex.
//
// A ThreadRole is a capability no one takes: it stands for being on one
// particular thread. What only that thread may touch is GUARDED_BY the role,
// the code that touches it REQUIRES the role, and each place that thread
// enters the code (a callback of its event loop, a task posted to it) says so
// with assert_held(), so a task written for another thread that reaches for
// such a member fails to build.
//
// The wrappers exist because libstdc++'s std::mutex carries no capability
// attribute, so the analysis could not see it being taken.
//
// Thread safety: Mutex and SharedMutex are shared between threads like the
// standard mutexes they wrap; a MutexLock, ReaderLock or WriterLock belongs to
// the thread that made it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#if defined(__clang__)
#define QUILL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QUILL_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) QUILL_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY QUILL_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) QUILL_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) QUILL_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) QUILL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) QUILL_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) QUILL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) QUILL_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) QUILL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) QUILL_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) QUILL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) QUILL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(...) QUILL_THREAD_ANNOTATION(assert_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) QUILL_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS QUILL_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace quill {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex for its scope; waits on a condition variable with it.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Lets the mutex go for a stretch of work that must not hold it, and takes
  // it back.
  void unlock() RELEASE() { lock_.unlock(); }
  void lock() ACQUIRE() { lock_.lock(); }

  // Releases the mutex while waiting and holds it again on return; the caller
  // re-checks its condition in a loop, as with any condition variable.
  void wait(std::condition_variable& ready) { ready.wait(lock_); }
  template <class Clock, class Duration>
  std::cv_status wait_until(std::condition_variable& ready, const std::chrono::time_point<Clock, Duration>& until) {
    return ready.wait_until(lock_, until);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

class CAPABILITY("role") ThreadRole {
 public:
  ThreadRole() = default;
  ThreadRole(const ThreadRole&) = delete;
  ThreadRole& operator=(const ThreadRole&) = delete;

  // Says that the calling code runs on the role's thread; the analysis takes
  // the role as held from here to the end of the scope.
  void assert_held() const ASSERT_CAPABILITY(this) {}
};

class CAPABILITY("shared mutex") SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  void lock_shared() ACQUIRE_SHARED() { mutex_.lock_shared(); }
  void unlock_shared() RELEASE_SHARED() { mutex_.unlock_shared(); }

 private:
  std::shared_mutex mutex_;
};

// Holds a SharedMutex alone for its scope.
class SCOPED_CAPABILITY WriterLock {
 public:
  explicit WriterLock(SharedMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~WriterLock() RELEASE() { mutex_.unlock(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  SharedMutex& mutex_;
};

// Holds a SharedMutex shared with other readers for its scope.
class SCOPED_CAPABILITY ReaderLock {
 public:
  explicit ReaderLock(SharedMutex& mutex) ACQUIRE_SHARED(mutex) : mutex_(mutex) { mutex_.lock_shared(); }
  ~ReaderLock() RELEASE() { mutex_.unlock_shared(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  SharedMutex& mutex_;
};

}  // namespace quill
