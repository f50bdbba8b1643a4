// Library file-name rules: see names.h.
#include "library/names.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <vector>

#include "base/clock.h"
#include "library/file_ops.h"

namespace quill {

// Splits file names, finds numbered variants and turns titles into slugs. The split is decided
// here and the stem follows it, so the parts always join back to the name: "a.tar.gz" gives
// "a.tar" and "gz", "notes." gives "notes" and an empty extension. Only the search for a free name
// looks at the disk, and it reserves nothing, so the name can be taken before the caller creates
// it.
std::optional<std::string> file_extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

std::string file_stem(std::string_view name) {
  // Without this check ".profile" would be cut at its first character and leave an empty stem.
  if (!file_extension(name)) return std::string(name);
  return std::string(name.substr(0, name.rfind('.')));
}

std::string free_file_name(const std::filesystem::path& folder, std::string_view name) {
  const std::string stem = file_stem(name);
  const std::optional<std::string> ext = file_extension(name);
  // `name` itself is not tried: for "a.md" with "a (2).md" taken the answer is "a (3).md".
  for (int n = 2; n <= 999; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")";
    if (ext) candidate += "." + *ext;
    if (!entry_exists(folder / candidate)) return candidate;
  }
  std::string last = stem + " " + uuid_v4();
  if (ext) last += "." + *ext;
  return last;
}

std::string trim_white_space(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  int32_t start = 0;
  int32_t end = u.length();
  while (start < end) {
    UChar32 c = u.char32At(start);
    if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    start += U16_LENGTH(c);
  }
  while (end > start) {
    // Answers the whole character even when end - 1 is the second half of a surrogate pair.
    UChar32 c = u.char32At(end - 1);
    if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    end -= U16_LENGTH(c);
  }
  std::string out;
  u.tempSubStringBetween(start, end).toUTF8String(out);
  return out;
}

std::string slug_of_title(std::string_view title) {
  const std::string trimmed = trim_white_space(title);
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(trimmed.data(), static_cast<int32_t>(trimmed.size())));
  // The root locale keeps slugs the same everywhere; Turkish rules would turn "I" into a dotless
  // letter, which becomes a dash below.
  u.toLower(icu::Locale::getRoot());
  // One "-" for every character that is not an ASCII letter or digit.
  std::string dashed;
  for (int32_t i = 0; i < u.length();) {
    UChar32 c = u.char32At(i);
    i += U16_LENGTH(c);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      dashed += static_cast<char>(c);
    } else if (c >= 'A' && c <= 'Z') {
      dashed += static_cast<char>(c - 'A' + 'a');
    } else {
      dashed += '-';
    }
  }
  std::string slug;
  size_t at = 0;
  // Empty pieces between dashes are dropped: "C++ & Go!" is "c-----go-" by now and ends as "c-go".
  while (at <= dashed.size()) {
    size_t next = dashed.find('-', at);
    if (next == std::string::npos) next = dashed.size();
    if (next > at) {
      if (!slug.empty()) slug += '-';
      slug += dashed.substr(at, next - at);
    }
    at = next + 1;
  }
  return slug.empty() ? "untitled" : slug;
}

}  // namespace quill
