// One positioned run of text of a PDF page, as the PDF layer hands it to the
// statement reader. The reader reads only these five fields; positions are in
// PDF user-space units with y measured upwards from the bottom of the page.
//
// Thread safety: a plain value type.
#pragma once

#include <cstdint>
#include <string>

namespace quill {

struct TextItem {
  std::string text;   // may carry surrounding white space, may be blank
  float x = 0;        // left edge
  float y = 0;        // vertical position; larger is higher on the page
  float width = 0;    // x + width is the right edge
  uint32_t page = 1;  // counted from 1
};

}  // namespace quill
