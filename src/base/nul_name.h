// The system ends a file name at its first NUL, so a name or path holding one
// would reach another file ("plan.md\0.txt" is "plan.md"). Every name or path
// from outside is refused with this sentence before anything is touched.
// Pure; thread-safe.
#pragma once

#include <string_view>

namespace quill {

inline constexpr const char* kNulInNameSentence =
    "That name holds a NUL character, which no file or folder name may hold.";

inline bool holds_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

}  // namespace quill
