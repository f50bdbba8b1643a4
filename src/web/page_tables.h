// The tables a page was last answered with, command by command, so that the
// next long list answered to it names the rows it holds already instead of
// writing them again: the ledger's rows come back the same call after call,
// and the page reads only the ones that changed (ui/src/platform/bridge.ts).
// The page says which answer it holds with each call; a page counted afresh
// at every load holds nothing, and an answer for a page that has gone is
// written whole and kept for nobody.
//
// Thread safety: every method may be called from any thread; the tables
// guard their own state.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/thread_annotations.h"
#include "web/reply_table.h"

namespace quill {

class PageTables {
 public:
  // How many answers of one command are kept: the page may hold the one
  // before the last while the last is on its way.
  static constexpr size_t kKept = 2;

  // The table form of `json` (reply_table) answering `command` to the page
  // `page`, which holds the answer `held` of that command (0: none); nothing
  // when `json` does not take the table form. `json` is moved from only when
  // its table is kept; otherwise it is left for the caller to send as it is.
  std::optional<std::string> answer(uint64_t page, const std::string& command, uint64_t held, std::string&& json);

 private:
  Mutex mutex_;
  uint64_t page_ GUARDED_BY(mutex_) = 0;
  uint64_t next_id_ GUARDED_BY(mutex_) = 1;
  std::unordered_map<std::string, std::deque<HeldTable>> kept_ GUARDED_BY(mutex_);
};

}  // namespace quill
