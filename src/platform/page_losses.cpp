// What the window does when its page's process ends; see page_losses.h. A decision that needs no window, so it is
// tested without one.
#include "platform/page_losses.h"

namespace quill {

std::string_view page_end_phrase(PageEnd end) {
  switch (end) {
    case PageEnd::crashed:
      return "it crashed";
    case PageEnd::out_of_memory:
      return "it ran over its memory limit";
    case PageEnd::ended_by_program:
      return "Quillomere ended it";
  }
  return "it ended";
}

std::string_view page_end_key(PageEnd end) {
  switch (end) {
    case PageEnd::crashed:
      return "crashed";
    case PageEnd::out_of_memory:
      return "memory";
    case PageEnd::ended_by_program:
      return {};
  }
  return {};
}

PageRecovery PageLosses::record(PageEnd end, int64_t now_ms) {
  if (given_up_ || end == PageEnd::ended_by_program) return PageRecovery::nothing;
  while (!recent_.empty() && now_ms - recent_.front() >= kLossWindowMs) recent_.pop_front();
  recent_.push_back(now_ms);
  if (static_cast<int>(recent_.size()) < kMaxLosses) return PageRecovery::reload;
  given_up_ = true;
  return PageRecovery::give_up;
}

}  // namespace quill
