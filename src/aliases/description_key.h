// description_key: a statement description or typed phrase reduced to its
// words (split at Unicode White_Space), joined by single spaces and lower-cased
// with the Unicode default full mapping (no locale tailoring, no
// normalisation). Every rule match and shared-as line compares these keys, and
// the phrases of category rules and contact rules are tidied alike.
//
// Pure; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quill {

std::string description_key(std::string_view text);

// The words of `text`, split at Unicode White_Space, without empty pieces.
std::vector<std::string> split_words(std::string_view text);

// The most characters a phrase may have: long enough for any merchant text a
// bank prints, short enough to read in a list.
inline constexpr size_t kMaxPhraseChars = 60;

// A typed phrase tidied: words single-spaced with their case kept, and its key.
struct TidiedPhrase {
  std::string phrase;
  std::string key;
};

// Refusals: "type the text to look for"; "keep it under 60 characters".
[[nodiscard]] Result<TidiedPhrase> normalize_phrase(std::string_view typed);

}  // namespace quill
