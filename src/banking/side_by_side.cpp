// Rows printed in two sets of columns side by side; see side_by_side.h.
#include "banking/side_by_side.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace quill {
namespace {

// Two blank lines of a usual statement's 12-unit line: wider than any gap
// between a row's own lines, so the right set reads as a block of its own.
constexpr float kGapBelowLeftSet = 24.0f;

// Where a line begins a row of one set: a date (not the second of two, a
// booking date beside its value date), then words, then the figure that
// ends the row.
struct RowStart {
  size_t line = 0;
  float date_left = 0;
  float money_right = 0;
};

// The row starts of the page's lines from `begin` to `end`, in line order.
std::vector<RowStart> collect_row_starts(const std::vector<TextLine>& lines, size_t begin, size_t end) {
  std::vector<RowStart> out;
  for (size_t li = begin; li < end; ++li) {
    const auto& tokens = lines[li].tokens;
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
      if (!is_date(tokens[i].shape) || (i > 0 && is_date(tokens[i - 1].shape))) continue;
      if (!is_word(tokens[i + 1].shape)) continue;
      size_t k = i + 2;
      while (k < tokens.size() && !is_money(tokens[k].shape) && !is_date(tokens[k].shape)) ++k;
      if (k < tokens.size() && is_money(tokens[k].shape)) out.push_back({li, tokens[i].left, tokens[k].right});
    }
  }
  return out;
}

// The two sets of one page: the date column of each and the x at which a
// line is cut between them. Nothing where the page prints one set.
struct TwoSets {
  float left_dates = 0;
  float right_dates = 0;
  float cut = 0;
  size_t first_right_line = 0;
};

// `starts` are the row starts of the page's lines before `end`.
std::optional<TwoSets> find_two_sets(const std::vector<RowStart>& starts, size_t end) {
  std::vector<float> lefts;
  for (const auto& s : starts) lefts.push_back(s.date_left);
  const std::vector<EdgeGroup> groups = cluster_edges(std::move(lefts));
  for (size_t g = 0; g + 1 < groups.size(); ++g) {
    if (groups[g].count < kSideBySideRows) continue;
    for (size_t h = g + 1; h < groups.size(); ++h) {
      if (groups[h].count < kSideBySideRows) continue;
      // Every row of the left set ends before the right set's dates begin,
      // and the right set's rows are rows of their own: no left row's
      // figure stands among them.
      float left_end = groups[g].x;
      bool apart = true;
      size_t first_right = end;
      for (const auto& s : starts) {
        if (within_column(s.date_left, groups[g].x)) {
          apart = apart && s.money_right < groups[h].x - kColumnTolerance;
          left_end = std::max(left_end, s.money_right);
        } else if (within_column(s.date_left, groups[h].x)) {
          first_right = std::min(first_right, s.line);
        }
      }
      if (!apart || first_right == end) break;
      return TwoSets{groups[g].x, groups[h].x, (left_end + groups[h].x) / 2, first_right};
    }
    break;
  }
  return std::nullopt;
}

bool runs_across(const TextLine& line, float cut) {
  return std::any_of(line.tokens.begin(), line.tokens.end(),
                     [&](const Token& t) { return t.left < cut && t.right > cut; });
}

// The right set begins at its first row, or above it at the headings
// printed over its dates (a title, the card's holder, the columns' names).
size_t right_set_top(const std::vector<TextLine>& lines, size_t begin, const TwoSets& sets) {
  size_t top = sets.first_right_line;
  while (top > begin) {
    const TextLine& above = lines[top - 1];
    if (runs_across(above, sets.cut)) break;
    const auto first_right =
        std::find_if(above.tokens.begin(), above.tokens.end(), [&](const Token& t) { return t.left >= sets.cut; });
    if (first_right == above.tokens.end() || !within_column(first_right->left, sets.right_dates)) break;
    --top;
  }
  return top;
}

// The part of `line` from `cut` on, moved by `dx` and `dy`.
TextLine right_part(const TextLine& line, float cut, float dx, float dy) {
  TextLine part{{}, line.page, line.y + dy, line.joined};
  for (const Token& t : line.tokens) {
    if (t.left < cut) continue;
    Token moved = t;
    moved.left += dx;
    moved.right += dx;
    if (moved.digits_right) *moved.digits_right += dx;
    part.tokens.push_back(moved);
  }
  return part;
}

// A box printed beside the rows of one set (an offer's terms, a rate
// table): from one left edge right of every row's figure, lines of words
// and figures, none of them dated and none on a line that begins a row.
// Its figures are not the rows': read in the rows' lines they would stand
// in a money column of the table. The cut is where the box begins.
// `starts` are the row starts of the page's lines before `end`.
std::optional<float> find_box_beside_rows(const std::vector<TextLine>& lines, const std::vector<RowStart>& starts,
                                          size_t end) {
  if (starts.size() < kSideBySideRows) return std::nullopt;
  float rows_end = 0;
  for (const auto& s : starts) rows_end = std::max(rows_end, s.money_right);
  // The box stands beside the rows: what the page prints above its first
  // row (a summary, an address) is none of it.
  const size_t begin = starts.front().line;
  std::vector<float> lefts;
  for (size_t li = begin; li < end; ++li)
    for (const Token& t : lines[li].tokens)
      if (t.left > rows_end + kColumnTolerance) {
        if (is_word(t.shape)) lefts.push_back(t.left);
        break;
      }
  const std::vector<EdgeGroup> groups = cluster_edges(std::move(lefts));
  const auto edge =
      std::find_if(groups.begin(), groups.end(), [](const EdgeGroup& g) { return g.count >= kSideBySideRows; });
  if (edge == groups.end()) return std::nullopt;
  const float cut = (rows_end + edge->x) / 2;
  bool figures = false;
  size_t next_start = 0;
  for (size_t li = begin; li < end; ++li) {
    while (next_start < starts.size() && starts[next_start].line < li) ++next_start;
    const bool row_start = next_start < starts.size() && starts[next_start].line == li;
    for (const Token& t : lines[li].tokens) {
      if (t.right <= cut) continue;
      if (t.left < cut || is_date(t.shape) || (row_start && is_money(t.shape))) return std::nullopt;
      figures = figures || is_money(t.shape);
    }
  }
  if (!figures) return std::nullopt;
  return cut;
}

}  // namespace

std::vector<TextLine> read_side_by_side(std::vector<TextLine> lines) {
  std::vector<TextLine> out;
  out.reserve(lines.size());
  size_t begin = 0;
  while (begin < lines.size()) {
    size_t end = begin;
    while (end < lines.size() && lines[end].page == lines[begin].page) ++end;
    const std::vector<RowStart> starts = collect_row_starts(lines, begin, end);
    const std::optional<TwoSets> sets = find_two_sets(starts, end);
    if (!sets) {
      if (const std::optional<float> cut = find_box_beside_rows(lines, starts, end)) {
        // The box's figures are an offer's, none of the statement's: read
        // beside the rows they would be a column of theirs, and read as
        // lines of their own, figures of its summary. It is left out.
        for (size_t li = starts.front().line; li < end; ++li)
          std::erase_if(lines[li].tokens, [&](const Token& t) { return t.left >= *cut; });
        for (size_t li = begin; li < end; ++li)
          if (!lines[li].tokens.empty()) out.push_back(std::move(lines[li]));
        begin = end;
        continue;
      }
      std::move(lines.begin() + static_cast<std::ptrdiff_t>(begin), lines.begin() + static_cast<std::ptrdiff_t>(end),
                std::back_inserter(out));
      begin = end;
      continue;
    }
    const size_t top = right_set_top(lines, begin, *sets);
    for (size_t li = begin; li < top; ++li) out.push_back(std::move(lines[li]));
    // The right set's lines follow the left set's last one, a wide gap
    // below it, as a page that printed them under one another would.
    const float span = lines[top].y - lines[end - 1].y;
    const float dy = -(span + kGapBelowLeftSet);
    const float dx = sets->left_dates - sets->right_dates;
    std::vector<TextLine> right;
    for (size_t li = top; li < end; ++li) {
      TextLine& line = lines[li];
      if (runs_across(line, sets->cut)) {
        out.push_back(std::move(line));
        continue;
      }
      TextLine moved = right_part(line, sets->cut, dx, dy);
      if (!moved.tokens.empty()) right.push_back(std::move(moved));
      std::erase_if(line.tokens, [&](const Token& t) { return t.left >= sets->cut; });
      if (!line.tokens.empty()) out.push_back(std::move(line));
    }
    std::move(right.begin(), right.end(), std::back_inserter(out));
    begin = end;
  }
  return out;
}

}  // namespace quill
