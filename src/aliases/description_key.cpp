// The one key a description or typed phrase is compared by; see description_key.h. One file, so every rule match
// and shared-as line reduces text the same way.
#include "aliases/description_key.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "banking/unicode_text.h"
#include "base/utf8.h"

namespace quill {

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for (size_t i = 0; i < text.size();) {
    const Decoded c = decode_utf8(text, i);
    if (c.cp >= 0 && u_hasBinaryProperty(c.cp, UCHAR_WHITE_SPACE)) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current.append(text.substr(i, c.len));
    }
    i += c.len;
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string description_key(std::string_view text) {
  std::string joined;
  for (const std::string& word : split_words(text)) {
    if (!joined.empty()) joined.push_back(' ');
    joined += word;
  }
  // The root locale applies the default full mapping, with Final_Sigma.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(joined);
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

Result<TidiedPhrase> normalize_phrase(std::string_view typed) {
  TidiedPhrase tidied;
  for (const std::string& word : split_words(typed)) {
    if (!tidied.phrase.empty()) tidied.phrase.push_back(' ');
    tidied.phrase += word;
  }
  if (tidied.phrase.empty()) return fail("type the text to look for");
  if (count_code_points(tidied.phrase) > kMaxPhraseChars)
    return fail("keep it under " + std::to_string(kMaxPhraseChars) + " characters");
  tidied.key = description_key(tidied.phrase);
  return tidied;
}

}  // namespace quill
