// File names at the edge of what a file system holds, for the tests of
// everything that names a person's file: the trash, restores, exports.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quill::testing {

// A name of `bytes` bytes ending in ".pdf": ASCII letters, or CJK characters
// (three bytes each) padded with ASCII to the exact length.
inline std::string long_name(size_t bytes, bool cjk) {
  std::string stem;
  const size_t room = bytes - 4;
  if (cjk) {
    while (stem.size() + 3 <= room) stem += "\xE8\xB4\xA6";  // 账
  }
  while (stem.size() < room) stem += 'a';
  return stem + ".pdf";
}

// 240 is the longest name beside a 13-digit stamp and "__" in 255 bytes:
// names of 240, 241, 250 and 255 bytes, in ASCII and in CJK.
inline std::vector<std::string> long_names() {
  std::vector<std::string> out;
  for (bool cjk : {false, true})
    for (size_t bytes : {size_t{240}, size_t{241}, size_t{250}, size_t{255}}) out.push_back(long_name(bytes, cjk));
  return out;
}

}  // namespace quill::testing
