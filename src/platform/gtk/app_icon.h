// The application's icon as the window hands it to the window manager: the
// one drawn mark (src/web/icons/quillomere.svg) rendered as PNG at the sizes
// the bundle lists (32, 128 and 256 pixels), embedded when the program is
// built. Constant data: safe from any thread.
#pragma once

#include <cstddef>
#include <vector>

namespace quill {

struct IconPng {
  int size;  // width and height in pixels
  const unsigned char* data;
  std::size_t length;
};

// Returns the rendered sizes, smallest first.
const std::vector<IconPng>& app_icon_pngs();

}  // namespace quill
