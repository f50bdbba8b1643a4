/*
 * Checks the judging of a typed passphrase and the making of a suggested one. judge_passphrase
 * answers nothing when the passphrase will do, otherwise the sentence to show: length is looked at
 * first, counted in characters and not bytes, then how easily it is guessed. vault_suggest joins
 * words of kEffWords with hyphens, picking each through word_for_draw; the tests replace the
 * random source to force chosen draws or a failure.
 */
#include "vault/passphrase_judge.h"

#include <gtest/gtest.h>

#include <set>

#include "base/clock.h"

namespace quill {
namespace {

TEST(PassphraseJudge, Table) {
  // Must outlive the table, which keeps pointers into it.
  const std::string length = "A passphrase needs at least 12 characters.";
  const struct {
    const char* passphrase;
    const char* expected;  // nullptr: acceptable
  } cases[] = {
      {"", length.c_str()},
      {"abcdefghijk", length.c_str()},                                                         // 11 characters
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", length.c_str()},  // 11 letters, 22 bytes
      {"password1234", kGuessableSentence},
      {"qwertyuiopasdf", kGuessableSentence},
      {"aaaaaaaaaaaaaaaa", kGuessableSentence},
      {"123456789012", kGuessableSentence},
      {"iloveyou2024", kGuessableSentence},
      {"correct horse battery staple", nullptr},
      {"tangerine-orbit-lantern-quarry", nullptr},
      {"Vx7#kq2!Lm9@Rt4$", nullptr},
  };
  for (const auto& c : cases) {
    auto r = judge_passphrase(c.passphrase);
    if (c.expected == nullptr) {
      EXPECT_FALSE(r.has_value()) << c.passphrase << " scored " << passphrase_score(c.passphrase);
    } else {
      ASSERT_TRUE(r.has_value()) << c.passphrase;
      EXPECT_EQ(*r, c.expected) << c.passphrase;
    }
  }
}

TEST(PassphraseJudge, TwelveMultiByteLettersAreTwelveCharacters) {
  // Twelve letters, 24 bytes: the count passes and the estimator decides.
  const std::string twelve = "\u00e9\u00e0\u00fc\u00f6\u00e7\u00f1\u00e5\u00f8\u00e6\u00df\u0142\u017e";
  auto r = judge_passphrase(twelve);
  // Either verdict of the estimator passes; only the length sentence would fail, since it would
  // mean bytes had been counted.
  if (r) {
    EXPECT_EQ(*r, kGuessableSentence);
  }
}

TEST(PassphraseJudge, ScoreBoundsFollowTheGuessEstimate) {
  EXPECT_EQ(passphrase_score("password"), 0);
  EXPECT_GE(passphrase_score("correct horse battery staple"), 3);
}

TEST(PassphraseSuggest, WordCountIsHeldBetweenFourAndEight) {
  const struct {
    uint64_t asked;
    size_t words;
  } cases[] = {{0, 4}, {1, 4}, {4, 4}, {6, 6}, {8, 8}, {20, 8}};
  const std::set<std::string_view> list(kEffWords.begin(), kEffWords.end());
  for (const auto& c : cases) {
    auto s = vault_suggest(c.asked);
    ASSERT_TRUE(s.ok());
    // Split greedily: a hyphenated entry (t-shirt) counts as one word.
    size_t words = 0;
    std::string rest = *s;
    while (!rest.empty()) {
      size_t cut = rest.find('-');
      std::string word = rest.substr(0, cut);
      // For "t-shirt-lamp" the first cut gives "t", which is not in the list, so the cut moves to
      // the next hyphen and "t-shirt" is taken. When no further hyphen follows, the whole rest is
      // tried as the last word.
      if (!list.count(word) && cut != std::string::npos) {
        size_t next = rest.find('-', cut + 1);
        if (list.count(rest.substr(0, next))) cut = next;
      }
      ASSERT_TRUE(list.count(rest.substr(0, cut))) << *s;
      ++words;
      rest = cut == std::string::npos ? "" : rest.substr(cut + 1);
    }
    EXPECT_EQ(words, c.words) << *s;
    for (char ch : *s) EXPECT_TRUE(ch == '-' || (ch >= 'a' && ch <= 'z')) << *s;
  }
}

// 4,294,964,736 is 7776 * 552,336, the largest multiple of the list's length within 32 bits.
// Taking the remainder of the 2,560 draws from there up would favour the first words of the list,
// so they are refused and drawn again.
TEST(PassphraseSuggest, DrawsAtTheLimitAreDrawnAgain) {
  ASSERT_EQ(kEffWords.size(), 7776u);
  EXPECT_EQ(word_for_draw(0), kEffWords[0]);
  EXPECT_EQ(word_for_draw(4'294'964'735u), kEffWords[7775]);
  EXPECT_FALSE(word_for_draw(4'294'964'736u).has_value());
  EXPECT_FALSE(word_for_draw(0xFFFFFFFFu).has_value());

  // Four draws: one too large, then indexes 1, 2, 3, 4 (little-endian bytes).
  std::vector<uint32_t> draws = {0xFFFFFFFFu, 1, 2, 3, 4};
  size_t next = 0;
  TEST_ScopedRandom random([&](std::span<unsigned char> out) {
    const uint32_t d = draws[next++];
    // Writes the lowest byte first, so a four-byte draw of 2 becomes 02 00 00 00. Each call uses
    // up one entry of `draws`, the refused one included.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(d >> (8 * i));
    return true;
  });
  auto s = vault_suggest(4);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s, std::string(kEffWords[1]) + "-" + std::string(kEffWords[2]) + "-" + std::string(kEffWords[3]) + "-" +
                    std::string(kEffWords[4]));
}

// No words may be made from bytes that were never filled. Only the start of the error is compared,
// as the system's reason follows it.
TEST(PassphraseSuggest, FailingRandomSource) {
  TEST_ScopedRandom random([](std::span<unsigned char>) { return false; });
  auto s = vault_suggest(5);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().rfind("could not get randomness from the system: ", 0), 0u) << s.error();
}

}  // namespace
}  // namespace quill
