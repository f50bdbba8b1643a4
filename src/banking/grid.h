// Lines and table grid: turns the positioned text items of one statement into
// lines of classified tokens and finds in them the tables of transactions,
// with their date, description and money columns and their rows (one or more
// lines each, with text cells and amounts). Positions are 32-bit floats in the
// extractor's page units and all arithmetic on them stays in 32 bits.
//
// Tokens refer to the items' text without copying it: the items must outlive
// the lines and tables made from them.
//
// Thread safety: pure functions.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "banking/shapes.h"
#include "banking/text_item.h"

namespace quill {

// Two positions are in one column when they differ by at most this much:
// wider than the jitter of right-aligned figures, narrower than a gap between
// printed columns.
inline constexpr float kColumnTolerance = 4.0f;
// Two items are on one line when their vertical positions differ by at most this.
inline constexpr float kLineTolerance = 1.5f;

// What a figure's own printed marker says: nothing, a credit (CR, C, Kt),
// or a debit (DR, D, Db). A sign is no marker: it is in the figure's cents.
enum class Mark : unsigned char { None, Credit, Debit };

struct Token {
  TokenShape shape;
  std::string_view text;  // trimmed of white space; never empty
  float left = 0;
  float right = 0;
  // Cut out of a run of text whose own words stand before it, or go on
  // after it: a date inside a sentence ("Campaign ends on 30 Jun 2025.
  // For"), a figure inside a note ("SKY DOCUMAED 52120.00 @ 1.275306"). A
  // row's date opens its run and a column's figure ends it.
  bool run_before = false;
  bool run_after = false;
  // A money token's marker, in its text ("418.30CR") or printed as a word
  // of its own just after it ("85.20 D").
  Mark mark = Mark::None;
  // Where the digits of a figure with a sign or marker after them end, when
  // the words' own edges tell.
  std::optional<float> digits_right;
  // The text opens with a time of day ("9:38", "09:38:15"), its words
  // perhaps following with no space ("9:38CASH"): where a row prints no date,
  // what a page shows of a date it covers but for the time after it.
  bool opens_with_time = false;
};

struct TextLine {
  std::vector<Token> tokens;  // at least one, by left ascending
  uint32_t page = 0;
  // The vertical position of the line's first item; larger is higher. The
  // gaps between lines tell which lines print one row.
  float y = 0;
  // The texts of tokens joined from a figure or a date and its part
  // wrapped onto the next line, and of runs read with their pieces joined;
  // shared, so that a copy of the line still holds what its tokens view.
  std::vector<std::shared_ptr<const std::string>> joined = {};
};

struct EdgeGroup {
  float x = 0;
  uint32_t count = 0;
};

struct TextCell {
  size_t column = 0;
  Token token;
};

struct AmountCell {
  int64_t cents = 0;
  std::string_view text;
  Mark mark = Mark::None;
};

struct TableRow {
  uint32_t page = 0;
  std::vector<TextCell> cells;
  std::vector<std::optional<AmountCell>> amounts;  // one slot per money column
  // The cells up to the end of the row's first line: its dated line, and
  // where its description begins above it, the lines above too.
  size_t first_line_cells = 0;
};

struct StatementTable {
  uint32_t page = 0;
  std::optional<size_t> date_column;
  std::optional<size_t> description_column;
  std::vector<float> columns;
  std::vector<float> money_columns;
  std::vector<size_t> lines;
  std::vector<TableRow> rows;
};

inline bool within_column(float a, float b) {
  return std::abs(a - b) <= kColumnTolerance;
}

// The items grouped into printed lines, each line's runs read with their
// pieced words and dates joined (join_pieced_runs, pieced_words.h) and cut
// into tokens.
std::vector<TextLine> group_text_lines(const std::vector<TextItem>& items);
// Whether a line lists days and their balances and nothing else ("02-27
// 129.92  04-03 83.36"): a table of day-end balances, no row of transactions.
bool is_day_balance_line(const TextLine& line);
// The tokens of one run: the run itself, or where its words are known, its
// dates and figures cut out of it, and each stretch of other words between
// them one token.
void cut_into_tokens(const TextItem& item, std::vector<Token>& out);
std::vector<StatementTable> find_table_blocks(const std::vector<TextLine>& lines);
std::vector<EdgeGroup> cluster_edges(std::vector<float> positions);
bool is_filler_token(std::string_view text);
// `booking_headings` are the spans of the statement's headings that name a
// booking date rather than the transaction's own.
std::vector<StatementTable> find_table(const std::vector<TextLine>& lines, const std::vector<size_t>& run,
                                       const std::vector<std::pair<float, float>>& booking_headings = {});
// `heads`, where given, is the place in each row of its dated line (the
// lines before it print the row's description above it); else each row
// begins at its dated line. Rows that print no word at all make no table,
// unless `described_before`: they go on from the table before, whose
// description column stands at `description_x` (carried_table.h).
std::optional<StatementTable> build_table(const std::vector<TextLine>& lines,
                                          const std::vector<std::vector<size_t>>& rows, float date_x,
                                          float description_x, const std::vector<float>& money_columns,
                                          const std::vector<float>& row_starts = {},
                                          const std::vector<size_t>& heads = {}, bool described_before = false);

// IEEE 754 total order of 32-bit floats as a signed key.
int32_t total_order_key(float f);

}  // namespace quill
