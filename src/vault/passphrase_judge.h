// Choosing a passphrase: the judge that says whether one is acceptable (at least
// 12 characters and a strength score of 3 or 4 from zxcvbn) and the suggestion
// of whole words drawn from the EFF large wordlist.
//
// Thread safety: pure functions apart from the system random source.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quill {

// The EFF large wordlist in its published order (generated at build time).
extern const std::array<std::string_view, 7776> kEffWords;

inline constexpr size_t kMinPassphraseChars = 12;
inline constexpr const char* kGuessableSentence =
    "That one is guessable \u2014 it is built from things password crackers try first, like common words, "
    "dates or keyboard runs. Try a few unrelated words, or let Quillomere suggest one.";

// zxcvbn's 0-4 score: its guess estimate against 10^3, 10^6, 10^8 and 10^10.
int passphrase_score(std::string_view passphrase);

// Nothing when acceptable, otherwise the sentence saying why.
std::optional<std::string> judge_passphrase(std::string_view passphrase);

// The word for one 32-bit draw, or nothing when the draw is at or above the
// largest multiple of 7,776 that fits and must be drawn again.
std::optional<std::string_view> word_for_draw(uint32_t draw);

// `words` (held within 4 and 8) random words joined by "-".
// Failure: "could not get randomness from the system: {}".
Result<std::string> vault_suggest(uint64_t words);

}  // namespace quill
