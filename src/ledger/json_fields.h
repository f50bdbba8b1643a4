// Small pieces shared by the ledger's reply records: a text that may be
// absent, written as JSON text or null.
//
// Thread safety: pure.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quill {

inline nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

}  // namespace quill
