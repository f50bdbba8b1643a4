// description_key: a statement description or typed phrase reduced to its
// words (split at Unicode White_Space), joined by single spaces and lower-cased
// with the Unicode default full mapping (no locale tailoring, no
// normalisation). Every rule match and shared-as line compares these keys.
//
// Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill {

std::string description_key(std::string_view text);

// The words of `text`, split at Unicode White_Space, without empty pieces.
std::vector<std::string> split_words(std::string_view text);

}  // namespace quill
