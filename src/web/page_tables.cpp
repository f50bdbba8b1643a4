// The tables each command last answered the page with; see page_tables.h.
#include "web/page_tables.h"

#include <utility>

namespace quill {

std::optional<std::string> PageTables::answer(uint64_t page, const std::string& command, uint64_t held,
                                              std::string&& json) {
  HeldTable base;
  uint64_t id = 0;
  {
    MutexLock lock(mutex_);
    // Page counts only grow: an answer for an earlier page is for one that
    // has gone, and a later page holds nothing of the one before.
    if (page > page_) {
      page_ = page;
      kept_.clear();
    }
    if (page == page_) {
      id = next_id_++;
      if (held != 0) {
        for (const HeldTable& kept : kept_[command]) {
          if (kept.id == held) base = kept;
        }
      }
    }
  }
  // Written outside the lock: another command's answer need not wait for it.
  auto table = reply_table(std::move(json), base, id);
  if (!table) return std::nullopt;
  if (id != 0) {
    MutexLock lock(mutex_);
    if (page == page_) {
      std::deque<HeldTable>& kept = kept_[command];
      kept.push_back({id, std::move(table->rows)});
      while (kept.size() > kKept) kept.pop_front();
    }
  }
  return std::move(table->text);
}

}  // namespace quill
