// UTF-8 checks shared by every area that takes text from outside (file names,
// configuration files, bridge lines): strict validity (no overlong forms, no
// surrogates, nothing past U+10FFFF) and a lossy form for display.
// Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// True when `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);
// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace quill
