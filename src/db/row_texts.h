// The texts of many rows side by side in one buffer, for lists of a hundred
// thousand rows and more: a row holds where its texts lie rather than strings
// of its own, so the list costs its bytes and little more.
//
// Thread safety: a plain value; const reads from many threads are safe.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/column_view.h"

namespace quill {

// Where a text lies in its RowTexts; a NULL column has none.
struct TextAt {
  static constexpr uint32_t kNull = std::numeric_limits<uint32_t>::max();
  uint32_t offset = 0;
  uint32_t size = kNull;

  bool present() const { return size != kNull; }
};

class RowTexts {
 public:
  void reserve(size_t bytes) { bytes_.reserve(bytes); }

  // Keeps the text; fails once the texts would reach past what a TextAt can
  // place.
  Result<TextAt> keep(std::string_view text) {
    if (bytes_.size() + text.size() >= TextAt::kNull)
      return fail("The transactions hold more text than can be read at once.");
    const TextAt at{static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(text.size())};
    bytes_.append(text);
    return at;
  }
  // The column's text, or no text for NULL.
  Result<TextAt> keep(Statement& stmt, int col) {
    if (stmt.column_is_null(col)) return TextAt{};
    return keep(column_view(stmt, col));
  }

  std::optional<std::string_view> view(TextAt at) const {
    if (!at.present()) return std::nullopt;
    return std::string_view(bytes_).substr(at.offset, at.size);
  }

 private:
  std::string bytes_;
};

}  // namespace quill
