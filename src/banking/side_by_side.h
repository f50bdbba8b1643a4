// Rows printed in two sets of columns side by side on a page (each set its
// own date, description and amount), read as one table printed left set
// first: the lines of such a page from where the right set begins are cut
// at the gap between the two sets, and the right set's parts follow the left
// set's, moved onto its columns and below its last line.
//
// A page is read so only where its own figures show the two sets: two
// columns of dates, each beginning at least kSideBySideRows rows that go on
// in words and end in a figure, the left set's figures all ending before the
// right set's dates begin. A line whose text runs across that gap is kept
// whole, with the left set. Nothing here is a bank's: the sets are found by
// where the page prints its rows.
//
// A page that prints one set may print beside its rows a box of its own (an
// offer's terms, a table of rates): from one left edge right of every row's
// figure, at least kSideBySideRows lines of words, some with figures, none
// dated, no figure of it on a line that begins a row and no word of the rows
// reaching into it. Read in the rows' lines its figures would be a money
// column of theirs; it is left out, from the page's first row down.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <vector>

#include "banking/grid.h"

namespace quill {

// Fewer rows than this beside one another are no second set of columns: a
// date and a figure once or twice further right are a line's notes.
inline constexpr size_t kSideBySideRows = 3;

// `lines` as group_text_lines gives them (pages ascending); every page that
// prints two sets side by side comes back read left set first.
std::vector<TextLine> read_side_by_side(std::vector<TextLine> lines);

}  // namespace quill
