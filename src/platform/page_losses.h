// What the window does when the process that shows its page ends.
//
// The page runs in a process of its own (WebKit's web process). When that
// process ends without the program asking it to, the window writes the reason
// to standard error and loads the page again; the reloaded page asks the core
// for the lock state, so it shows what the core really holds. A page that keeps
// ending is not reloaded in a loop: the third end within kLossWindowMs makes
// the window give up and show a plain message with the reason and a way to
// quit instead.
//
//   showing --(crashed | out of memory, fewer than kMaxLosses in the window)--> reload --> showing
//   showing --(crashed | out of memory, the kMaxLosses-th in the window)-------> given up (final)
//   showing --(ended by the program: the window is closing)--------------------> nothing
//
// Thread safety: none; the window uses it on the GTK thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

namespace quill {

// Why the page's process ended, as WebKit reports it.
enum class PageEnd {
  crashed,           // a fault in the process (a signal, a failed assertion)
  out_of_memory,     // over the memory limit WebKit set for it
  ended_by_program,  // the program itself ended it (the window is closing)
};

// The reason as one phrase for standard error and the plain message: "it crashed".
std::string_view page_end_phrase(PageEnd end);
// The reason as the page's reload notice names it: "crashed" or "memory";
// empty for an end the program asked for.
std::string_view page_end_key(PageEnd end);

enum class PageRecovery { reload, give_up, nothing };

// The page's ends of this run, and what each calls for.
class PageLosses {
 public:
  // Three ends within a minute: a person would not see the page between them,
  // and a fault that comes back that fast will come back again.
  static constexpr int kMaxLosses = 3;
  static constexpr int64_t kLossWindowMs = 60'000;

  // Records an end at `now_ms` (a monotonic clock) and answers what the window
  // does about it. Once given up, every later end answers nothing.
  [[nodiscard]] PageRecovery record(PageEnd end, int64_t now_ms);

  bool given_up() const { return given_up_; }

 private:
  std::deque<int64_t> recent_;  // the ends within the window, oldest first
  bool given_up_ = false;
};

}  // namespace quill
