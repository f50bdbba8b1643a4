// Large answers waiting for the page: see reply_store.h.
#include "platform/gtk/reply_store.h"

#include <nlohmann/json.hpp>

namespace quill {

// Builds failure envelopes and holds large answers by path until they are fetched once or their
// page goes.
std::string error_envelope(const std::string& sentence, ErrorCode code) {
  // The replace handler puts U+FFFD for invalid UTF-8 in the sentence, where the default would
  // throw.
  return nlohmann::json{{"ok", false}, {"error", sentence}, {"code", error_code_name(code)}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ReplyStore::new_page() {
  // Moving the number on makes leave refuse answers still under way for the old page.
  ++page_;
  waiting_.clear();
}

bool ReplyStore::leave(std::string path, ReplyEnvelope envelope, uint64_t asked_by) {
  if (asked_by != page_) return false;
  waiting_[std::move(path)] = std::move(envelope);
  return true;
}

std::optional<ReplyEnvelope> ReplyStore::take(const std::string& path) {
  auto found = waiting_.find(path);
  if (found == waiting_.end()) return std::nullopt;
  ReplyEnvelope envelope = std::move(found->second);
  waiting_.erase(found);
  return envelope;
}

size_t ReplyStore::bytes() const {
  size_t total = 0;
  for (const auto& [path, envelope] : waiting_) total += envelope.size();
  return total;
}

}  // namespace quill
