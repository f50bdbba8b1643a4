#include "banking/pieced_words.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "banking/grid.h"
#include "banking/shapes.h"
#include "banking/unicode_text.h"

namespace quill {
namespace {

// One word of the line, in the run it was printed in.
struct LineWord {
  size_t run = 0;
  std::string_view text;
  float left = 0;
  float right = 0;
};

// Appends the words of `item` to `out`: a line's words are gathered into one
// vector rather than a vector per run, which every run of every line paid.
void append_words_of(const TextItem& item, size_t run, std::vector<LineWord>& out) {
  if (item.words.empty()) {
    out.push_back({run, trim_white(item.text), item.x, item.x + item.width});
    return;
  }
  const std::string_view text = item.text;
  for (const TextWord& w : item.words) out.push_back({run, text.substr(w.begin, w.end - w.begin), w.left, w.right});
}

std::vector<LineWord> words_of(const TextItem& item, size_t run) {
  std::vector<LineWord> out;
  append_words_of(item, run, out);
  return out;
}

// The first or the last of the words `words_of` gives, without writing out
// the others: most runs of a line stand a column apart from the next, which
// their facing words alone show.
LineWord end_word_of(const TextItem& item, size_t run, bool last) {
  if (item.words.empty()) return {run, trim_white(item.text), item.x, item.x + item.width};
  const TextWord& w = last ? item.words.back() : item.words.front();
  return {run, std::string_view(item.text).substr(w.begin, w.end - w.begin), w.left, w.right};
}

// One character other than a digit or white space: a letter, or a mark
// printed between letters ("N O :"). A digit set apart stays apart, so that a
// figure is never made up of numbers the page prints as separate ones.
struct Piece {
  bool is = false;
  bool letter = false;
};

Piece piece_of(std::string_view word) {
  if (word.empty()) return {};
  const Decoded d = decode_utf8(word, 0);
  if (d.len != word.size() || d.cp < 0 || is_white_space(d.cp) || is_numeric(d.cp)) return {};
  return {true, is_alphabetic(d.cp)};
}

// A letter's gap is narrower than this share of the narrowest gap the same
// letters show between words: spaced-out text prints its letters a third to
// a half of a word's gap apart, while letters that are words of their own
// ("J R R Tolkien") stand as far apart as the words beside them.
constexpr float kLetterGapOfWordGap = 0.6f;
// A gap counts as one between words, beside pieces whose own gaps are the
// narrowest, when it is at least this many times theirs.
constexpr float kWordGapOverLetterGap = 2.0f;

// Which gaps of the line join the words on either side (join[k] joins word k
// and word k + 1): within a stretch of pieces, those plainly narrower than
// the gaps the stretch shows between its words and at its ends.
void letter_gaps(const std::vector<LineWord>& words, std::vector<bool>& join) {
  const size_t n = words.size();
  join.assign(n > 0 ? n - 1 : 0, false);
  // Every line of every page is looked at: its pieces are kept in room the
  // thread holds on to, not in a vector of their own.
  thread_local std::vector<Piece> pieces;
  pieces.assign(n, Piece{});
  for (size_t k = 0; k < n; ++k) pieces[k] = piece_of(words[k].text);
  auto gap = [&](size_t k) { return words[k + 1].left - words[k].right; };
  for (size_t s = 0; s < n;) {
    if (!pieces[s].is) {
      ++s;
      continue;
    }
    size_t e = s;
    while (e + 1 < n && pieces[e + 1].is) ++e;
    if (e > s) {
      float narrowest = gap(s);
      for (size_t k = s; k < e; ++k) narrowest = std::min(narrowest, gap(k));
      // The stretch's words are told apart by its ends and by its own gaps
      // plainly wider than its narrowest.
      std::optional<float> word_gap;
      auto take = [&](float g) { word_gap = word_gap ? std::min(*word_gap, g) : g; };
      if (s > 0) take(gap(s - 1));
      if (e + 1 < n) take(gap(e));
      for (size_t k = s; k < e; ++k)
        if (gap(k) >= kWordGapOverLetterGap * std::max(narrowest, 0.01f)) take(gap(k));
      if (word_gap) {
        // Only a stretch joined into a word of two letters or more is a
        // word: marks alone ("- -") stay as printed.
        for (size_t k = s; k < e;) {
          size_t last = k;
          while (last < e && words[last].run == words[last + 1].run && gap(last) <= kLetterGapOfWordGap * *word_gap)
            ++last;
          size_t letters = 0;
          for (size_t m = k; m <= last; ++m) letters += pieces[m].letter ? 1 : 0;
          if (letters >= 2)
            for (size_t m = k; m < last; ++m) join[m] = true;
          k = last + 1;
        }
      }
    }
    s = e + 1;
  }
}

// A run of its words, each joined to the next where `join` says: the
// words' texts written one after another, each word a space from the next.
TextItem run_of(const TextItem& like, const std::vector<LineWord>& words, const std::vector<bool>& join, size_t from,
                size_t to) {
  TextItem item{std::string(), words[from].left, like.y, 0, like.page};
  std::vector<TextWord> out;
  for (size_t k = from; k < to; ++k) {
    const bool glued = k > from && join[k - 1];
    if (k > from && !glued) item.text.push_back(' ');
    const auto begin = static_cast<uint32_t>(item.text.size());
    item.text += words[k].text;
    const auto end = static_cast<uint32_t>(item.text.size());
    if (glued)
      out.back() = {out.back().begin, end, out.back().left, words[k].right};
    else
      out.push_back({begin, end, words[k].left, words[k].right});
  }
  item.width = words[to - 1].right - item.x;
  if (out.size() > 1) item.words = std::move(out);
  return item;
}

// Two runs stand a word's gap apart when the gap between them is at most this
// many characters as wide as the two words that face each other print: a
// layout sets a column at least several characters from the next.
constexpr float kWordGapInCharacters = 1.5f;

bool a_word_apart(const LineWord& a, const LineWord& b) {
  const size_t chars = count_code_points(a.text) + count_code_points(b.text);
  if (chars == 0) return false;
  const float advance = (a.right - a.left + b.right - b.left) / static_cast<float>(chars);
  return b.left - a.right <= kWordGapInCharacters * advance;
}

bool has_ascii_digit(std::string_view word) {
  return std::any_of(word.begin(), word.end(), [](char c) { return is_ascii_digit(c); });
}

// A date's parts printed as runs of their own are at most this many runs:
// as many as a date has words ("1 de enero de 2026").
constexpr size_t kDateRuns = 5;

// The run `a` joined with the runs of `runs` from `from` on, where together
// they print one date across every gap between them: a date token of the
// joined run begins in `a` and ends in the last run joined. Answers the
// joined run and the place after its last run.
std::optional<std::pair<TextItem, size_t>> one_date_across(const TextItem& a, const std::vector<const TextItem*>& runs,
                                                           size_t from) {
  // The first run after `a` decides most lines: none follows, or it stands
  // farther than a word's gap, and nothing is joined.
  if (from >= runs.size() || !a_word_apart(end_word_of(a, 0, true), end_word_of(*runs[from], from, false)))
    return std::nullopt;
  std::vector<LineWord> words = words_of(a, 0);
  const LineWord first = words.back();
  bool digit = has_ascii_digit(first.text);
  for (size_t j = from; j < runs.size() && j - from + 2 <= kDateRuns; ++j) {
    const std::vector<LineWord> next = words_of(*runs[j], j);
    if (!a_word_apart(words.back(), next.front())) return std::nullopt;
    words.insert(words.end(), next.begin(), next.end());
    for (const LineWord& w : next) digit = digit || has_ascii_digit(w.text);
    if (!digit) continue;
    TextItem joined = run_of(a, words, std::vector<bool>(words.size() - 1, false), 0, words.size());
    std::vector<Token> tokens;
    cut_into_tokens(joined, tokens);
    const float reaches = next.front().right;
    if (std::any_of(tokens.begin(), tokens.end(),
                    [&](const Token& t) { return is_date(t.shape) && t.left <= first.left && t.right >= reaches; }))
      return std::make_pair(std::move(joined), j + 1);
  }
  return std::nullopt;
}

const TextItem* keep(TextItem item, std::vector<std::shared_ptr<const std::string>>& owned) {
  auto held = std::make_shared<const TextItem>(std::move(item));
  owned.emplace_back(held, &held->text);
  return held.get();
}

}  // namespace

std::vector<const TextItem*> join_pieced_runs(const std::vector<const TextItem*>& runs,
                                              std::vector<std::shared_ptr<const std::string>>& owned) {
  // Every line of every page is looked at: its words, the gaps that join
  // them and its runs once joined are kept in room the thread holds on to,
  // not in vectors of their own. (Nothing called below comes back here.)
  thread_local std::vector<LineWord> words;
  thread_local std::vector<bool> join;
  thread_local std::vector<const TextItem*> lettered;
  words.clear();
  lettered.clear();
  for (size_t r = 0; r < runs.size(); ++r) append_words_of(*runs[r], r, words);
  letter_gaps(words, join);
  for (size_t k = 0; k < words.size();) {
    size_t end = k;
    bool joined = false;
    while (end < words.size() && words[end].run == words[k].run) {
      if (end > k && join[end - 1]) joined = true;
      ++end;
    }
    const TextItem& run = *runs[words[k].run];
    lettered.push_back(joined ? keep(run_of(run, words, join, k, end), owned) : &run);
    k = end;
  }
  std::vector<const TextItem*> out;
  out.reserve(lettered.size());
  for (size_t i = 0; i < lettered.size();) {
    const TextItem* run = lettered[i++];
    while (auto date = one_date_across(*run, lettered, i)) {
      run = keep(std::move(date->first), owned);
      i = date->second;
    }
    out.push_back(run);
  }
  return out;
}

}  // namespace quill
