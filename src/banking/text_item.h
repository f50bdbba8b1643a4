// One positioned run of text of a PDF page, as the PDF layer hands it to the
// statement reader: its text, left edge, vertical position, width and page,
// and where the extractor tells them, the edges of the words it was made of
// (a run may print a date, a payee and a figure as one stretch of text, and
// the reader cuts it at its words). Positions are in PDF user-space units
// with y measured upwards from the bottom of the page.
//
// Thread safety: a plain value type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quill {

// One word of a run: its bytes in the run's text, [begin, end), and its own
// left and right edges.
struct TextWord {
  uint32_t begin = 0;
  uint32_t end = 0;
  float left = 0;
  float right = 0;
  bool operator==(const TextWord&) const = default;
};

struct TextItem {
  std::string text;   // may carry surrounding white space, may be blank
  float x = 0;        // left edge
  float y = 0;        // vertical position; larger is higher on the page
  float width = 0;    // x + width is the right edge
  uint32_t page = 1;  // counted from 1
  // The run's words in order, where the extractor gives them; empty for a
  // run of one word, or one whose words are not known.
  std::vector<TextWord> words = {};
};

}  // namespace quill
