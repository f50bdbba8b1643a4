// Words and dates printed in pieces: the runs of one printed line as a person
// reads their words. A statement may space out the letters of a word ("P a y m
// e n t", "J U L 21, 2025") so far that the text layer takes each letter for a
// word of its own; the spacing still shows the word, for the gaps between its
// letters are plainly narrower than the gaps between its words. And a date may
// be laid out as runs of its own parts ("Jul" and "25", a day set a word's
// gap from its month), which only read as a date together.
//
// Nothing here guesses: letters are joined only where the same line shows
// wider gaps for its words than between them, and runs are joined only where
// they stand a word's gap apart and together print a date that neither prints
// alone. A run of letters evenly spaced with nothing to compare is left as it
// is printed.
//
// Thread safety: pure functions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "banking/text_item.h"

namespace quill {

// REQUIRES: `runs` are the runs of one printed line, none blank, by left edge
// ascending.
// Returns the runs to cut into tokens in their place, in the same order: each
// as given, or rewritten with its pieced words joined, or joined with the run
// after it where the two print one date. A rewritten run lives in `owned`
// (which keeps it, and so its text, alive for as long as `owned` does).
std::vector<const TextItem*> join_pieced_runs(const std::vector<const TextItem*>& runs,
                                              std::vector<std::shared_ptr<const std::string>>& owned);

}  // namespace quill
