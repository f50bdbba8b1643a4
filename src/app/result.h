// Result types of the core. Every operation answers either its value or one
// finished sentence meant for the person (a lower-level failure is wrapped as
// "could not …: {underlying text}"). Exceptions never cross the core's public
// API; the one exception type in use is FatalFault, for conditions a correct
// program cannot reach (see guarded.h for how it marks a held lock broken).
//
// Thread safety: values of these types are ordinary values; distinct objects
// may be used from distinct threads without synchronisation.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace quill {

// The error half of a Result: one sentence, shown to the person unchanged.
struct Failure {
  std::string message;
};

inline Failure fail(std::string message) {
  return Failure{std::move(message)};
}

// A condition that cannot arise in a correct program. Thrown, never returned;
// it unwinds to the dispatcher or the thread's top, breaking held guards.
class FatalFault : public std::logic_error {
 public:
  using std::logic_error::logic_error;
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
  // The failure, for passing on: `if (!r) return r.failure();`
  Failure failure() const { return Failure{error()}; }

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
  Status(Failure failure) : error_(std::move(failure.message)) {}  // NOLINT: implicit by design

  static Status Ok() { return Status(); }
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  // REQUIRES: !ok()
  const std::string& error() const {
    if (ok()) throw FatalFault("error() of a successful status");
    return *error_;
  }
  Failure failure() const { return Failure{error()}; }

 private:
  std::optional<std::string> error_;
};

template <>
class [[nodiscard]] Result<void> : public Status {
 public:
  using Status::Status;
  Result(Status s) : Status(std::move(s)) {}  // NOLINT
};

}  // namespace quill
