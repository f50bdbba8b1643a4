// Tables printed in bands; see bands.h.
#include "banking/bands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quill {
namespace {

// A table beside one printed in bands, on the page before or after it, with
// its date column and figures in its money columns (a few rows may leave
// one empty): one table the page break cut.
bool continues(const BandGaps& g, uint32_t page, const RunContext& c) {
  const std::vector<float>& money = *c.money_columns;
  return (g.page + 1 == page || page + 1 == g.page) && within_column(g.date_x, c.date_x) &&
         std::all_of(money.begin(), money.end(), [&](float m) { return at_money_column(m, g.money_columns); });
}

// How much wider than every other gap between two dated lines the gap that
// parts their bands must be: more than a line's own jitter.
constexpr float kBandGapMargin = kLineTolerance;

// The space from a line down to the next, when both are on one page.
std::optional<float> gap_below(const TextLine& upper, const TextLine& lower) {
  if (upper.page != lower.page) return std::nullopt;
  return upper.y - lower.y;
}

// A line that may print part of a row's description in a band: words only,
// no date, no figure, right of the dates.
bool may_be_band_line(const TextLine& line, const RunContext& c) {
  if (starts_row(line, c) || line.tokens.front().left <= c.date_x + kColumnTolerance) return false;
  return std::none_of(line.tokens.begin(), line.tokens.end(),
                      [](const Token& t) { return is_money(t.shape) || is_date(t.shape); });
}

}  // namespace

// The bands of a run of a same-line layout, when its geometry shows them:
// between dated lines, lines are parted by a gap wider than any inside a
// band, and in at least half of those stretches some lines stand over the
// next dated line; or, where other tables of the statement are printed in
// bands (one of `elsewhere`, each shown over two dated lines at least) on
// the page before or after, every stretch is parted as it parts its own,
// though none happens to print a line over its dated line (a page of rows
// described below only, or one row).
// Nothing otherwise, and nothing when a dated line waits for its figures on
// a later line (another layout).
std::optional<Bands> find_bands(const std::vector<TextLine>& lines, const std::vector<size_t>& run, const RunContext& c,
                                const std::vector<BandGaps>* elsewhere) {
  std::vector<size_t> anchors;  // places in `run` of the lines that hold a row's figures
  for (size_t p = 0; p < run.size(); ++p) {
    const TextLine& line = lines[run[p]];
    if (holds_amount(line, c))
      anchors.push_back(p);
    else if (starts_row(line, c))
      return std::nullopt;
  }
  if (anchors.empty()) return std::nullopt;
  constexpr size_t kNobody = SIZE_MAX;
  std::vector<size_t> owner(run.size(), kNobody);
  std::vector<bool> in_band(run.size(), false);
  float inner = 0, outer = INFINITY;
  size_t stretches = 0, parted = 0, with_lines_above = 0, most_lines = 1;
  for (size_t a = 0; a + 1 < anchors.size(); ++a) {
    const size_t from = anchors[a], to = anchors[a + 1];
    if (to == from + 1) continue;
    std::vector<float> gaps;
    bool band_lines = true;
    for (size_t p = from; p < to && band_lines; ++p) {
      const auto g = gap_below(lines[run[p]], lines[run[p + 1]]);
      band_lines = g && (p == from || may_be_band_line(lines[run[p]], c));
      if (g) gaps.push_back(*g);
    }
    if (!band_lines) continue;
    ++stretches;
    for (size_t p = from + 1; p < to; ++p) in_band[p] = true;
    const size_t widest = static_cast<size_t>(std::max_element(gaps.begin(), gaps.end()) - gaps.begin());
    float others = 0;
    for (size_t k = 0; k < gaps.size(); ++k)
      if (k != widest) others = std::max(others, gaps[k]);
    if (!(gaps[widest] > others + kBandGapMargin)) continue;  // unsettled: neither row's
    ++parted;
    inner = std::max(inner, others);
    outer = std::min(outer, gaps[widest]);
    const size_t last_upper = from + widest;  // the last line of the upper row
    for (size_t p = from + 1; p <= last_upper; ++p) owner[p] = a;
    for (size_t p = last_upper + 1; p < to; ++p) owner[p] = a + 1;
    if (last_upper + 1 < to) ++with_lines_above;
    most_lines = std::max({most_lines, last_upper - from, to - last_upper - 1});
  }
  const bool shown_here = with_lines_above > 0 && 2 * with_lines_above >= stretches;
  if (!shown_here) {
    if (!elsewhere || parted < stretches) return std::nullopt;
    const uint32_t page = lines[run.front()].page;
    const auto like = std::find_if(elsewhere->begin(), elsewhere->end(), [&](const BandGaps& g) {
      return g.shown >= 2 && continues(g, page, c) &&
             (parted == 0 || (inner <= g.inner + kBandGapMargin && outer >= g.outer - kBandGapMargin));
    });
    if (like == elsewhere->end()) return std::nullopt;
    inner = std::max(inner, like->inner);
    outer = std::min(outer, like->outer);
    most_lines = std::max(most_lines, like->most_lines);
  }
  if (!(inner + kBandGapMargin < outer)) return std::nullopt;
  // Over the first dated line and under the last, a band goes on as far as
  // its lines stand as close as inside a band, and no further than bands
  // elsewhere reach.
  auto edge = [&](size_t anchor, size_t row, bool up) {
    size_t p = anchor;
    for (size_t n = 0; n < most_lines; ++n) {
      if (up ? p == 0 : p + 1 == run.size()) break;
      const size_t q = up ? p - 1 : p + 1;
      const auto g = up ? gap_below(lines[run[q]], lines[run[p]]) : gap_below(lines[run[p]], lines[run[q]]);
      if (!g || !(*g <= inner + kBandGapMargin) || !may_be_band_line(lines[run[q]], c)) break;
      owner[q] = row;
      in_band[q] = true;
      p = q;
    }
  };
  edge(anchors.front(), 0, true);
  edge(anchors.back(), anchors.size() - 1, false);
  // Past those, lines as close to each other as inside a band that reach the
  // run's end, or a line that ends the table, are a band the page cut, where
  // they start where the bands' lines do (not a heading's second line over
  // the figures).
  float lowest = INFINITY, highest = -INFINITY;
  for (size_t p = 0; p < run.size(); ++p)
    if (owner[p] != kNobody) {
      lowest = std::min(lowest, lines[run[p]].tokens.front().left);
      highest = std::max(highest, lines[run[p]].tokens.front().left);
    }
  auto starts_as_bands = [&](const TextLine& line) {
    const float left = line.tokens.front().left;
    return left >= lowest - kColumnTolerance && left <= highest + kColumnTolerance;
  };
  auto cut_off = [&](bool up) {
    std::vector<size_t> out;
    size_t p = up ? anchors.front() : anchors.back();
    while (up ? p > 0 && in_band[p - 1] : p + 1 < run.size() && in_band[p + 1]) p = up ? p - 1 : p + 1;
    for (size_t n = 0; n < most_lines; ++n) {
      if (up ? p == 0 : p + 1 == run.size()) return out;
      const size_t q = up ? p - 1 : p + 1;
      if (!may_be_band_line(lines[run[q]], c) || !starts_as_bands(lines[run[q]])) break;
      // Apart from the band as bands are from each other, close to each other as inside one.
      const auto g = up ? gap_below(lines[run[q]], lines[run[p]]) : gap_below(lines[run[p]], lines[run[q]]);
      if (!g || !(out.empty() ? *g >= outer - kBandGapMargin : *g <= inner + kBandGapMargin)) break;
      out.push_back(q);
      p = q;
    }
    if (out.empty() || (up ? p == 0 : p + 1 == run.size())) return out;
    const size_t q = up ? p - 1 : p + 1;
    if (!ends_table(lines[run[q]], c)) out.clear();
    return out;
  };
  const std::vector<size_t> before = cut_off(true), after = cut_off(false);
  for (size_t p : before) in_band[p] = true;
  for (size_t p : after) in_band[p] = true;

  Bands out;
  out.gaps = {inner, outer, most_lines, lines[run.front()].page, c.date_x, *c.money_columns, with_lines_above};
  out.rows.resize(anchors.size());
  out.heads.resize(anchors.size());
  out.words_x = c.description_x;
  for (size_t p = 0; p < run.size(); ++p) {
    if (in_band[p]) out.lines.push_back(run[p]);
    if (owner[p] != kNobody) {
      out.words_x = std::min(out.words_x, lines[run[p]].tokens.front().left);
      out.rows[owner[p]].push_back(run[p]);
    }
    for (size_t a = 0; a < anchors.size(); ++a)
      if (anchors[a] == p) {
        out.heads[a] = out.rows[a].size();
        out.rows[a].push_back(run[p]);
      }
  }
  for (auto it = before.rbegin(); it != before.rend(); ++it) out.before.push_back(run[*it]);
  for (size_t p : after) out.after.push_back(run[p]);
  return out;
}

// The tables of a run printed in bands: each row is its band, and the run is
// cut where a line outside every band ends the table.
std::vector<StatementTable> band_tables(const std::vector<TextLine>& lines, const std::vector<size_t>& run,
                                        const RunContext& c, const Bands& bands, BandEnds* ends) {
  if (ends) {
    ends->gaps = bands.gaps;
    ends->before = bands.before;
    ends->after = bands.after;
    ends->first_row_opens_above = bands.heads.front() == 0;
    ends->last_row_closes_below = bands.heads.back() + 1 == bands.rows.back().size();
  }
  std::vector<StatementTable> out;
  std::vector<std::vector<size_t>> rows;
  std::vector<size_t> heads;
  auto finish = [&] {
    if (auto t = build_table(lines, rows, c.date_x, bands.words_x, *c.money_columns, {}, heads)) {
      // A band's unsettled lines are printed inside the table, though in no row.
      const size_t top = t->lines.front(), foot = t->lines.back();
      for (size_t li : bands.lines)
        if (li > top && li < foot) t->lines.push_back(li);
      std::sort(t->lines.begin(), t->lines.end());
      t->lines.erase(std::unique(t->lines.begin(), t->lines.end()), t->lines.end());
      out.push_back(std::move(*t));
    }
    rows.clear();
    heads.clear();
  };
  size_t next = 0;
  for (size_t li : run) {
    if (next < bands.rows.size() && bands.rows[next][bands.heads[next]] == li) {
      rows.push_back(bands.rows[next]);
      heads.push_back(bands.heads[next]);
      ++next;
      continue;
    }
    if (!std::binary_search(bands.lines.begin(), bands.lines.end(), li) && ends_table(lines[li], c)) finish();
  }
  finish();
  return out;
}
// The lines of a band a page break cut are the row's on the other side of
// the break: those at the foot of a page go over the next page's first row
// where it prints nothing above its dated line, those at the top of a page
// under the last row of the page before where it prints nothing below it.
// Where the other side prints lines of its own there, they are no row's.
void join_bands_over_pages(const std::vector<TextLine>& lines, std::vector<StatementTable>& tables,
                           const std::vector<BandEnds>& ends) {
  auto cells_of = [&](const StatementTable& t, const std::vector<size_t>& cut) {
    std::vector<TextCell> out;
    for (size_t li : cut)
      for (const auto& tok : lines[li].tokens) out.push_back(TextCell{column_at(t.columns, tok.left), tok});
    if (!t.description_column || out.empty() || out.front().column < *t.description_column) out.clear();
    return out;
  };
  auto keep_lines = [](StatementTable& t, const std::vector<size_t>& cut) {
    t.lines.insert(t.lines.end(), cut.begin(), cut.end());
    std::sort(t.lines.begin(), t.lines.end());
  };
  for (size_t i = 0; i + 1 < tables.size(); ++i) {
    StatementTable &upper = tables[i], &lower = tables[i + 1];
    if (lower.page != upper.page + 1 || upper.rows.empty() || lower.rows.empty()) continue;
    const BandEnds &up = ends[i], &down = ends[i + 1];
    if (!up.after.empty() && down.before.empty() && down.first_row_opens_above) {
      std::vector<TextCell> cells = cells_of(lower, up.after);
      if (cells.empty()) continue;
      TableRow& row = lower.rows.front();
      row.first_line_cells += cells.size();
      row.cells.insert(row.cells.begin(), cells.begin(), cells.end());
      keep_lines(upper, up.after);
    } else if (!down.before.empty() && up.after.empty() && up.last_row_closes_below) {
      std::vector<TextCell> cells = cells_of(upper, down.before);
      if (cells.empty()) continue;
      TableRow& row = upper.rows.back();
      row.cells.insert(row.cells.end(), cells.begin(), cells.end());
      keep_lines(lower, down.before);
    }
  }
}
}  // namespace quill
