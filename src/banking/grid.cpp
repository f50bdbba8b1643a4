// Lines and table grid; see grid.h.
//
// Pages are cut into runs at lines whose text reaches past the rightmost money
// column (headings, notes across the page); in each run the date column is the
// largest cluster of date left edges, the description column the largest
// cluster of word left edges right of it, and the money columns the clusters
// of amount right edges right of the description. Rows are formed either with
// the amount on the dated line (same-line layout) or below it (date-above).
// A same-line table whose gaps between lines show bands (lines above dated
// lines, nearer them than the lines before, a gap between bands wider than
// any inside one) makes each row of its band: the lines above, the dated
// line, the lines below, in that order; lines no gap parts are no row's
// (bands.h reads them).
#include "banking/grid.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

#include "banking/bands.h"
#include "banking/carried_table.h"
#include "banking/dates.h"
#include "banking/grid_runs.h"
#include "banking/labels.h"
#include "banking/pieced_words.h"
#include "banking/unicode_text.h"
#include "banking/vocabulary.h"

namespace quill {
namespace {

const EdgeGroup* largest(const std::vector<EdgeGroup>& groups) {
  const EdgeGroup* best = nullptr;
  for (const auto& g : groups)
    if (!best || g.count > best->count) best = &g;
  return best;
}

}  // namespace

bool is_dated(const TextLine& line, float date_x) {
  for (const auto& t : line.tokens)
    if (is_date(t.shape) && !t.run_before && within_column(t.left, date_x)) return true;
  return false;
}

// A line that begins a transaction: it is dated, or it begins where dated
// lines print their payment type, as a later transaction of the same day does.
bool starts_row(const TextLine& line, const RunContext& c) {
  if (is_dated(line, c.date_x)) return true;
  if (c.booked_starts && is_date(line.tokens.front().shape))
    for (float x : *c.booked_starts)
      if (within_column(line.tokens.front().left, x)) return true;
  if (!c.row_starts || is_money(line.tokens.front().shape)) return false;
  for (float x : *c.row_starts)
    if (within_column(line.tokens.front().left, x)) return true;
  return false;
}

// Whether a line that starts no row ends the table: it begins left of the
// descriptions (a heading, a footer, a summary at the left margin), unless
// all it prints there are the wrapped parts of a row's cells ("6612" under
// an id, "01:02:43 PM" under a date), each at a column the dated lines use.
bool ends_table(const TextLine& line, const RunContext& c) {
  if (starts_row(line, c) || line.tokens.front().left >= c.description_x - kColumnTolerance) return false;
  if (!c.row_cells) return true;
  for (const auto& t : line.tokens) {
    if (t.left >= c.description_x - kColumnTolerance) break;
    if (is_word(t.shape)) return true;
    const auto at = [](const std::vector<float>* edges, float x) {
      return edges && std::any_of(edges->begin(), edges->end(), [&](float e) { return within_column(e, x); });
    };
    if (!at(c.row_cells, t.left) && !at(c.row_cell_rights, t.right)) return true;
  }
  return false;
}

bool is_amount(const Token& t, const RunContext& c) {
  if (!is_money(t.shape) || within_column(t.left, c.date_x) || within_column(t.left, c.description_x)) return false;
  for (float m : *c.money_columns)
    if (within_column(t.right, m)) return true;
  return false;
}

bool holds_amount(const TextLine& line, const RunContext& c) {
  for (const auto& t : line.tokens)
    if (is_amount(t, c)) return true;
  return false;
}

bool at_money_column(float right, const std::vector<float>& money) {
  for (float m : money)
    if (within_column(right, m)) return true;
  return false;
}

namespace {

// How far right of an amount a sign or a marker printed as a word of its
// own may stand and still belong to it: a couple of spaces of a small type.
constexpr float kMarkerGap = 8.0f;

// The mark a token's own text carries.
Mark mark_of(const Token& t) {
  if (!is_money(t.shape) || !has_credit_or_debit_marker(t.text)) return Mark::None;
  return money_cents(t.shape) < 0 ? Mark::Debit : Mark::Credit;
}

// What a word printed just after a figure says of it: a sign ("78.00 -",
// "185,459.04 +"), a marker in any language the reader knows ("85.20 D",
// "1.234,56 C", "500.00 Dr"), or nothing. One letter counts only as a capital.
std::optional<std::pair<Mark, int>> trailing_mark(std::string_view word) {
  if (word == "-") return std::pair{Mark::None, -1};
  if (word == "+") return std::pair{Mark::None, 1};
  if (word.size() == 1 && !(word[0] >= 'A' && word[0] <= 'Z')) return std::nullopt;
  if (word.size() > 3) return std::nullopt;
  if (is_word_for(word, Term::DebitMarker)) return std::pair{Mark::Debit, -1};
  if (is_word_for(word, Term::CreditMarker)) return std::pair{Mark::Credit, 1};
  return std::nullopt;
}

// A sign or a marker printed as a word of its own a few points right of a
// figure without one is that figure's ("85.20 D" reads as "85.20DR" does,
// "78.00 -" as "78.00-"); the word is no word of the line.
void take_trailing_marks(TextLine& line) {
  auto& tokens = line.tokens;
  for (auto& t : tokens) t.mark = mark_of(t);
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    Token& figure = tokens[i];
    const Token& word = tokens[i + 1];
    if (!is_money(figure.shape) || figure.mark != Mark::None || figure.run_after) continue;
    const float gap = word.left - figure.right;
    if (!(gap >= 0 && gap <= kMarkerGap) || word.run_before) continue;
    const std::string_view last = figure.text.substr(figure.text.size() - 1);
    if (last == "-" || last == "+") continue;  // a sign already
    const auto mark = trailing_mark(word.text);
    if (!mark) continue;
    const int64_t cents = money_cents(figure.shape);
    if (cents < 0) continue;  // a sign of its own already
    figure.shape = shape::Money{mark->second < 0 ? -cents : cents};
    figure.mark = mark->first;
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
}

// A column of markers, or of short words for money out and in, printed as
// words of their own before the figures they mark ("Dr 45.10", "Af 45,10",
// "Bij 2.150,00"): each is its figure's, as a marker after it would be. A column is one only where at least
// kMarkerColumnLines of its lines mark a figure right after them, both ways among them, so that a lone code before a
// figure in a single line keeps its place.
constexpr size_t kMarkerColumnLines = 3;
void take_marker_columns(std::vector<TextLine>& lines) {
  struct Marked {
    size_t line, word;
    Mark mark;
  };
  auto marked_of = [](const TextLine& line, size_t i) -> std::optional<Mark> {
    const Token& word = line.tokens[i];
    if (i + 1 >= line.tokens.size() || !is_word(word.shape) || word.run_before || word.run_after) return std::nullopt;
    const Token& figure = line.tokens[i + 1];
    if (!is_money(figure.shape) || figure.mark != Mark::None || figure.run_before || money_cents(figure.shape) < 0)
      return std::nullopt;
    if (const auto mark = trailing_mark(word.text); mark && mark->first != Mark::None) return mark->first;
    // A short word for money out or in says the same there ("Af", "Bij").
    if (word.text.size() > 3) return std::nullopt;
    if (is_word_for(word.text, Term::MoneyOut)) return Mark::Debit;
    if (is_word_for(word.text, Term::MoneyIn)) return Mark::Credit;
    return std::nullopt;
  };
  std::vector<Marked> found;
  for (size_t li = 0; li < lines.size(); ++li)
    for (size_t i = 0; i < lines[li].tokens.size(); ++i)
      if (const auto mark = marked_of(lines[li], i)) found.push_back({li, i, *mark});
  std::vector<bool> taken(found.size(), false);
  for (size_t a = 0; a < found.size(); ++a) {
    const float x = lines[found[a].line].tokens[found[a].word].left;
    std::vector<size_t> column;
    bool debit = false, credit = false;
    for (size_t b = 0; b < found.size(); ++b) {
      const Token& word = lines[found[b].line].tokens[found[b].word];
      if (lines[found[b].line].page != lines[found[a].line].page || !within_column(word.left, x)) continue;
      column.push_back(b);
      (found[b].mark == Mark::Debit ? debit : credit) = true;
    }
    if (column.size() < kMarkerColumnLines || !debit || !credit) continue;
    for (size_t b : column) taken[b] = true;
  }
  // From the last, so that a line's earlier words keep their places.
  for (size_t b = found.size(); b-- > 0;) {
    if (!taken[b]) continue;
    auto& tokens = lines[found[b].line].tokens;
    Token& figure = tokens[found[b].word + 1];
    const int64_t cents = money_cents(figure.shape);
    figure.shape = shape::Money{found[b].mark == Mark::Debit ? -cents : cents};
    figure.mark = found[b].mark;
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(found[b].word));
  }
}

// The advance of one character in thousandths of the type size, as a common
// sans face draws it: figures and most marks 556, the separators 278,
// capitals about 700 and small letters about 500.
int char_advance(char c) {
  if (c == '.' || c == ',' || c == ' ') return 278;
  if (c >= 'A' && c <= 'Z') return 700;
  if (c >= 'a' && c <= 'z') return 500;
  return 556;
}

// Where the digits of a money token end: its text measured up to its last
// digit, as a share of its printed width.
float digits_right(const Token& t) {
  int all = 0, through_digits = 0;
  for (char c : t.text) {
    all += char_advance(c);
    if (c >= '0' && c <= '9') through_digits = all;
  }
  if (all == 0 || through_digits == 0) return t.right;
  return t.left + (t.right - t.left) * static_cast<float>(through_digits) / static_cast<float>(all);
}

// The words of a run of words and where each stands, measured as a share
// of the run's printed width: the headings of two columns set close enough
// to be one run ("Data contabile Data valuta") each stand over their own.
struct PlacedWord {
  std::string_view text;
  float left = 0, right = 0;
};
std::vector<PlacedWord> placed_words(const Token& t) {
  int all = 0;
  for (char c : t.text) all += char_advance(c);
  std::vector<PlacedWord> out;
  if (all == 0) return out;
  const float scale = (t.right - t.left) / static_cast<float>(all);
  int at = 0;
  size_t begin = 0;
  for (size_t i = 0; i <= t.text.size(); ++i) {
    if (i < t.text.size() && t.text[i] != ' ') continue;
    if (i > begin) {
      int width = 0;
      for (size_t k = begin; k < i; ++k) width += char_advance(t.text[k]);
      out.push_back({t.text.substr(begin, i - begin), t.left + scale * static_cast<float>(at),
                     t.left + scale * static_cast<float>(at + width)});
      at += width;
    }
    if (i < t.text.size()) at += char_advance(' ');
    begin = i + 1;
  }
  return out;
}

// Whether a run of words longer than a column's heading may still be the
// headings of several columns in one run: words alone, no figure among them.
bool may_be_headings(const Token& t) {
  return is_word(t.shape) && std::none_of(t.text.begin(), t.text.end(), [](char c) { return is_ascii_digit(c); });
}

// A marker printed after right-aligned digits ("418.30CR" whose digits end
// where the bare amounts end, "CR" sticking out) belongs to the column where
// its digits end: its right edge becomes theirs. A marked amount already
// aligned with bare ones as a whole (the marker inside the column) stays.
void align_marked_amounts(std::vector<TextLine>& lines) {
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = start;
    while (end < lines.size() && lines[end].page == lines[start].page) ++end;
    // The bare figures of the page's dated lines, where it has some: the
    // rows of its tables, not the lines of a summary beside them.
    auto bare_of = [&](bool dated_only) {
      std::vector<float> out;
      for (size_t i = start; i < end; ++i) {
        const auto& tokens = lines[i].tokens;
        const bool dated =
            std::any_of(tokens.begin(), tokens.end(), [](const Token& t) { return is_date(t.shape) && !t.run_before; });
        if (dated_only && !dated) continue;
        for (const auto& t : tokens)
          if (is_money(t.shape) && !t.text.empty() && t.text.back() >= '0' && t.text.back() <= '9' && !t.digits_right)
            out.push_back(t.right);
      }
      return out;
    };
    const std::vector<float> dated_bare = bare_of(true), all_bare = bare_of(false);
    auto bare_at = [](const std::vector<float>& bare, float x) {
      return std::count_if(bare.begin(), bare.end(), [&](float b) { return within_column(b, x); });
    };
    // Of the two edges a marked figure may be aligned by, the one more bare
    // figures of the page's rows stand at, else of the whole page.
    for (size_t i = start; i < end; ++i)
      for (auto& t : lines[i].tokens) {
        if (!is_money(t.shape) || t.text.empty() || (t.text.back() >= '0' && t.text.back() <= '9')) continue;
        const float digits = t.digits_right ? *t.digits_right : digits_right(t);
        auto by_digits = bare_at(dated_bare, digits), as_whole = bare_at(dated_bare, t.right);
        if (by_digits == as_whole) {
          by_digits = bare_at(all_bare, digits);
          as_whole = bare_at(all_bare, t.right);
        }
        if (by_digits > as_whole) t.right = digits;
      }
    start = end;
  }
}

// Whether a word may hold a digit: an ASCII one, or a byte of another
// script's (a full-width "２"). Neither a date nor a figure is printed
// without one, and a run of small print is mostly words without.
bool may_hold_digit(std::string_view word) {
  return std::any_of(word.begin(), word.end(),
                     [](char c) { return is_ascii_digit(c) || static_cast<unsigned char>(c) >= 0x80; });
}

// A date is printed in at most five words ("16 / 03 / 2026", "15 Jan 2024
// 09:38 AM"); a figure in at most three ("1,234.56 CR", "USD 1,234.56",
// "78.00 -", its thousands set apart by a space and its currency's code
// after it: "1 234,56 EUR").
constexpr size_t kDateWords = 5;
constexpr size_t kMoneyWords = 3;

// The shapes of the stretches of words from one word on, each classified at
// most once: the figure's search and then the date's ask of the same
// stretches, and the stretch taken becomes its token with the shape found.
class StretchShapes {
 public:
  StretchShapes(const TextItem& item, size_t first) : item_(item), first_(first) {}

  // The text of the first `count` words from `first`.
  std::string_view text(size_t count) const {
    return std::string_view(item_.text)
        .substr(item_.words[first_].begin, item_.words[first_ + count - 1].end - item_.words[first_].begin);
  }
  size_t first() const { return first_; }
  // How many words there are from `first` to the end of the run.
  size_t words_left() const { return item_.words.size() - first_; }
  const TokenShape& shape(size_t count) {
    std::optional<TokenShape>& known = known_[count - 1];
    if (!known) known = classify_printed_token(text(count));
    return *known;
  }

 private:
  const TextItem& item_;
  size_t first_;
  std::array<std::optional<TokenShape>, std::max(kDateWords, kMoneyWords)> known_;
};

// The longest stretch of words from the stretches' first (at most `most` of
// them) whose text has the shape `wanted`; 0 when none has. `next_digit[k]`
// is the first word from word k on that may hold a digit (the number of
// words where none does).
size_t shaped_words(const std::vector<size_t>& next_digit, size_t most, StretchShapes& stretches,
                    bool (*wanted)(const TokenShape&, std::string_view)) {
  const size_t first = stretches.first();
  const size_t most_here = std::min(most, stretches.words_left());
  // A stretch with no digit in it is neither (every figure and date holds
  // one): only the stretches that reach the first word that may hold a
  // digit are classified, and the words of a payee before a figure are not
  // tried again as a stretch of their own at every length.
  const size_t digit = next_digit[first];
  if (digit >= first + most_here) return 0;
  const size_t fewest = digit - first + 1;
  for (size_t count = most_here; count >= fewest; --count)
    if (wanted(stretches.shape(count), stretches.text(count))) return count;
  return 0;
}

bool is_cut_money(const TokenShape& shape, std::string_view) {
  return is_money(shape);
}

// A date cut out of a longer run must look like one: a code of letters and
// digits run together ("AB1", a postcode's first half, reads as 1 April by
// the two-letter month name "ab") is not, where the same code standing alone
// in a column would still be.
bool looks_like_a_date(std::string_view text) {
  size_t letters = 0, digits = 0;
  for (char c : text) {
    if (is_ascii_letter(c)) ++letters;
    if (is_ascii_digit(c)) ++digits;
    if (c == ' ' || c == '/' || c == '-' || c == '.' || c == ',') return true;
  }
  return letters == 0 || letters >= 3 || digits == 0;
}

bool is_cut_date(const TokenShape& shape, std::string_view text) {
  return is_date(shape) && looks_like_a_date(text);
}

// "9:38", "09:38:15": a time of day, as statements print it after a date.
bool is_time_of_day(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2) return false;
  size_t digits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':') {
      if (digits == 0 || (i > colon && digits != 2)) return false;
      digits = 0;
    } else if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return digits == 2;
}

// Its words may follow the time with no space between ("9:38CASH").
bool opens_with_time_of_day(std::string_view text) {
  return is_time_of_day(text.substr(0, text.find_first_not_of("0123456789:")));
}

}  // namespace

void cut_into_tokens(const TextItem& item, std::vector<Token>& out) {
  if (item.words.size() < 2) {
    Token t;
    t.shape = classify_printed_token(item.text);
    t.text = trim_white(item.text);
    t.left = item.x;
    t.right = item.x + item.width;
    t.opens_with_time = opens_with_time_of_day(t.text);
    out.push_back(t);
    return;
  }
  // A run may print a date, a payee and a figure as one stretch of text:
  // its dates and figures become tokens of their own, and the words between
  // them one token each stretch.
  const std::string_view text = item.text;
  auto token_of = [&](size_t first, size_t last, const TokenShape& shape) {
    const TextWord& a = item.words[first];
    const TextWord& b = item.words[last];
    const std::string_view t = trim_white(text.substr(a.begin, b.end - a.begin));
    if (t.empty()) return;
    Token token;
    token.shape = shape;
    token.text = t;
    token.left = a.left;
    token.right = b.right;
    token.opens_with_time = opens_with_time_of_day(t);
    out.push_back(token);
  };
  std::optional<size_t> words_from;
  auto end_words = [&](size_t before) {
    if (!words_from) return;
    const TextWord& a = item.words[*words_from];
    const TextWord& b = item.words[before - 1];
    token_of(*words_from, before - 1, classify_printed_token(text.substr(a.begin, b.end - a.begin)));
    words_from.reset();
  };
  // Held by the thread across runs, as every run of every line is cut.
  // (Nothing called below cuts a run.)
  // Found once for the run, from its end: every word's stretches ask.
  thread_local std::vector<size_t> next_digit;
  next_digit.resize(item.words.size());
  for (size_t k = item.words.size(); k-- > 0;)
    next_digit[k] = may_hold_digit(text.substr(item.words[k].begin, item.words[k].end - item.words[k].begin))
                        ? k
                        : (k + 1 < item.words.size() ? next_digit[k + 1] : item.words.size());
  for (size_t i = 0; i < item.words.size();) {
    StretchShapes stretches(item, i);
    const size_t money = shaped_words(next_digit, kMoneyWords, stretches, is_cut_money);
    const size_t date = money ? 0 : shaped_words(next_digit, kDateWords, stretches, is_cut_date);
    const size_t taken = std::max(money, date);
    if (taken == 0) {
      if (!words_from) words_from = i;
      ++i;
      continue;
    }
    end_words(i);
    const size_t before = out.size();
    token_of(i, i + taken - 1, stretches.shape(taken));
    if (out.size() > before) {
      Token& t = out.back();
      t.run_before = i > 0;
      t.run_after = i + taken < item.words.size();
      // A figure whose run goes on only by its marker ("30,000.00 Kt")
      // ends the run as a column's figure does: the marker is its own.
      if (money && i + taken + 1 == item.words.size()) {
        const TextWord& last = item.words[i + taken];
        if (trailing_mark(text.substr(last.begin, last.end - last.begin))) t.run_after = false;
      }
      // Where a figure's sign or marker is a word of its own after it
      // ("185,459.04 +"), its digits end where that word's first does.
      if (money && taken >= 2) {
        const TextWord& mark = item.words[i + taken - 1];
        if (trailing_mark(text.substr(mark.begin, mark.end - mark.begin)))
          t.digits_right = item.words[i + taken - 2].right;
      }
    }
    i += taken;
  }
  end_words(item.words.size());
}

bool is_day_balance_line(const TextLine& line) {
  const auto& t = line.tokens;
  if (t.size() < 2 || t.size() % 2 != 0) return false;
  for (size_t i = 0; i < t.size(); i += 2)
    if (!is_date(t[i].shape) || t[i].run_before || !is_money(t[i + 1].shape)) return false;
  return true;
}

int32_t total_order_key(float f) {
  int32_t i = std::bit_cast<int32_t>(f);
  return i ^ static_cast<int32_t>(static_cast<uint32_t>(i >> 31) >> 1);
}

namespace {

// A column of dates set flush right ("3 May 2018" over "10 May") is one
// column however far left each date begins: each date of such a column
// takes the left edge of the widest, so that the dates line up as left-set
// ones do.
void align_dates_set_right(std::vector<TextLine>& lines) {
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = start;
    while (end < lines.size() && lines[end].page == lines[start].page) ++end;
    std::vector<float> rights;
    for (size_t i = start; i < end; ++i)
      for (const auto& t : lines[i].tokens)
        if (is_date(t.shape) && !t.run_before) rights.push_back(t.right);
    for (const auto& g : cluster_edges(rights)) {
      if (g.count < 3) continue;
      std::vector<Token*> members;
      float leftmost = 0, rightmost_left = 0;
      for (size_t i = start; i < end; ++i)
        for (auto& t : lines[i].tokens)
          if (is_date(t.shape) && !t.run_before && within_column(t.right, g.x)) {
            if (members.empty() || t.left < leftmost) leftmost = t.left;
            if (members.empty() || t.left > rightmost_left) rightmost_left = t.left;
            members.push_back(&t);
          }
      if (rightmost_left - leftmost <= kColumnTolerance) continue;
      for (Token* t : members) t->left = leftmost;
    }
    start = end;
  }
}

// A column of figures set by some edge other than their right one (their
// right edges spread wider than a column, `edge` of them not) is one
// column: each figure of it takes the right edge of the widest, so that it
// lines up as right-set ones do. Where `alone` is set, a right edge another
// figure of the page stands at keeps the column as printed: a figure of
// another column sharing that edge tells that the figures are right-set
// after all, only some of them wider than the others.
void align_figures_set_by(std::vector<TextLine>& lines, float (*edge)(const Token&), bool alone) {
  // A figure inside a run of words is a note's, and in no column; one its
  // run goes on from with another figure (an amount and its balance printed
  // as one run) stands in its column all the same, where `alone` is set.
  auto in_column = [&](const TextLine& line, size_t i) {
    const Token& t = line.tokens[i];
    if (!is_money(t.shape)) return false;
    if (!t.run_after) return true;
    return alone && i + 1 < line.tokens.size() && is_money(line.tokens[i + 1].shape);
  };
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = start;
    while (end < lines.size() && lines[end].page == lines[start].page) ++end;
    // The page's figures in a column, in print order, gathered once: each
    // column of them is looked for among these alone, not among every token
    // of the page again.
    std::vector<Token*> figures;
    std::vector<float> edges;
    for (size_t i = start; i < end; ++i)
      for (size_t k = 0; k < lines[i].tokens.size(); ++k)
        if (in_column(lines[i], k)) {
          figures.push_back(&lines[i].tokens[k]);
          edges.push_back(edge(lines[i].tokens[k]));
        }
    for (const auto& g : cluster_edges(edges)) {
      // Three figures make a centred column; two of one left edge whose
      // right edges no other figure shares make a left-set one (a column of
      // money in with two rows in it).
      if (g.count < (alone ? 2u : 3u)) continue;
      std::vector<Token*> members;
      float least = 0, most = 0;
      for (Token* figure : figures) {
        Token& t = *figure;
        if (!within_column(edge(t), g.x)) continue;
        if (members.empty() || t.right < least) least = t.right;
        if (members.empty() || t.right > most) most = t.right;
        members.push_back(&t);
      }
      // Right-set figures of one width share their other edges too: only a
      // column whose right edges do not line up is set otherwise.
      if (most - least <= kColumnTolerance) continue;
      std::vector<float> rights;
      for (const Token* t : members) rights.push_back(t->right);
      if (cluster_edges(rights).size() == 1) continue;
      const auto shared = [&] {
        for (size_t i = start; i < end; ++i)
          for (const auto& t : lines[i].tokens) {
            if (!is_money(t.shape) || within_column(edge(t), g.x)) continue;
            if (std::any_of(rights.begin(), rights.end(), [&](float r) { return within_column(t.right, r); }))
              return true;
          }
        return false;
      };
      if (alone && shared()) continue;
      for (Token* t : members) t->right = most;
    }
    start = end;
  }
}

float middle_of(const Token& t) {
  return (t.left + t.right) / 2;
}

float left_of(const Token& t) {
  return t.left;
}

void align_figures_set_centred(std::vector<TextLine>& lines) {
  align_figures_set_by(lines, middle_of, false);
}

// Figures set from the left edge of their column ("-$5.43" and
// "-$1,250.00" starting where the heading "Amount" starts).
void align_figures_set_left(std::vector<TextLine>& lines) {
  align_figures_set_by(lines, left_of, true);
}

// Whether a token is the first part of a figure its column was too narrow
// for: digits and separators ending in the decimal point ("4,14,982.").
bool figure_wants_cents(std::string_view text) {
  if (text.size() < 2 || (text.back() != '.' && text.back() != ',')) return false;
  bool digit = false;
  for (char c : text.substr(0, text.size() - 1)) {
    if (is_ascii_digit(c))
      digit = true;
    else if (c != ',' && c != '.' && c != '\'' && c != ' ')
      return false;
  }
  return digit;
}

bool two_digits(std::string_view text) {
  return text.size() == 2 && is_ascii_digit(text[0]) && is_ascii_digit(text[1]);
}

bool one_or_two_digits(std::string_view text) {
  return (text.size() == 1 && is_ascii_digit(text[0])) || two_digits(text);
}

// A figure or a date too wide for its column goes on under itself on the
// next line ("4,14,982." over "77", "12/Jun/20" over "25"): the two parts
// are one token, on the line it began.
void join_wrapped_parts(std::vector<TextLine>& lines) {
  for (size_t li = 0; li + 1 < lines.size(); ++li) {
    TextLine& line = lines[li];
    TextLine& next = lines[li + 1];
    if (next.page != line.page) continue;
    for (auto& t : line.tokens) {
      const bool cents = figure_wants_cents(t.text);
      // A date cut inside its year: "07/Jul/202" over "5", "12/Jun/20" over
      // "25" (which alone would read as a year of its own).
      const bool year = !cents && !t.text.empty() && is_ascii_digit(t.text.back()) && !is_money(t.shape);
      if (!cents && !year) continue;
      for (size_t k = 0; k < next.tokens.size(); ++k) {
        const Token& part = next.tokens[k];
        if (cents ? !two_digits(part.text) : !one_or_two_digits(part.text)) continue;
        const bool under = cents ? within_column(part.right, t.right)
                                 : part.left >= t.left - kColumnTolerance && part.right <= t.right + kColumnTolerance;
        if (!under) continue;
        auto text = std::make_shared<const std::string>(std::string(t.text) + std::string(part.text));
        const TokenShape shape = classify_printed_token(*text);
        if (cents ? !is_money(shape) : !is_date(shape)) continue;
        if (year) {
          // Only where the whole reads as a date with its year printed in
          // four digits, which the first part alone does not.
          const auto whole = parse_date_token(*text);
          const auto first = parse_date_token(t.text);
          const std::string_view digits = part.text;
          const bool four = text->size() >= 4 && is_ascii_digit((*text)[text->size() - 4]) &&
                            is_ascii_digit((*text)[text->size() - 3]);
          if (!whole || !whole->year || !four || digits.size() + 2 > 4) continue;
          if (first && first->year == whole->year) continue;
        }
        t.shape = shape;
        t.text = *text;
        line.joined.push_back(std::move(text));
        next.tokens.erase(next.tokens.begin() + static_cast<std::ptrdiff_t>(k));
        break;
      }
    }
  }
  std::erase_if(lines, [](const TextLine& l) { return l.tokens.empty(); });
}

}  // namespace

std::vector<TextLine> group_text_lines(const std::vector<TextItem>& items) {
  std::vector<const TextItem*> kept;
  kept.reserve(items.size());
  for (const auto& it : items)
    if (!trim_white(it.text).empty()) kept.push_back(&it);
  std::stable_sort(kept.begin(), kept.end(), [](const TextItem* a, const TextItem* b) {
    if (a->page != b->page) return a->page < b->page;
    int32_t ya = total_order_key(a->y), yb = total_order_key(b->y);
    if (ya != yb) return ya > yb;
    return total_order_key(a->x) < total_order_key(b->x);
  });
  std::vector<TextLine> lines;
  // Each line's runs follow one another in `kept`: where each line begins.
  std::vector<size_t> line_starts;
  float line_y = 0;
  for (size_t k = 0; k < kept.size(); ++k) {
    const TextItem* it = kept[k];
    bool joins = !lines.empty() && lines.back().page == it->page && std::abs(it->y - line_y) <= kLineTolerance;
    if (!joins) {
      lines.push_back(TextLine{{}, it->page, it->y});
      line_starts.push_back(k);
      line_y = it->y;
    }
  }
  line_starts.push_back(kept.size());
  // One line's runs at a time, in room reused from line to line.
  std::vector<const TextItem*> line_runs;
  for (size_t li = 0; li < lines.size(); ++li) {
    line_runs.assign(kept.begin() + static_cast<std::ptrdiff_t>(line_starts[li]),
                     kept.begin() + static_cast<std::ptrdiff_t>(line_starts[li + 1]));
    std::stable_sort(line_runs.begin(), line_runs.end(), [](const TextItem* a, const TextItem* b) {
      return total_order_key(a->x) < total_order_key(b->x);
    });
    const std::vector<const TextItem*> runs = join_pieced_runs(line_runs, lines[li].joined);
    // A run is cut into one token or more: room for one each, made once.
    lines[li].tokens.reserve(runs.size());
    for (const TextItem* it : runs) cut_into_tokens(*it, lines[li].tokens);
  }
  for (auto& line : lines) {
    std::stable_sort(line.tokens.begin(), line.tokens.end(),
                     [](const Token& a, const Token& b) { return total_order_key(a.left) < total_order_key(b.left); });
    take_trailing_marks(line);
  }
  take_marker_columns(lines);
  join_wrapped_parts(lines);
  align_marked_amounts(lines);
  align_dates_set_right(lines);
  align_figures_set_centred(lines);
  align_figures_set_left(lines);
  return lines;
}

std::vector<EdgeGroup> cluster_edges(std::vector<float> positions) {
  std::sort(positions.begin(), positions.end(),
            [](float a, float b) { return total_order_key(a) < total_order_key(b); });
  std::vector<EdgeGroup> groups;
  float first = 0, sum = 0;
  uint32_t count = 0;
  for (float p : positions) {
    if (count > 0 && p - first <= kColumnTolerance) {
      sum += p;
      ++count;
      continue;
    }
    if (count > 0) groups.push_back({sum / static_cast<float>(count), count});
    first = sum = p;
    count = 1;
  }
  if (count > 0) groups.push_back({sum / static_cast<float>(count), count});
  return groups;
}

bool has_a_letter(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const Decoded d = decode_utf8(text, i);
    if (is_alphabetic(d.cp)) return true;
    i += d.len;
  }
  return false;
}

// A column's heading is a few words, not a sentence that mentions one.
constexpr size_t kHeadingChars = 24;

// How close after a figure the words of a sentence go on: a couple of
// spaces; a column of its own stands further off.
constexpr float kSentenceGap = 12.0f;

// A word of at most three letters, all capitals: a credit or debit marker
// or a currency code printed apart from its figure ("CR", "D", "GBP").
static bool is_marker_or_code(std::string_view text) {
  std::string_view t = trim_white(text);
  if (t.empty() || t.size() > 3) return false;
  return std::all_of(t.begin(), t.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; });
}

bool is_filler_token(std::string_view text) {
  std::string_view t = trim_white(text);
  if (t.size() == 3) {
    char a = static_cast<char>(t[0] | 0x20), b = t[1], c = static_cast<char>(t[2] | 0x20);
    if (a == 'n' && ((b == '/' && c == 'a') || ((b | 0x20) == 'i' && c == 'l'))) return true;
  }
  size_t n = 0;
  for (size_t i = 0; i < t.size();) {
    Decoded d = decode_utf8(t, i);
    if (is_alphabetic(d.cp) || is_numeric(d.cp)) return false;
    if (++n > 3) return false;
    i += d.len;
  }
  return n >= 1;
}

// The column a token starting at `left` stands in: the last that starts at
// or left of it.
size_t column_at(const std::vector<float>& columns, float left) {
  size_t column = 0;
  for (size_t c = 0; c < columns.size(); ++c)
    if (columns[c] <= left + kColumnTolerance) column = c;
  return column;
}

std::optional<StatementTable> build_table(const std::vector<TextLine>& lines,
                                          const std::vector<std::vector<size_t>>& rows, float date_x,
                                          float description_x, const std::vector<float>& money_columns,
                                          const std::vector<float>& row_starts, const std::vector<size_t>& heads,
                                          bool described_before) {
  if (rows.empty()) return std::nullopt;
  RunContext ctx{date_x, description_x, &money_columns};
  std::vector<float> lefts;
  for (const auto& row : rows)
    for (size_t li : row)
      for (const auto& t : lines[li].tokens) {
        if (is_amount(t, ctx)) continue;
        if (is_filler_token(t.text) && at_money_column(t.right, money_columns)) continue;
        lefts.push_back(t.left);
      }
  // Rows that go on from the table before keep its column of descriptions,
  // though none of them prints one.
  if (described_before) lefts.push_back(description_x);
  StatementTable table;
  for (const auto& g : cluster_edges(std::move(lefts))) table.columns.push_back(g.x);
  // A payment type printed before the details is the description's first
  // word: the description begins at the leftmost column where rows start.
  const float words_x = row_starts.empty() ? description_x : row_starts.front();
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (!table.date_column && within_column(table.columns[i], date_x)) table.date_column = i;
    if (!table.description_column && within_column(table.columns[i], words_x)) table.description_column = i;
  }
  for (const auto& row : rows) table.lines.insert(table.lines.end(), row.begin(), row.end());
  std::sort(table.lines.begin(), table.lines.end());
  table.lines.erase(std::unique(table.lines.begin(), table.lines.end()), table.lines.end());
  table.page = lines[rows.front().front()].page;
  table.money_columns = money_columns;
  table.rows.reserve(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    const size_t head = r < heads.size() ? heads[r] : 0;
    TableRow out;
    out.page = lines[row.front()].page;
    out.amounts.assign(money_columns.size(), std::nullopt);
    for (size_t k = 0; k < row.size(); ++k) {
      for (const auto& t : lines[row[k]].tokens) {
        if (is_amount(t, ctx)) {
          std::optional<size_t> slot;
          float best = 0;
          for (size_t m = 0; m < money_columns.size(); ++m) {
            float d = std::abs(t.right - money_columns[m]);
            if (d <= kColumnTolerance && (!slot || d < best)) {
              slot = m;
              best = d;
            }
          }
          if (slot && !out.amounts[*slot]) out.amounts[*slot] = AmountCell{money_cents(t.shape), t.text, t.mark};
          continue;
        }
        if (is_filler_token(t.text) && at_money_column(t.right, money_columns)) continue;
        out.cells.push_back(TextCell{column_at(table.columns, t.left), t});
      }
      if (k == head) out.first_line_cells = out.cells.size();
    }
    table.rows.push_back(std::move(out));
  }
  // Transactions are described: a table whose rows print no word at all (a
  // summary's dated line of figures, a list of days and their balances) is
  // no table of them.
  const bool described = std::any_of(table.rows.begin(), table.rows.end(), [&](const TableRow& r) {
    const bool dated = std::any_of(r.cells.begin(), r.cells.end(), [&](const TextCell& c) {
      return is_date(c.token.shape) && table.date_column && c.column == *table.date_column;
    });
    return dated && std::any_of(r.cells.begin(), r.cells.end(), [](const TextCell& c) {
             return !is_date(c.token.shape) && has_a_letter(c.token.text);
           });
  });
  if (!described && !described_before) return std::nullopt;
  return table;
}

// Where a run's columns stand: the date column is the largest group of date
// tokens' left edges; the description column the largest group of words'
// left edges right of it on dated lines; money columns every group of
// amounts' right edges right of the description.
struct RunColumns {
  float date_x = 0;
  float description_x = 0;
  std::vector<float> money_columns;
  // Where dated lines print a word between the date and the description (a
  // payment type such as VIS or DD): a line of a later transaction on the same
  // day prints no date but starts there, and so starts a row.
  std::vector<float> row_starts;
  // Where dated lines print anything left of the descriptions, and where
  // what they print there ends.
  std::vector<float> row_cells;
  // Where the date column prints a day once, the column of the booking
  // dates its later rows print instead.
  std::vector<float> booked_starts;
  std::vector<float> row_cell_rights;
  // The run prints no words of its rows: it goes on from the table before
  // (carried_table.h), whose description column it keeps.
  bool described_before = false;
};

namespace {

// A payment type is a short code printed in capitals or marks (DD, VIS,
// SO, ATM, ")))"): four characters at most, no small letter.
bool is_payment_type(std::string_view text) {
  if (count_code_points(text) > 4) return false;
  for (char ch : text)
    if (ch >= 'a' && ch <= 'z') return false;
  return true;
}

// The description column, past a column of payment types. Where every dated
// line prints a payment type before its details, the two columns hold as
// many dated lines each, and of equal groups the leftmost is taken: that
// would make the types the description and read a later row of the same day
// (which starts at its type) as a wrapped line of the row above. So when the
// chosen group holds only payment types and a group right of it is as large,
// with every dated line that prints a type going on there, that group is the
// description; the types then start rows.
const EdgeGroup* past_payment_types(const std::vector<TextLine>& lines, const std::vector<size_t>& run, size_t from,
                                    size_t to, float date_x, const std::vector<EdgeGroup>& groups,
                                    const EdgeGroup* chosen) {
  const EdgeGroup* details = nullptr;
  for (const auto& g : groups)
    if (g.x > chosen->x + kColumnTolerance && g.count == chosen->count) {
      details = &g;
      break;
    }
  if (!details) return chosen;
  for (size_t p = from; p < to; ++p) {
    const TextLine& line = lines[run[p]];
    if (!is_dated(line, date_x)) continue;
    bool typed = false, goes_on = false;
    for (const auto& t : line.tokens) {
      if (is_money(t.shape)) continue;
      if (within_column(t.left, chosen->x) && !is_date(t.shape)) {
        if (!is_payment_type(t.text)) return chosen;
        typed = true;
      }
      goes_on = goes_on || within_column(t.left, details->x);
    }
    if (typed && !goes_on) return chosen;
  }
  return details;
}

}  // namespace

// Whether the heading over a column of dates (the words on the lines just
// above its first date that stand over its dates) names a booking date.
bool dated_by_booking(const std::vector<TextLine>& lines, const std::vector<size_t>& run, const EdgeGroup& group,
                      const std::vector<std::pair<float, float>>& booking_headings) {
  std::optional<size_t> first;
  float left = 0, right = 0;
  for (size_t li : run)
    for (const auto& t : lines[li].tokens)
      if (is_date(t.shape) && !t.run_before && within_column(t.left, group.x)) {
        if (!first) {
          first = li;
          left = t.left;
          right = t.right;
        }
        left = std::min(left, t.left);
        right = std::max(right, t.right);
      }
  if (!first) return false;
  // The heading may stand on the statement's first page only.
  for (const auto& [from, to] : booking_headings)
    if (from < right && to > left) return true;
  std::string heading;
  for (size_t back = 1; back <= 4 && back <= *first; ++back) {
    const TextLine& above = lines[*first - back];
    if (above.page != lines[*first].page) break;
    // A heading is a few words: a line naming the account above the rows
    // ("CONTA VALOR BPI Nº: 2-6269285-000-001") is none.
    for (const auto& t : above.tokens) {
      if (is_money(t.shape) || t.left >= right || t.right <= left) continue;
      if (count_code_points(t.text) <= kHeadingChars) {
        heading.insert(0, std::string(t.text) + " ");
      } else if (may_be_headings(t)) {
        std::string over;
        for (const auto& w : placed_words(t))
          if (w.left < right && w.right > left) over += std::string(w.text) + " ";
        heading.insert(0, over);
      }
    }
  }
  return names(heading, Term::BookingDate);
}

// Of the groups of dates `groups` beside the booking dates `booked`, the
// fullest that prints each day once, on the first row of the day: each of
// its dates on a line that also prints a booking date, the run's first such
// line among them, and no day printed twice. Nothing where none does.
const EdgeGroup* dated_once_per_day(const std::vector<TextLine>& lines, const std::vector<size_t>& run,
                                    const EdgeGroup& booked, const std::vector<EdgeGroup>& groups,
                                    const std::vector<std::pair<float, float>>& booking_headings) {
  auto date_at = [&](const TextLine& line, float x) -> const Token* {
    for (const auto& t : line.tokens)
      if (is_date(t.shape) && !t.run_before && within_column(t.left, x)) return &t;
    return nullptr;
  };
  const EdgeGroup* best = nullptr;
  for (const auto& g : groups) {
    if (&g == &booked || g.count < 2 || dated_by_booking(lines, run, g, booking_headings)) continue;
    bool first_booked_seen = false, holds = true;
    std::vector<std::string_view> days;
    for (size_t li : run) {
      const Token* own = date_at(lines[li], g.x);
      const Token* booking = date_at(lines[li], booked.x);
      if (booking && !first_booked_seen) {
        first_booked_seen = true;
        holds = own != nullptr;
      }
      if (!own) continue;
      if (!booking || std::find(days.begin(), days.end(), own->text) != days.end()) holds = false;
      days.push_back(own->text);
      if (!holds) break;
    }
    if (holds && first_booked_seen && (!best || g.count > best->count)) best = &g;
  }
  return best;
}

std::optional<RunColumns> find_columns(const std::vector<TextLine>& lines, const std::vector<size_t>& run,
                                       size_t& first_dated, size_t& window_end,
                                       const std::vector<std::pair<float, float>>& booking_headings,
                                       const StatementTable* before) {
  RunColumns c;
  std::vector<float> edges, rights;
  for (size_t li : run)
    for (const auto& t : lines[li].tokens)
      if (is_date(t.shape) && !t.run_before) edges.push_back(t.left);
  auto date_groups = cluster_edges(std::move(edges));
  // Of groups as large, the one whose dates stand on lines with figures: a
  // row's date, not a date in a note below the table.
  std::vector<EdgeGroup> with_figures;
  for (const auto& g : date_groups) {
    uint32_t n = 0;
    for (size_t li : run) {
      const auto& tokens = lines[li].tokens;
      const bool dated = std::any_of(tokens.begin(), tokens.end(), [&](const Token& t) {
        return is_date(t.shape) && !t.run_before && within_column(t.left, g.x);
      });
      n += dated && std::any_of(tokens.begin(), tokens.end(), [](const Token& t) { return is_money(t.shape); });
    }
    with_figures.push_back({g.x, n});
  }
  const EdgeGroup* date_group = largest(date_groups);
  if (!date_group) return std::nullopt;
  // Where some dates stand on lines with figures, the column with most of
  // them: a date in each row's details ("Verwerkingsdatum: 26-06-2025")
  // may be printed as often as the rows' own.
  size_t best = static_cast<size_t>(date_group - date_groups.data());
  for (size_t i = 0; i < date_groups.size(); ++i)
    if (with_figures[i].count > with_figures[best].count ||
        (with_figures[i].count == with_figures[best].count && date_groups[i].count > date_groups[best].count))
      best = i;
  date_group = &date_groups[best];
  // Of two columns of dates as full, the transaction's own rather than the
  // day the bank booked it or counts its interest from ("Value Date",
  // "Posted", "Valuta"), as the headings over them say.
  if (dated_by_booking(lines, run, *date_group, booking_headings)) {
    const EdgeGroup* booked = date_group;
    for (const auto& g : date_groups)
      if (&g != date_group && g.count == date_group->count && !dated_by_booking(lines, run, g, booking_headings)) {
        date_group = &g;
        break;
      }
    // Where none is as full, the transaction's own dates may be printed
    // once for each day, on the day's first row (a day's later rows print
    // only the day the bank booked them).
    if (date_group == booked)
      if (const EdgeGroup* daily = dated_once_per_day(lines, run, *booked, date_groups, booking_headings)) {
        date_group = daily;
        c.booked_starts.push_back(booked->x);
      }
  }
  c.date_x = date_group->x;

  std::optional<size_t> first, last;
  for (size_t p = 0; p < run.size(); ++p)
    if (is_dated(lines[run[p]], c.date_x)) {
      if (!first) first = p;
      last = p;
    }
  if (!first) return std::nullopt;
  first_dated = *first;
  window_end = std::min(*last + 4, run.size());

  edges.clear();
  bool words_on_dated = false;
  for (size_t p = first_dated; p < window_end; ++p) {
    const TextLine& line = lines[run[p]];
    if (!is_dated(line, c.date_x)) continue;
    for (const auto& t : line.tokens)
      if ((std::holds_alternative<shape::Word>(t.shape) || std::holds_alternative<shape::Misc>(t.shape)) &&
          !is_filler_token(t.text) && t.left > c.date_x + kColumnTolerance) {
        edges.push_back(t.left);
        words_on_dated = words_on_dated || is_word(t.shape);
      }
  }
  if (edges.empty()) {
    // The date printed after the words and the figures: the words stand
    // left of it.
    for (size_t p = first_dated; p < window_end; ++p) {
      const TextLine& line = lines[run[p]];
      if (!is_dated(line, c.date_x)) continue;
      for (const auto& t : line.tokens)
        if (is_word(t.shape) && !is_filler_token(t.text) && t.right < c.date_x - kColumnTolerance) {
          edges.push_back(t.left);
          words_on_dated = true;
        }
    }
  }
  auto desc_groups = cluster_edges(std::move(edges));
  const EdgeGroup* desc_group = largest(desc_groups);
  // Dated lines that print no word (only a reference number beside their
  // figures) describe their rows on the lines around them.
  const std::vector<EdgeGroup> dated_groups = desc_groups;
  if (desc_group && !words_on_dated) desc_group = nullptr;
  // Dated lines that print nothing but their dates and figures, in the
  // columns of the table the page before: they go on from it, whatever the
  // lines under them print (a closing's label).
  const std::optional<float> carried =
      desc_group ? std::nullopt : description_carried_over(lines, run, first_dated, window_end, c.date_x, before);
  if (!desc_group && !carried) {
    // Dated lines that print only the date and the figures: the words of
    // their rows stand on the lines around them ("WDL TFR" above, the
    // payee's details below), at the column those lines start at.
    for (size_t p = first_dated; p < window_end; ++p) {
      const TextLine& line = lines[run[p]];
      if (is_dated(line, c.date_x)) continue;
      const Token& opening = line.tokens.front();
      if ((is_word(opening.shape) || std::holds_alternative<shape::Misc>(opening.shape)) &&
          !is_filler_token(opening.text) && opening.left > c.date_x + kColumnTolerance)
        edges.push_back(opening.left);
    }
    desc_groups = cluster_edges(std::move(edges));
    desc_group = largest(desc_groups);
    if (!desc_group) {
      desc_groups = dated_groups;
      desc_group = largest(desc_groups);
    }
  }
  if (carried) {
    c.description_x = *carried;
    c.described_before = true;
  } else {
    if (!desc_group) return std::nullopt;
    desc_group = past_payment_types(lines, run, first_dated, window_end, c.date_x, desc_groups, desc_group);
    c.description_x = desc_group->x;
  }

  edges.clear();
  for (size_t p = first_dated; p < window_end; ++p) {
    const TextLine& line = lines[run[p]];
    if (!is_dated(line, c.date_x)) continue;
    for (const auto& t : line.tokens)
      if (!is_money(t.shape) && !is_date(t.shape) && t.left > c.date_x + kColumnTolerance &&
          t.left < c.description_x - kColumnTolerance)
        edges.push_back(t.left);
  }
  for (const auto& g : cluster_edges(std::move(edges))) c.row_starts.push_back(g.x);
  edges.clear();
  for (size_t p = first_dated; p < window_end; ++p) {
    const TextLine& line = lines[run[p]];
    if (!is_dated(line, c.date_x)) continue;
    for (const auto& t : line.tokens)
      if (!is_money(t.shape) && t.left < c.description_x - kColumnTolerance) {
        edges.push_back(t.left);
        rights.push_back(t.right);
      }
  }
  for (const auto& g : cluster_edges(std::move(edges))) c.row_cells.push_back(g.x);
  for (const auto& g : cluster_edges(std::move(rights))) c.row_cell_rights.push_back(g.x);

  // Money columns are looked for from the first line that starts a row to
  // the third line after the last one. A line that starts at a payment type
  // starts a row as a dated one does: a day's later rows print no date, and
  // their amounts must not fall outside the window.
  const std::vector<float> no_money;
  const RunContext starts{c.date_x,     c.description_x,  &no_money,         &c.row_starts,
                          &c.row_cells, &c.booked_starts, &c.row_cell_rights};
  for (size_t p = 0; p < run.size(); ++p)
    if (starts_row(lines[run[p]], starts)) {
      first_dated = std::min(first_dated, p);
      window_end = std::max(window_end, std::min(p + 4, run.size()));
    }
  // The last row's own lines go on as far as its words do (a description
  // wrapped over several lines, then "ENDING BALANCE : 226,057.78" at the
  // description column): their figures stand in the table's columns too.
  while (window_end < run.size() && !starts_row(lines[run[window_end]], starts) &&
         !ends_table(lines[run[window_end]], starts))
    ++window_end;
  // The lines after the last row's start belong to it only up to a line
  // that ends the table (a heading or a footer at the left margin): a figure
  // in a sentence below such a line opens no money column.
  for (size_t p = first_dated; p < window_end; ++p) {
    const TextLine& line = lines[run[p]];
    if (ends_table(line, starts)) {
      bool rows_after = false;
      for (size_t q = p + 1; q < window_end && !rows_after; ++q) rows_after = starts_row(lines[run[q]], starts);
      if (!rows_after) {
        window_end = p;
        break;
      }
    }
  }
  edges.clear();
  // A figure with words after it on its line is part of a sentence (a
  // foreign amount in a note under a purchase: "206.16 US DOLLAR"); a column
  // of nothing but such figures is no money column.
  std::vector<float> standing;
  for (size_t p = first_dated; p < window_end; ++p) {
    const auto& tokens = lines[run[p]].tokens;
    for (size_t i = 0; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if (!is_money(t.shape) || within_column(t.left, c.date_x) || within_column(t.left, c.description_x)) continue;
      edges.push_back(t.right);
      // Words that go on right after it, not at a column of the table's
      // own, make it part of a sentence; words a column's width away (a
      // branch's name printed beside the balance) or at the descriptions'
      // column (a description printed after the figures) do not.
      const Token* next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
      // So does a word it is set right after, in the run's own words ("Cash
      // Out $14.86", "Purchase $10.94" in a row's note), where the line
      // prints another figure after it.
      const Token* prior = i > 0 ? &tokens[i - 1] : nullptr;
      const bool figure_after = std::any_of(tokens.begin() + static_cast<std::ptrdiff_t>(i) + 1, tokens.end(),
                                            [](const Token& k) { return is_money(k.shape); });
      const bool amid_words =
          t.run_after ||
          (next && is_word(next->shape) && !is_marker_or_code(next->text) && next->left - t.right <= kSentenceGap &&
           !within_column(next->left, c.description_x)) ||
          (t.run_before && figure_after && prior && is_word(prior->shape) && t.left - prior->right <= kSentenceGap);
      if (!amid_words) standing.push_back(t.right);
    }
  }
  const auto groups = cluster_edges(std::move(edges));
  auto stands = [&](const EdgeGroup& g) {
    return std::any_of(standing.begin(), standing.end(), [&](float x) { return within_column(x, g.x); });
  };
  for (const auto& g : groups)
    if (g.x > c.description_x && stands(g)) c.money_columns.push_back(g.x);
  // No figure right of the descriptions: they are printed after the
  // figures ("Date | Credits | Debits | Balance | Description").
  if (c.money_columns.empty())
    for (const auto& g : groups)
      if (g.x > c.date_x + kColumnTolerance && g.x < c.description_x && stands(g)) c.money_columns.push_back(g.x);
  if (c.money_columns.empty()) return std::nullopt;
  return c;
}

// Whether a line's words are nothing but a balance's label ("Neuer Saldo",
// "BALANCE CARRIED FORWARD").
bool names_only_a_balance(const TextLine& line) {
  std::string words;
  for (const auto& t : line.tokens)
    if (!is_money(t.shape) && !is_date(t.shape)) words.append(t.text).push_back(' ');
  if (!label_terms(words)) return false;
  const FigureLabel label = figure_label(words);
  return label == FigureLabel::Opening || label == FigureLabel::Closing || label == FigureLabel::Balance;
}

// True when rows print their amounts on their first (dated) line itself;
// false when the amounts mostly come on a later line of a row (a split layout).
bool is_same_line_layout(const std::vector<TextLine>& lines, const std::vector<size_t>& run, const RunContext& ctx) {
  size_t same_line = 0, split = 0;
  bool started_without_amount_since = false;
  for (size_t li : run) {
    const TextLine& line = lines[li];
    bool starts = starts_row(line, ctx);
    bool amount = holds_amount(line, ctx);
    if (amount) {
      if (starts)
        ++same_line;
      else if (started_without_amount_since)
        ++split;
      started_without_amount_since = false;
    } else if (starts) {
      started_without_amount_since = true;
    }
  }
  return split <= same_line;
}

// Where rows print their figures and their date on lines of their own,
// whether each date stands under its figures rather than over them: paired
// with the dated line after it, every figures' line has one and no dated
// line is left over, where paired with the one before, the first figures
// have none and the last date none either.
bool dates_follow_their_figures(const std::vector<TextLine>& lines, const std::vector<size_t>& run,
                                const RunContext& ctx) {
  size_t over = 0, under = 0;  // lines left unpaired each way
  bool date_waiting = false, figures_waiting = false;
  for (size_t li : run) {
    const TextLine& line = lines[li];
    const bool dated = starts_row(line, ctx), figures = holds_amount(line, ctx);
    if (dated && figures) {
      over += date_waiting;
      under += figures_waiting;
      date_waiting = figures_waiting = false;
      continue;
    }
    if (figures) {
      if (date_waiting)
        date_waiting = false;
      else
        ++over;
      under += figures_waiting;
      figures_waiting = true;
    } else if (dated) {
      over += date_waiting;
      date_waiting = true;
      if (figures_waiting)
        figures_waiting = false;
      else
        ++under;
    }
  }
  over += date_waiting;
  under += figures_waiting;
  return under < over;
}

namespace {

std::vector<StatementTable> find_run_tables(const std::vector<TextLine>& lines, const std::vector<size_t>& run,
                                            const std::vector<std::pair<float, float>>& booking_headings,
                                            BandEnds* ends, const std::vector<BandGaps>* elsewhere,
                                            const StatementTable* before);

}  // namespace

std::vector<StatementTable> find_table(const std::vector<TextLine>& lines, const std::vector<size_t>& run,
                                       const std::vector<std::pair<float, float>>& booking_headings) {
  return find_run_tables(lines, run, booking_headings, nullptr, nullptr, nullptr);
}

namespace {

// The tables of one run; where its rows are printed in bands, `ends` (when
// given) says what they leave open at the page's edges.
std::vector<StatementTable> find_run_tables(const std::vector<TextLine>& lines, const std::vector<size_t>& run,
                                            const std::vector<std::pair<float, float>>& booking_headings,
                                            BandEnds* ends, const std::vector<BandGaps>* elsewhere,
                                            const StatementTable* before) {
  std::vector<StatementTable> result;
  size_t first_dated = 0, window_end = 0;
  const auto columns = find_columns(lines, run, first_dated, window_end, booking_headings, before);
  if (!columns) return result;
  const float date_x = columns->date_x, description_x = columns->description_x;
  const std::vector<float>& money_columns = columns->money_columns;
  RunContext ctx{date_x,
                 description_x,
                 &money_columns,
                 &columns->row_starts,
                 &columns->row_cells,
                 &columns->booked_starts,
                 &columns->row_cell_rights};
  const bool same_line_layout = is_same_line_layout(lines, run, ctx);
  const bool date_below = !same_line_layout && dates_follow_their_figures(lines, run, ctx);
  if (same_line_layout)
    if (const auto bands = find_bands(lines, run, ctx, elsewhere)) return band_tables(lines, run, ctx, *bands, ends);

  // Lines become rows: a line with an amount ends a row; in a split layout the
  // dated line and its description lines wait for the amount; a line left of
  // the description column that starts no row ends the table. A line that
  // starts a row is dated, or begins at a payment type like dated lines.
  std::vector<std::vector<size_t>> rows;
  std::vector<size_t> pending;
  bool continuation = false;
  // In the same-line layout, whether a line that starts at `left` goes on the
  // held dated line: it starts at the description column, or where one of the
  // held line's words right of it starts (details printed after a payment type).
  auto goes_on_held_row = [&](float left) {
    if (within_column(left, description_x)) return true;
    for (const auto& t : lines[pending.front()].tokens)
      if (!is_money(t.shape) && t.left > description_x - kColumnTolerance && within_column(left, t.left)) return true;
    return false;
  };
  // The words at the top of a page that go on from the last row of the page
  // before ("Periode 01-07-2025 - 01-08" in its details) are the table's,
  // not lines of the statement's own.
  std::vector<size_t> carried_over;
  auto finish = [&] {
    if (auto t = build_table(lines, rows, date_x, description_x, money_columns, columns->row_starts, {},
                             columns->described_before)) {
      if (result.empty() && !carried_over.empty()) {
        t->lines.insert(t->lines.end(), carried_over.begin(), carried_over.end());
        std::sort(t->lines.begin(), t->lines.end());
        t->lines.erase(std::unique(t->lines.begin(), t->lines.end()), t->lines.end());
      }
      result.push_back(std::move(*t));
    }
  };
  for (size_t li : run) {
    const TextLine& line = lines[li];
    bool starts = starts_row(line, ctx);
    float first_left = line.tokens.front().left;
    if (ends_table(line, ctx)) {
      finish();
      rows.clear();
      pending.clear();
      continuation = false;
      carried_over.clear();
      continue;
    }
    if (rows.empty() && pending.empty() && result.empty() && !starts && within_column(first_left, description_x) &&
        std::none_of(line.tokens.begin(), line.tokens.end(), [](const Token& t) { return is_money(t.shape); }))
      carried_over.push_back(li);
    if (date_below) {
      // Each row begins at its figures and takes the dated line under them.
      if (holds_amount(line, ctx) || rows.empty())
        rows.push_back({li});
      else
        rows.back().push_back(li);
      continue;
    }
    if (holds_amount(line, ctx)) {
      if (names_only_a_balance(line)) {
        // "Neuer Saldo -705,90" under a row's wrapped details is a line of
        // its own, whatever the lines above it were waiting for.
        rows.push_back({li});
        pending.clear();
        continuation = same_line_layout;
      } else if (same_line_layout && !starts && !pending.empty() && goes_on_held_row(first_left)) {
        // A wrapped row: its first line (and any description lines
        // under it) printed no amount, and the amount line goes on at the
        // description column, so the date and the first words are this row's.
        pending.push_back(li);
        rows.push_back(std::move(pending));
        pending.clear();
        continuation = true;
      } else if (same_line_layout || starts) {
        rows.push_back({li});
        pending.clear();
        continuation = same_line_layout;
      } else {
        pending.push_back(li);
        rows.push_back(std::move(pending));
        pending.clear();
        continuation = false;
      }
      continue;
    }
    if (!same_line_layout) {
      if (starts)
        pending.assign(1, li);
      else if (!pending.empty() && within_column(first_left, description_x))
        pending.push_back(li);
      continue;
    }
    // A first line without an amount is held in case an amount line at the
    // description column follows and finishes it; any other line lets it go.
    if (starts) {
      pending.assign(1, li);
      continuation = false;
      continue;
    }
    if (!continuation) {
      if (!pending.empty() && goes_on_held_row(first_left))
        pending.push_back(li);
      else
        pending.clear();
      continue;
    }
    if (within_column(first_left, description_x) && !rows.empty())
      rows.back().push_back(li);
    else
      continuation = false;
  }
  finish();
  return result;
}

// A run cut at the lines that end a table (a heading or a footer starting at
// the left margin, left of the descriptions, that starts no row), each part
// laid out on its own: the columns of a table are those of its own lines,
// not of a period line or a summary printed under it.
std::vector<std::vector<size_t>> split_at_table_ends(const std::vector<TextLine>& lines, const std::vector<size_t>& run,
                                                     const std::vector<std::pair<float, float>>& booking_headings,
                                                     const std::vector<BandGaps>* elsewhere,
                                                     const StatementTable* before) {
  size_t first_dated = 0, window_end = 0;
  const auto columns = find_columns(lines, run, first_dated, window_end, booking_headings, before);
  if (!columns) return {run};
  const std::vector<float> no_money;
  const RunContext starts{columns->date_x,          columns->description_x, &no_money,
                          &columns->row_starts,     &columns->row_cells,    &columns->booked_starts,
                          &columns->row_cell_rights};
  // A line printed in a band is a row's, wherever it starts.
  const RunContext figures{columns->date_x,     columns->description_x,  &columns->money_columns,  &columns->row_starts,
                           &columns->row_cells, &columns->booked_starts, &columns->row_cell_rights};
  std::vector<size_t> band_lines;
  if (is_same_line_layout(lines, run, figures))
    if (const auto bands = find_bands(lines, run, figures, elsewhere)) band_lines = bands->lines;
  std::vector<std::vector<size_t>> parts(1);
  for (size_t li : run) {
    const TextLine& line = lines[li];
    if (!std::binary_search(band_lines.begin(), band_lines.end(), li) && ends_table(line, starts)) {
      if (!parts.back().empty()) parts.emplace_back();
      continue;
    }
    parts.back().push_back(li);
  }
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

// The tables of the statement; `elsewhere`, where given, is how its tables
// printed in bands space their lines, and `*seen` gathers how the tables
// read in bands do.
std::vector<StatementTable> statement_tables(const std::vector<TextLine>& lines, const std::vector<BandGaps>* elsewhere,
                                             std::vector<BandGaps>* seen) {
  std::vector<StatementTable> tables;
  std::vector<BandEnds> ends;  // one per table
  // Where the statement's headings name a booking date ("Value Date",
  // "Posted"), on whichever page: a table printed without its headings on
  // later pages keeps its columns where they were.
  std::vector<std::pair<float, float>> booking_headings;
  for (const auto& line : lines) {
    if (std::any_of(line.tokens.begin(), line.tokens.end(),
                    [](const Token& t) { return is_money(t.shape) || is_date(t.shape); }))
      continue;
    for (const auto& t : line.tokens) {
      if (count_code_points(t.text) <= kHeadingChars) {
        if (names(t.text, Term::BookingDate)) booking_headings.emplace_back(t.left, t.right);
      } else if (may_be_headings(t)) {
        for (const auto& w : placed_words(t))
          if (names(w.text, Term::BookingDate)) booking_headings.emplace_back(w.left, w.right);
      }
    }
  }
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = start;
    while (end < lines.size() && lines[end].page == lines[start].page) ++end;
    // The rightmost column of the page's rows: the figures of its dated
    // lines, where it has some, not those of a summary printed beside them.
    auto rights_of = [&](bool dated_only) {
      std::vector<float> out;
      for (size_t i = start; i < end; ++i) {
        const auto& tokens = lines[i].tokens;
        if (dated_only && std::none_of(tokens.begin(), tokens.end(),
                                       [](const Token& t) { return is_date(t.shape) && !t.run_before; }))
          continue;
        for (const auto& t : tokens)
          if (is_money(t.shape)) out.push_back(t.right);
      }
      return out;
    };
    std::vector<float> rights = rights_of(true);
    if (rights.empty()) rights = rights_of(false);
    auto groups = cluster_edges(rights);
    std::vector<std::vector<size_t>> runs;
    std::vector<size_t> run;
    if (groups.empty()) {
      for (size_t i = start; i < end; ++i) run.push_back(i);
    } else {
      float m = groups.back().x;
      std::optional<float> min_left;
      for (size_t i = start; i < end; ++i)
        for (const auto& t : lines[i].tokens)
          if (is_money(t.shape) && within_column(t.right, m) && (!min_left || t.left < *min_left)) min_left = t.left;
      // Only a group mean that is not a number leaves no token beside it; then
      // nothing can reach past it.
      float threshold = min_left ? *min_left + kColumnTolerance : INFINITY;
      // A line ends a run where its words run across that column (a
      // heading, a note across the page); words printed wholly right of it
      // (a branch's name, a note beside the balance) are a column of their own.
      for (size_t i = start; i < end; ++i) {
        bool crosses = is_day_balance_line(lines[i]);
        for (const auto& t : lines[i].tokens)
          if (!is_money(t.shape) && t.right > threshold && t.left < m) crosses = true;
        if (crosses) {
          if (!run.empty()) runs.push_back(std::move(run));
          run.clear();
        } else {
          run.push_back(i);
        }
      }
    }
    if (!run.empty()) runs.push_back(std::move(run));
    // The statement's last table so far, which a run of this page may go on.
    auto last_table = [&]() -> const StatementTable* { return tables.empty() ? nullptr : &tables.back(); };
    for (const auto& r : runs)
      for (const auto& part : split_at_table_ends(lines, r, booking_headings, elsewhere, last_table())) {
        BandEnds e;
        const size_t first = tables.size();
        for (auto& t : find_run_tables(lines, part, booking_headings, &e, elsewhere, last_table()))
          tables.push_back(std::move(t));
        if (e.gaps) seen->push_back(*e.gaps);
        ends.resize(tables.size());
        if (tables.size() == first) continue;
        ends[first].before = std::move(e.before);
        ends[first].first_row_opens_above = e.first_row_opens_above;
        ends.back().after = std::move(e.after);
        ends.back().last_row_closes_below = e.last_row_closes_below;
      }
    start = end;
  }
  join_bands_over_pages(lines, tables, ends);
  return tables;
}

}  // namespace

std::vector<StatementTable> find_table_blocks(const std::vector<TextLine>& lines) {
  std::vector<BandGaps> bands;
  std::vector<StatementTable> tables = statement_tables(lines, nullptr, &bands);
  // One statement prints its rows one way: a table the page break cut off
  // one printed in bands is read in bands too, though its rows happen to
  // print nothing over their dated lines, where its gaps part them so.
  if (std::any_of(bands.begin(), bands.end(), [](const BandGaps& g) { return g.shown >= 2; })) {
    const std::vector<BandGaps> elsewhere = std::move(bands);
    bands.clear();
    tables = statement_tables(lines, &elsewhere, &bands);
  }
  return tables;
}

}  // namespace quill
