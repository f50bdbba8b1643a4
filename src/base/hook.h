// Hook<R(Args...)>: a function an upper area hands a lower one to call, so the
// lower area calls upward without including the upper one. A hook is a plain
// value: src/root builds every hook once at start-up and the App holds it as
// one of its managed states (or a caller passes it down), so what a lower area
// calls upward is in its signatures and its state, never in a hidden global.
//
// A hook that was never given a function is a fault of the composition, not
// "nothing to do": calling it throws FatalFault naming the hook, so a caller
// that forgot to install it fails where a test sees it instead of silently
// skipping the tidy, the carry or the rules it stands for.
//
// Thread safety: constant after construction; call from any thread.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "base/result.h"

namespace quill {

template <typename Fn>
class Hook;

template <typename R, typename... Args>
class Hook<R(Args...)> {
 public:
  // `name` says in the fault's words which hook was called empty.
  explicit Hook(std::string name) : name_(std::move(name)) {}
  Hook(std::string name, std::function<R(Args...)> fn) : name_(std::move(name)), fn_(std::move(fn)) {}

  bool installed() const { return static_cast<bool>(fn_); }

  // REQUIRES: installed(); otherwise a FatalFault naming the hook.
  R operator()(Args... args) const {
    if (!fn_) throw FatalFault(name_ + " was called before it was installed");
    return fn_(std::forward<Args>(args)...);
  }

 private:
  std::string name_;
  std::function<R(Args...)> fn_;
};

}  // namespace quill
