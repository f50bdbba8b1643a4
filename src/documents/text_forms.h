// Small text forms the documents area shares: trimming Unicode white space,
// the Unicode default full lower-case mapping, and splitting extracted text
// into the numbered lines that the checks record points at.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill {

// `text` without the Unicode White_Space characters at both ends. Invalid
// UTF-8 is left as it is (it is not white space).
std::string_view trim_white_space(std::string_view text);

// The Unicode default full lower-case mapping of `text` (no locale tailoring).
// Invalid UTF-8 sequences become U+FFFD.
std::string lower_full(std::string_view text);

// Lines of `text`, split at each "\n" with a "\r" that ends a line dropped;
// the first line has index 0. A final "\n" is followed by one empty line.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace quill
