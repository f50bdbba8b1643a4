// The large answers the window leaves for the page to fetch through the
// custom scheme, each under a one-time path. An answer is kept only for the
// page that asked for it: a page is counted afresh at every load, an answer
// that arrives after its page has gone is never kept (no page could fetch it,
// and tens of megabytes would stay held until the next load), and a load drops
// whatever the page before left unfetched.
//
// Thread safety: none; the window uses it on the GTK thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/result.h"

namespace quill {

// One answer as the page reads it, {ok, value | bytes} or {ok: false, error,
// code}, in three pieces: a large value's text is the body as the core wrote
// it, never copied to be wrapped.
struct ReplyEnvelope {
  std::string head;
  std::string body;
  std::string tail;

  size_t size() const { return head.size() + body.size() + tail.size(); }
  std::string joined() && {
    head.reserve(size());
    head += body;
    head += tail;
    return std::move(head);
  }
};

// The envelope of a failure: {ok: false, error: sentence, code}.
std::string error_envelope(const std::string& sentence, ErrorCode code);

class ReplyStore {
 public:
  // The page shown now, to be noted with each call as it arrives.
  uint64_t page() const { return page_; }

  // A new page has replaced the one shown: what was left for it is dropped.
  void new_page();

  // Leaves `envelope` under `path` for the page `asked_by`. Returns true iff
  // it was kept: false, with nothing held, when that page has gone.
  [[nodiscard]] bool leave(std::string path, ReplyEnvelope envelope, uint64_t asked_by);

  // The envelope under `path`, forgotten as it is taken; nothing when none
  // waits there (never left, already fetched, or dropped with its page).
  std::optional<ReplyEnvelope> take(const std::string& path);

  // How many answers wait, and their bytes in all.
  size_t count() const { return waiting_.size(); }
  size_t bytes() const;

 private:
  uint64_t page_ = 0;
  std::unordered_map<std::string, ReplyEnvelope> waiting_;
};

}  // namespace quill
