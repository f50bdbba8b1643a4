// Result types of the core. Every operation answers either its value or one
// finished sentence meant for the person (a lower-level failure is wrapped as
// "could not …: {underlying text}", keeping the underlying kind: a full drive
// deep down is still a full drive to whoever words it last). Exceptions never cross the core's public
// API; the one exception type in use is FatalFault, for conditions a correct
// program cannot reach (see guarded.h for how it marks a held lock broken).
//
// Thread safety: values of these types are ordinary values; distinct objects
// may be used from distinct threads without synchronisation.
#pragma once

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quill {

// What kind of failure a sentence reports, so the page can act on a locked
// vault or a busy guard without comparing the words it shows.
enum class ErrorCode {
  failed,     // anything else
  locked,     // the vault is locked: no database is open
  busy,       // a lock was left broken by a former holder
  not_found,  // the thing asked for is not there (any more)
  invalid,    // the call's arguments or the typed input are refused
  damaged,    // a stored file or record cannot be trusted
  io,         // the system refused a file or device operation
  no_room,    // a drive had no room left for what was written (a full disk or quota, a full database)

  // Kinds a caller in the core decides on. The page was never told them
  // apart: it receives each as "failed", the name it had before.
  out_of_memory,  // memory ran out (the key derivation's, the database engine's)
  conflict,       // the name or row is taken (a broken constraint, a file already there)
  outside,        // the path leads outside the granted folder
  not_a_file,     // a named pipe, socket or device where a file was asked for
  is_folder,      // a folder where a file was asked for
  missing,        // the system found nothing at the path (ENOENT)
  not_allowed,    // the system refused the access (EACCES, EPERM)
  not_a_backup,   // the file is not a backup at all
  newer,          // made by a newer version than this one reads
  wrong_secret,   // the passphrase or recovery key does not open the lock
  throttled,      // too many wrong tries: the vault waits before the next
};

// The code's name as the page receives it ("not_found"); the kinds only the
// core reads go as "failed".
inline const char* error_code_name(ErrorCode code) {
  switch (code) {
    case ErrorCode::locked:
      return "locked";
    case ErrorCode::busy:
      return "busy";
    case ErrorCode::not_found:
      return "not_found";
    case ErrorCode::invalid:
      return "invalid";
    case ErrorCode::damaged:
      return "damaged";
    case ErrorCode::io:
      return "io";
    case ErrorCode::no_room:
      return "no_room";
    case ErrorCode::failed:
    case ErrorCode::out_of_memory:
    case ErrorCode::conflict:
    case ErrorCode::outside:
    case ErrorCode::not_a_file:
    case ErrorCode::is_folder:
    case ErrorCode::missing:
    case ErrorCode::not_allowed:
    case ErrorCode::not_a_backup:
    case ErrorCode::newer:
    case ErrorCode::wrong_secret:
    case ErrorCode::throttled:
      break;
  }
  return "failed";
}

// The error half of a Result: one sentence, shown to the person unchanged,
// and its kind.
struct Failure {
  std::string message;
  ErrorCode code = ErrorCode::failed;
};

inline Failure fail(std::string message, ErrorCode code = ErrorCode::failed) {
  return Failure{std::move(message), code};
}

// `cause` after `context` and ": " ("could not open x: {cause}"), of the
// cause's kind: what a wrapper that words a lower failure answers.
inline Failure wrapped(std::string_view context, const Failure& cause) {
  std::string message(context);
  message += ": ";
  message += cause.message;
  return Failure{std::move(message), cause.code};
}

// The kind of a failed system call's error code: no_room for a full drive or
// a used-up quota, failed for anything else. Callers that word the failure
// for the person read this code, never the system's text.
inline ErrorCode errno_code(int err) {
  return err == ENOSPC || err == EDQUOT ? ErrorCode::no_room : ErrorCode::failed;
}

// A condition that cannot arise in a correct program. Thrown, never returned;
// it unwinds to the dispatcher or the thread's top, breaking held guards.
//
// Each thread counts the faults that exist on it, so that a guard released
// while the stack unwinds can tell a fault (the state it guards may be half
// changed: broken for good) from any other exception, such as a failed
// allocation (which leaves the guard usable). A fault is caught on the thread
// that threw it: nothing here carries exceptions between threads.
class FatalFault : public std::logic_error {
 public:
  explicit FatalFault(const std::string& what) : std::logic_error(what) { ++alive(); }
  explicit FatalFault(const char* what) : std::logic_error(what) { ++alive(); }
  FatalFault(const FatalFault& other) noexcept : std::logic_error(other) { ++alive(); }
  FatalFault& operator=(const FatalFault& other) noexcept = default;
  ~FatalFault() override { --alive(); }

  // True while a FatalFault exists on this thread (one being thrown among them).
  static bool any_on_this_thread() { return alive() > 0; }

 private:
  static int& alive() {
    thread_local int count = 0;
    return count;
  }
};

// A Result<T> holds a T or a Failure.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}            // NOLINT: implicit by design
  Result(Failure failure) : v_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // REQUIRES: ok()
  T& value() & { return check(), std::get<0>(v_); }
  const T& value() const& { return check(), std::get<0>(v_); }
  T&& value() && { return check(), std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // REQUIRES: !ok()
  const std::string& error() const {
    if (ok()) throw FatalFault("error() of a successful result");
    return std::get<1>(v_).message;
  }
  // REQUIRES: !ok()
  ErrorCode code() const {
    if (ok()) throw FatalFault("code() of a successful result");
    return std::get<1>(v_).code;
  }
  // The failure, for passing on: `if (!r) return r.failure();`
  Failure failure() const {
    if (ok()) throw FatalFault("failure() of a successful result");
    return std::get<1>(v_);
  }

 private:
  void check() const {
    if (!ok()) throw FatalFault("value() of a failed result: " + std::get<1>(v_).message);
  }
  std::variant<T, Failure> v_;
};

// Status: a Result without a value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Failure failure) : error_(std::move(failure)) {}  // NOLINT: implicit by design

  static Status Ok() { return Status(); }
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  // REQUIRES: !ok()
  const std::string& error() const {
    if (ok()) throw FatalFault("error() of a successful status");
    return error_->message;
  }
  // REQUIRES: !ok()
  ErrorCode code() const {
    if (ok()) throw FatalFault("code() of a successful status");
    return error_->code;
  }
  Failure failure() const {
    if (ok()) throw FatalFault("failure() of a successful status");
    return *error_;
  }

 private:
  std::optional<Failure> error_;
};

template <>
class [[nodiscard]] Result<void> : public Status {
 public:
  using Status::Status;
  Result(Status s) : Status(std::move(s)) {}  // NOLINT
};

}  // namespace quill
