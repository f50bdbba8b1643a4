// App: the application handle every command and background thread receives.
// It owns the Platform and a registry of managed states, one object per type,
// created once (by the setup hook, or by a test) and never replaced, so a
// reference obtained from state<S>() stays valid for the App's life.
//
// It also carries the one request to stop: the window mode makes it once its
// window has closed, and long work (a backup, a check) looks at stop_token()
// at its safe points and stops there as it would on a failure, so the process
// does not wait for work nobody will see the end of.
//
// Thread safety: state<S>() and platform() may be called from any thread once
// the states exist; manage<S>() is called during set-up. request_stop() and
// stop_token() may be called from any thread.
#pragma once

#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "app/platform.h"
#include "base/result.h"
#include "base/thread_annotations.h"

namespace quill {

class App {
 public:
  App(std::unique_ptr<Platform> platform, std::vector<std::string> args)
      : platform_(std::move(platform)), args_(std::move(args)) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Platform& platform() { return *platform_; }
  // The process's argument list, the program's own path first.
  const std::vector<std::string>& args() const { return args_; }

  // Asks every holder of stop_token() to stop at its next safe point. Cannot be taken back.
  void request_stop() { stop_.request_stop(); }
  std::stop_token stop_token() const { return stop_.get_token(); }

  // Creates the managed state S. A second manage<S>() is a fatal fault.
  template <class S, class... A>
  S& manage(A&&... args) {
    auto made = std::make_shared<S>(std::forward<A>(args)...);
    MutexLock hold(mutex_);
    auto [it, inserted] = states_.emplace(std::type_index(typeid(S)), made);
    if (!inserted) throw FatalFault(std::string("state managed twice: ") + typeid(S).name());
    return *made;
  }

  // The managed state S; a state that was never created is a fatal fault.
  template <class S>
  S& state() {
    S* found = try_state<S>();
    if (found == nullptr) throw FatalFault(std::string("state not managed: ") + typeid(S).name());
    return *found;
  }

  template <class S>
  S* try_state() {
    MutexLock hold(mutex_);
    auto it = states_.find(std::type_index(typeid(S)));
    return it == states_.end() ? nullptr : static_cast<S*>(it->second.get());
  }

 private:
  std::unique_ptr<Platform> platform_;
  const std::vector<std::string> args_;
  std::stop_source stop_;
  Mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_ GUARDED_BY(mutex_);
};

}  // namespace quill
