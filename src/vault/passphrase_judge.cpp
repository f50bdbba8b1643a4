// Judging a passphrase and suggesting one; see passphrase_judge.h. Pure apart from the random source, so it is
// tested without a vault.
#include "vault/passphrase_judge.h"

#include <sodium.h>
#include <zxcvbn.h>

#include <cmath>

#include "base/clock.h"
#include "base/utf8.h"

namespace quill {
namespace {

// zxcvbn's score boundaries in guesses; the small delta is zxcvbn's own, so
// that a guess count just at a power of ten falls into the lower score.
constexpr double kScoreDelta = 5;
constexpr double kScoreBounds[] = {1e3, 1e6, 1e8, 1e10};

// The largest multiple of 7,776 below 2^32 (7,776 x 552,336): draws from it up
// are drawn again, so every word is equally likely.
constexpr uint32_t kDrawLimit = 4'294'964'736u;

}  // namespace

int passphrase_score(std::string_view passphrase) {
  // zxcvbn reads a NUL-terminated text; the copy is wiped once it is scored.
  std::string copy(passphrase);
  const char* no_user_words[] = {nullptr};
  const double bits = ZxcvbnMatch(copy.c_str(), no_user_words, nullptr);
  sodium_memzero(copy.data(), copy.size());
  const double guesses = std::pow(2.0, bits);
  int score = 0;
  for (double bound : kScoreBounds)
    if (guesses >= bound + kScoreDelta) ++score;
  return score;
}

std::optional<std::string> judge_passphrase(std::string_view passphrase) {
  if (count_code_points(passphrase) < kMinPassphraseChars)
    return "A passphrase needs at least " + std::to_string(kMinPassphraseChars) + " characters.";
  if (passphrase_score(passphrase) >= 3) return std::nullopt;
  return std::string(kGuessableSentence);
}

std::optional<std::string_view> word_for_draw(uint32_t draw) {
  if (draw >= kDrawLimit) return std::nullopt;
  return kEffWords[draw % kEffWords.size()];
}

Result<std::string> vault_suggest(uint64_t words) {
  const uint64_t count = words < 4 ? 4 : (words > 8 ? 8 : words);
  std::string joined;
  joined.reserve(count * 10);  // longest word is 9 letters: no reallocation leaves a copy behind
  auto wipe = [&] { sodium_memzero(joined.data(), joined.capacity()); };
  for (uint64_t i = 0; i < count; ++i) {
    std::optional<std::string_view> word;
    while (!word) {
      unsigned char bytes[4];
      if (Status s = random_bytes(bytes); !s.ok()) {
        wipe();
        return s.failure();
      }
      const uint32_t draw = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
      sodium_memzero(bytes, sizeof bytes);
      word = word_for_draw(draw);
    }
    if (i > 0) joined.push_back('-');
    joined.append(*word);
  }
  std::string answer = joined;
  wipe();
  return answer;
}

}  // namespace quill
