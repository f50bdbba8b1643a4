// Tables printed in bands: a row's description on lines above and below its
// dated line, told from the next row's by the gaps between lines, and the
// parts of a band a page break cut joined to their row.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "banking/grid.h"
#include "banking/grid_runs.h"

namespace quill {

// How a table printed in bands spaces its lines: inside a band at most
// `inner`, from one band to the next at least `outer`, at most `most_lines`
// on one side of a dated line; where it stands (a table on the next page
// with its columns is read as it is); and in how many stretches between
// dated lines it prints lines over the lower one.
struct BandGaps {
  float inner = 0;
  float outer = INFINITY;
  size_t most_lines = 1;
  uint32_t page = 0;
  float date_x = 0;
  std::vector<float> money_columns;
  size_t shown = 0;
};

// Rows printed in bands: a dated line holding the date, the figures and
// perhaps a reference, with the row's description on lines above and below
// it. Each line between two dated lines belongs to the one it is printed
// nearer, across the widest gap between them; where no gap stands out, the
// lines are neither row's.
struct Bands {
  std::vector<std::vector<size_t>> rows;  // each row's lines, top down
  std::vector<size_t> heads;              // the place of each row's dated line in it
  std::vector<size_t> lines;              // every line printed in a band, a row's or unsettled
  float words_x = 0;                      // where the leftmost line of a band starts
  // Band lines cut off by the page: printed at the top of the run before the
  // first band, apart from it (the end of the last row of the page before),
  // or at its foot after the last band (the start of the next page's first).
  std::vector<size_t> before, after;
  BandGaps gaps;
};

// What the tables of a run printed in bands leave open at a page's edge.
struct BandEnds {
  std::vector<size_t> before, after;
  bool first_row_opens_above = false;  // the first row prints nothing over its dated line
  bool last_row_closes_below = false;  // the last row prints nothing under it
  std::optional<BandGaps> gaps;        // where they are read in bands
};
// The bands of a run of a same-line layout, when its geometry shows them;
// `elsewhere`, where given, is how the statement's other tables printed in
// bands space their lines.
std::optional<Bands> find_bands(const std::vector<TextLine>& lines, const std::vector<size_t>& run, const RunContext& c,
                                const std::vector<BandGaps>* elsewhere);
// The tables of a run printed in bands; `ends`, where given, says what they
// leave open at the page's edges.
std::vector<StatementTable> band_tables(const std::vector<TextLine>& lines, const std::vector<size_t>& run,
                                        const RunContext& c, const Bands& bands, BandEnds* ends);
// Gives the lines of a band a page break cut to the row on the other side
// of the break; `ends` holds one per table.
void join_bands_over_pages(const std::vector<TextLine>& lines, std::vector<StatementTable>& tables,
                           const std::vector<BandEnds>& ends);

}  // namespace quill
