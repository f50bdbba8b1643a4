// A program's name comes from outside: it is kept as plain text only, capped in
// length, with line breaks and tabs turned into spaces, other control and
// bidirectional-override characters removed and blanks trimmed from its ends,
// before it is stored, compared or shown anywhere; a name with nothing left is
// no name. The AI a grant belongs to is named from it.
//
// Thread safety: pure.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quill {

inline constexpr size_t kProgramNameLimit = 100;  // code points

// The program's name as it may be kept and shown: invalid UTF-8 replaced, each
// run of line breaks and tabs one space, other controls (C0, C1) and
// bidirectional controls removed, at most kProgramNameLimit code points, then
// Unicode white space trimmed from both ends. Nothing, and a name with nothing
// left, is nothing; cleaning a clean name changes nothing.
std::optional<std::string> plain_program_name(const std::optional<std::string>& raw);

// "Claude", "ChatGPT", the cleaned name itself, or "Unnamed AI".
std::string client_name_for_program(const std::optional<std::string>& program);

}  // namespace quill
