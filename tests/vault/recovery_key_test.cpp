/*
 * Checks the text form of a 32-byte key in both directions: formatting must give one fixed layout,
 * and parsing must accept looser spellings of it and return the same bytes. Made-up keys from a
 * seed are formatted, altered and parsed again, so most checks need no stored text. Parsing
 * refuses foreign characters but not odd lengths, which show only in the size of the result.
 */
#include "vault/recovery_key.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

SecretArray<32> key_of(unsigned char seed) {
  SecretArray<32> k;
  // 17 is odd, so the 32 bytes of a key all differ and a swapped or shifted byte shows up.
  for (size_t i = 0; i < 32; ++i) k[i] = static_cast<unsigned char>(seed * 31 + i * 17);
  return k;
}

void expect_decodes_to(const std::string& text, const SecretArray<32>& key, const char* why) {
  auto r = parse_recovery_key(text);
  ASSERT_TRUE(r.ok()) << why << ": " << r.error();
  // Checked before the loop, since a short text also parses and indexing it would run past the
  // end.
  ASSERT_EQ(r->size(), 32u) << why;
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ((*r)[i], key[i]) << why << " byte " << i;
}

TEST(RecoveryKey, KnownTexts) {
  SecretArray<32> zeros;
  EXPECT_EQ(format_recovery_key(zeros).str(), "00000-00000-00000-00000-00000-00000-00000-00000-00000-00000-00");
  SecretArray<32> ones;
  for (size_t i = 0; i < 32; ++i) ones[i] = 0xFF;
  // 256 bits fill 51 symbols of five bits with one bit left over; that bit is padded with four
  // zeros, 10000, hence G and not Z.
  EXPECT_EQ(format_recovery_key(ones).str(), "ZZZZZ-ZZZZZ-ZZZZZ-ZZZZZ-ZZZZZ-ZZZZZ-ZZZZZ-ZZZZZ-ZZZZZ-ZZZZZ-ZG");
}

TEST(RecoveryKey, LayoutOfEveryText) {
  for (unsigned char seed = 0; seed < 50; ++seed) {
    const std::string text = format_recovery_key(key_of(seed)).str();
    // 52 symbols and 10 hyphens; the last group has only two symbols.
    ASSERT_EQ(text.size(), 62u);
    for (size_t i = 0; i < text.size(); ++i) {
      if ((i + 1) % 6 == 0) {
        EXPECT_EQ(text[i], '-') << text;
      } else {
        EXPECT_NE(std::string_view("0123456789ABCDEFGHJKMNPQRSTVWXYZ").find(text[i]), std::string_view::npos);
      }
    }
    EXPECT_TRUE(text.back() == '0' || text.back() == 'G') << text;
    expect_decodes_to(text, key_of(seed), "round trip");
  }
}

TEST(RecoveryKey, TolerantReading) {
  const auto key = key_of(7);
  const std::string text = format_recovery_key(key).str();
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string spaced = text, lined = text, bare;
  for (char& c : spaced)
    if (c == '-') c = ' ';
  for (size_t i = 0; i < lined.size(); ++i)
    if (lined[i] == '-') lined[i] = (i % 4 == 1) ? '\n' : '\t';
  // The hyphens sit at 5, 11, 17 and so on, so the line above alternates newline and tab.
  for (char c : text)
    if (c != '-') bare += c;
  const struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"lower case", lower},
      {"spaces for hyphens", spaced},
      {"line breaks and tabs", lined},
      {"no separators", bare},
      {"spaces around", "  " + text + " \r\n"},
      {"no-break and ideographic spaces", "\u00A0" + bare.substr(0, 10) + "\u3000" + bare.substr(10) + "\u2029"},
      {"doubled hyphens", "--" + spaced + "--"},
  };
  for (const auto& c : cases) expect_decodes_to(c.text, key, c.why);
}

TEST(RecoveryKey, CharactersOutsideTheAlphabetAreRefused) {
  const std::string good = format_recovery_key(key_of(3)).str();
  // O, I, L and U are refused, not read as similar digits, and an en dash does not pass for a
  // hyphen.
  const char* intruders[] = {"O", "o", "I", "i", "L", "l", "U", "u", "\u2013", "_", ".", "/", "\u00C9", "\xFF"};
  for (const char* bad : intruders) {
    for (size_t at : {size_t{0}, size_t{30}, good.size()}) {
      std::string text = good;
      text.insert(at, bad);
      auto r = parse_recovery_key(text);
      ASSERT_FALSE(r.ok()) << bad << " at " << at;
      EXPECT_EQ(r.error(), "that recovery key has a character that is not part of one");
    }
  }
}

TEST(RecoveryKey, LengthsAndTheLastSymbol) {
  EXPECT_EQ(parse_recovery_key("")->size(), 0u);
  EXPECT_EQ(parse_recovery_key(" - -  ")->size(), 0u);
  std::string bare;
  const std::string text = format_recovery_key(key_of(9)).str();
  for (char c : text)
    if (c != '-') bare += c;
  // Only whole bytes come out: 51 symbols carry 255 bits, so 31 bytes; 53 carry 265, so 33; 56
  // carry 280, so 35.
  EXPECT_EQ(parse_recovery_key(bare.substr(0, 51))->size(), 31u);
  EXPECT_EQ(parse_recovery_key(bare + "7")->size(), 33u);
  EXPECT_EQ(parse_recovery_key(bare + "7777")->size(), 35u);

  // The low four bits of the 52nd symbol are dropped.
  const auto plain = parse_recovery_key(bare);
  for (char low : std::string("123456789ABCDEF")) {
    std::string t = bare;
    // Keeps the symbol's top bit, which belongs to the key: 0 becomes 1 to F, G becomes H to Z.
    t.back() = t.back() == '0' ? low : "HJKMNPQRSTVWXYZ"[std::string("123456789ABCDEF").find(low)];
    auto r = parse_recovery_key(t);
    ASSERT_TRUE(r.ok());
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ((*r)[i], (*plain)[i]);
  }
}

}  // namespace
}  // namespace quill
