// Small text helpers of the shared-as names: trimming Unicode white space from
// both ends, and counting Unicode scalar values rather than bytes.
//
// Pure; thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace quill {

// `text` without the characters of the Unicode White_Space property at either
// end; a view into `text`.
std::string_view trim_white_space(std::string_view text);

// The number of Unicode scalar values of valid UTF-8 `text`.
size_t scalar_count(std::string_view text);

}  // namespace quill
