// A hash for maps keyed by text that are searched with a std::string_view, so
// that a lookup with text read from elsewhere (a statement's column) makes no
// std::string of it. Use with std::equal_to<>.
//
// Thread safety: stateless.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace quill {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace quill
