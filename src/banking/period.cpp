// Date order and statement period; see period.h.
#include "banking/period.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <span>

#include "banking/unicode_text.h"
#include "banking/vocabulary.h"
#include "base/time_text.h"

namespace quill {
namespace {

// The day exists in some year (29 February counts).
bool exists_in_some_year(uint32_t month, uint32_t day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= (month == 2 ? 29u : days_in_month(2001, month));
}

struct DayMonth {
  uint32_t day;
  uint32_t month;
};

// A token read under an order, when usable.
std::optional<DayMonth> read_under(const DateToken& t, DateOrder order) {
  DayMonth r{t.first, t.second};
  if (!t.order_known && order == DateOrder::MonthFirst) r = {t.second, t.first};
  if (r.day < 1 || r.day > 31 || r.month < 1 || r.month > 12) return std::nullopt;
  return r;
}

// A full date read under an order, when usable and existing in its year.
std::optional<CalendarDate> full_date(const DateToken& t, DateOrder order) {
  if (!t.year) return std::nullopt;
  auto r = read_under(t, order);
  if (!r || !date_exists(*t.year, r->month, r->day)) return std::nullopt;
  return CalendarDate{*t.year, r->month, r->day};
}

bool ambiguous(const DateToken& t) {
  return !t.order_known && t.first != t.second;
}

// The date of `count` words from `at`, joined by single spaces and stripped
// of commas, hyphens, dots and semicolons at both ends, as find_full_dates
// reads its windows; nothing when the window runs past the line.
std::optional<DateToken> window_date(const std::vector<std::string_view>& words, size_t at, size_t count) {
  if (at + count > words.size()) return std::nullopt;
  std::string window;
  for (size_t k = 0; k < count; ++k) {
    if (k) window.push_back(' ');
    window.append(words[at + k]);
  }
  std::string_view s = window;
  auto junk = [](char c) { return c == ',' || c == '-' || c == '.' || c == ';'; };
  while (!s.empty() && junk(s.front())) s.remove_prefix(1);
  while (!s.empty() && junk(s.back())) s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  return parse_date_token(s);
}

// A window's date written with a month name (the form says which number is the day).
std::optional<DateToken> named_date(const std::vector<std::string_view>& words, size_t at, size_t count) {
  auto d = window_date(words, at, count);
  if (!d || !d->order_known) return std::nullopt;
  return d;
}

bool joins_period(std::string_view word) {
  return word == "to" || word == "To" || word == "TO" || word == "-" || word == "until" || word == "Until" ||
         word == "UNTIL";
}

// A line whose words outside its dates are all among the words that label
// a date as the statement's own (its date, its period, the day it was
// printed or the balance it closes on, and the labels of the account's
// numbers printed beside them: Term::DatesStatement), or numbers (a page, an
// account number, an amount), dates the statement; any other word makes the
// line a sentence about something else ("From 15 May 2024 our fees change",
// "Payment due date 25/03/2024", "Next statement 9 April 2024"), whose dates
// never date the statement. The words that join a period's two ends
// (Term::JoinsPeriod) date it only on a line that prints both ends ("From 15
// May 2024" alone is no period).

// A word of nothing but digits and punctuation: a page or account number, an
// amount, a date the other readers did not take.
bool number_like(std::string_view w) {
  bool digit = false;
  for (char c : w) {
    if (is_ascii_digit(c)) {
      digit = true;
    } else if (static_cast<unsigned char>(c) >= 0x80 || is_ascii_letter(c)) {
      return false;
    }
  }
  return digit;
}

std::string_view strip_punctuation(std::string_view w) {
  auto junk = [](char c) {
    return c == ',' || c == '.' || c == ';' || c == ':' || c == '-' || c == '/' || c == '*' || c == '#' || c == '"' ||
           c == '\'' || c == '[' || c == ']';
  };
  while (!w.empty() && junk(w.front())) w.remove_prefix(1);
  while (!w.empty() && junk(w.back())) w.remove_suffix(1);
  return w;
}

}  // namespace

bool dates_the_statement(std::string_view line, size_t dates_on_line) {
  const auto words = date_words(line);
  std::vector<bool> covered(words.size(), false);
  // The words that make up the line's dates, with or without a year, the
  // longest reading first: what is left is the line's label.
  for (size_t w = 0; w < words.size();) {
    size_t taken = 0;
    for (size_t size = 3; size >= 1 && taken == 0; --size)
      if (window_date(words, w, size)) taken = size;
    if (taken == 0) {
      ++w;
      continue;
    }
    for (size_t k = 0; k < taken; ++k) covered[w + k] = true;
    w += taken;
  }
  for (size_t w = 0; w < words.size(); ++w) {
    if (covered[w]) continue;
    const std::string_view word = strip_punctuation(words[w]);
    if (word.empty() || number_like(word)) continue;
    if (is_word_for(word, Term::DatesStatement)) continue;
    if (dates_on_line >= 2 && is_word_for(word, Term::JoinsPeriod)) continue;
    return false;
  }
  return true;
}

int64_t day_number(const CalendarDate& d) {
  // Days from civil (proleptic Gregorian), valid for every 32-bit year.
  int64_t y = static_cast<int64_t>(d.year) - (d.month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t m = d.month;
  int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d.day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool date_exists(int32_t year, uint32_t month, uint32_t day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

namespace {

std::vector<DateToken> period_dates_of(std::string_view line) {
  std::vector<DateToken> found = find_full_dates(line);
  if (found.size() != 1) return found;
  const auto words = date_words(line);
  for (size_t i = 0; i + 3 < words.size(); ++i) {
    auto start = named_date(words, i, 2);
    if (!start || start->year || !joins_period(words[i + 2])) continue;
    auto end = named_date(words, i + 3, 3);
    if (!end || !end->year || !(*end == found.front())) continue;
    const bool before_end = start->second < end->second || (start->second == end->second && start->first < end->first);
    start->year = before_end ? *end->year : *end->year - 1;
    return {*start, *end};
  }
  return found;
}

}  // namespace

std::vector<DateToken> find_period_dates(std::string_view line) {
  return PeriodDatesMemo::answer(line, period_dates_of);
}

DateOrder decide_date_order(const std::vector<DateToken>& row_tokens,
                            const std::vector<std::vector<DateToken>>& line_dates) {
  bool month_first_vote = false, day_first_vote = false;
  auto vote = [&](const DateToken& t) {
    if (t.order_known) return;
    bool df = read_under(t, DateOrder::DayFirst).has_value();
    bool mf = read_under(t, DateOrder::MonthFirst).has_value();
    if (mf && !df) month_first_vote = true;
    if (df && !mf) day_first_vote = true;
  };
  for (const auto& t : row_tokens) vote(t);
  for (const auto& line : line_dates)
    for (const auto& t : line) vote(t);
  if (month_first_vote) return day_first_vote ? DateOrder::Undecided : DateOrder::MonthFirst;
  if (day_first_vote) return DateOrder::DayFirst;

  auto df = dates_fit_order(row_tokens, DateOrder::DayFirst);
  auto mf = dates_fit_order(row_tokens, DateOrder::MonthFirst);
  if (df && !mf) return DateOrder::DayFirst;
  if (mf && !df) return DateOrder::MonthFirst;
  if (df && mf && *df != *mf) return *df < *mf ? DateOrder::DayFirst : DateOrder::MonthFirst;
  bool any_ambiguous = false;
  for (const auto& t : row_tokens) any_ambiguous = any_ambiguous || ambiguous(t);
  for (const auto& line : line_dates)
    for (const auto& t : line) any_ambiguous = any_ambiguous || ambiguous(t);
  return any_ambiguous ? DateOrder::Undecided : DateOrder::DayFirst;
}

std::optional<int64_t> dates_fit_order(const std::vector<DateToken>& row_tokens, DateOrder order) {
  if (row_tokens.empty()) return 0;
  std::optional<CalendarDate> first, previous;
  int32_t walk_year = 2001;
  for (const auto& t : row_tokens) {
    auto r = read_under(t, order);
    if (!r || !exists_in_some_year(r->month, r->day)) return std::nullopt;
    CalendarDate placed;
    if (!first) {
      placed = {date_exists(2001, r->month, r->day) ? 2001 : 2000, r->month, r->day};
      first = placed;
    } else {
      placed = {date_exists(walk_year, r->month, r->day) ? walk_year : 2000, r->month, r->day};
      if (placed < *previous) {
        ++walk_year;
        if (!date_exists(walk_year, r->month, r->day)) return std::nullopt;
        placed = {walk_year, r->month, r->day};
      }
    }
    previous = placed;
  }
  return day_number(*previous) - day_number(*first);
}

std::optional<CalendarDate> place_in_period(const std::optional<DateToken>& token, DateOrder order,
                                            const CalendarDate& from, const CalendarDate& to) {
  if (!token) return std::nullopt;
  auto r = read_under(*token, order);
  if (!r) return std::nullopt;
  if (token->year) {
    if (!date_exists(*token->year, r->month, r->day)) return std::nullopt;
    return CalendarDate{*token->year, r->month, r->day};
  }
  std::optional<CalendarDate> best;
  int64_t best_distance = 0;
  int64_t lo = day_number(from), hi = day_number(to);
  for (int64_t y = static_cast<int64_t>(from.year) - 1; y <= static_cast<int64_t>(to.year) + 1; ++y) {
    if (y < std::numeric_limits<int32_t>::min() || y > std::numeric_limits<int32_t>::max()) continue;
    if (!date_exists(static_cast<int32_t>(y), r->month, r->day)) continue;
    CalendarDate c{static_cast<int32_t>(y), r->month, r->day};
    int64_t n = day_number(c);
    int64_t distance = n < lo ? lo - n : (n > hi ? n - hi : 0);
    if (!best || distance < best_distance) {
      best = c;
      best_distance = distance;
    }
  }
  return best;
}

std::vector<RowYear> relative_years(const std::vector<std::optional<DateToken>>& row_tokens, DateOrder order) {
  std::vector<RowYear> out;
  out.reserve(row_tokens.size());
  std::optional<CalendarDate> previous;
  for (const auto& token : row_tokens) {
    std::optional<DayMonth> r;
    if (token) r = read_under(*token, order);
    if (!r) {
      out.emplace_back(std::monostate{});
      continue;
    }
    if (token->year) {
      if (date_exists(*token->year, r->month, r->day))
        out.emplace_back(OwnDate{CalendarDate{*token->year, r->month, r->day}});
      else
        out.emplace_back(std::monostate{});
      continue;
    }
    CalendarDate rel{0, r->month, r->day};
    if (previous) {
      const CalendarDate& p = *previous;
      auto gap = [&](int64_t y) {
        return std::llabs((y - p.year) * 372 + static_cast<int64_t>(r->month * 31 + r->day) -
                          static_cast<int64_t>(p.month * 31 + p.day));
      };
      int64_t before = gap(static_cast<int64_t>(p.year) - 1), same = gap(p.year),
              after = gap(static_cast<int64_t>(p.year) + 1);
      if (after < same && after < before)
        rel.year = p.year + 1;
      else if (same < before)
        rel.year = p.year;
      else
        rel.year = p.year - 1;
    }
    previous = rel;
    out.emplace_back(RelativeDate{rel});
  }
  return out;
}

AppliedOrder apply_date_order(const std::vector<std::optional<DateToken>>& row_tokens,
                              const std::vector<std::vector<DateToken>>& line_dates, DateOrder order) {
  AppliedOrder none;
  none.row_dates.assign(row_tokens.size(), std::nullopt);

  std::vector<CalendarDate> anchors;
  for (const auto& line : line_dates)
    for (const auto& t : line)
      if (auto d = full_date(t, order)) anchors.push_back(*d);
  if (anchors.empty()) return none;

  // Ranges: lines with exactly two dates, the first strictly before the second.
  struct Best {
    size_t inside;
    int64_t days;
    AppliedOrder result;
  };
  std::optional<Best> best;
  for (const auto& line : line_dates) {
    if (line.size() != 2) continue;
    auto from = full_date(line[0], order), to = full_date(line[1], order);
    if (!from || !to || !(*from < *to)) continue;
    AppliedOrder placed;
    placed.statement_date = *to;
    size_t dated = 0, inside = 0;
    for (const auto& t : row_tokens) {
      auto d = place_in_period(t, order, *from, *to);
      if (d) {
        ++dated;
        if (!(*d < *from) && !(*to < *d)) ++inside;
      }
      placed.row_dates.push_back(d);
    }
    if (inside * 2 <= dated) continue;
    int64_t days = day_number(*to) - day_number(*from);
    // Later lines win ties, so a later candidate replaces an equal one.
    if (!best || inside > best->inside || (inside == best->inside && days <= best->days))
      best = Best{inside, days, std::move(placed)};
  }
  if (best) return std::move(best->result);

  // Anchors.
  std::vector<RowYear> years = relative_years(row_tokens, order);
  bool any_relative = false;
  int64_t min_year = 0, max_year = 0;
  for (const auto& y : years) {
    if (const auto* r = std::get_if<RelativeDate>(&y)) {
      if (!any_relative) min_year = max_year = r->date.year;
      min_year = std::min<int64_t>(min_year, r->date.year);
      max_year = std::max<int64_t>(max_year, r->date.year);
      any_relative = true;
    }
  }
  std::optional<int64_t> best_gap;
  AppliedOrder chosen = none;
  for (const auto& anchor : anchors) {
    int64_t anchor_day = day_number(anchor);
    auto moved = [&](const RelativeDate& r, int64_t offset) -> std::optional<CalendarDate> {
      int64_t y = r.date.year + offset;
      if (y < std::numeric_limits<int32_t>::min() || y > std::numeric_limits<int32_t>::max()) return std::nullopt;
      if (!date_exists(static_cast<int32_t>(y), r.date.month, r.date.day)) return std::nullopt;
      return CalendarDate{static_cast<int32_t>(y), r.date.month, r.date.day};
    };
    std::optional<int64_t> best_offset;
    int64_t best_score = 0;
    for (int64_t offset = anchor.year - max_year - 1; offset <= anchor.year - min_year + 1; ++offset) {
      int64_t score = 0;
      for (const auto& y : years)
        if (const auto* r = std::get_if<RelativeDate>(&y))
          if (auto d = moved(*r, offset)) score = std::max<int64_t>(score, std::llabs(day_number(*d) - anchor_day));
      if (!best_offset || score < best_score) {
        best_offset = offset;
        best_score = score;
      }
    }
    AppliedOrder placed;
    placed.statement_date = anchor;
    std::optional<CalendarDate> latest;
    for (const auto& y : years) {
      std::optional<CalendarDate> d;
      if (const auto* own = std::get_if<OwnDate>(&y)) d = own->date;
      if (const auto* r = std::get_if<RelativeDate>(&y)) d = moved(*r, *best_offset);
      if (d && (!latest || *latest < *d)) latest = d;
      placed.row_dates.push_back(d);
    }
    if (!latest || anchor < *latest) continue;
    int64_t gap = anchor_day - day_number(*latest);
    if (!best_gap || gap < *best_gap) {
      best_gap = gap;
      chosen = std::move(placed);
    }
  }
  return chosen;
}

DatedRows resolve_row_dates(const std::vector<RowToDate>& rows, const std::vector<std::string>& other_lines,
                            int64_t opening) {
  std::vector<std::optional<DateToken>> tokens;
  std::vector<DateToken> present;
  tokens.reserve(rows.size());
  for (const auto& row : rows) {
    std::optional<DateToken> t;
    if (row.date) t = parse_printed_date(*row.date);
    if (t) present.push_back(*t);
    tokens.push_back(t);
  }
  // Every line's dates vote on the order in which the statement writes its
  // numbers, but only a line that dates the statement (its period, its date,
  // the day it was printed) places its rows and gives its date: a date in a
  // sentence about something else ("From 15 May 2024 our fees change") is no
  // date of this statement, however near it lies.
  std::vector<std::vector<DateToken>> line_dates, dating_lines;
  line_dates.reserve(other_lines.size());
  for (const auto& line : other_lines) {
    line_dates.push_back(find_period_dates(line));
    if (!line_dates.back().empty() && dates_the_statement(line, line_dates.back().size()))
      dating_lines.push_back(line_dates.back());
  }

  DateOrder order = decide_date_order(present, line_dates);
  AppliedOrder applied;
  if (order == DateOrder::Undecided)
    applied.row_dates.assign(rows.size(), std::nullopt);
  else
    applied = apply_date_order(tokens, dating_lines, order);
  // Nothing dates the statement, but a row printed with its year is dated by
  // its own print: it keeps that date, the others stay open.
  if (order != DateOrder::Undecided && !applied.statement_date) {
    const std::vector<RowYear> years = relative_years(tokens, order);
    for (size_t i = 0; i < years.size(); ++i)
      if (const auto* own = std::get_if<OwnDate>(&years[i])) applied.row_dates[i] = own->date;
  }

  DatedRows out;
  out.statement_date = applied.statement_date;
  out.rows.reserve(rows.size());
  int64_t running = opening;
  for (size_t i = 0; i < rows.size(); ++i) {
    const RowToDate& r = rows[i];
    bool ok =
        r.direction == Direction::In ? add_cents(running, r.amount, running) : sub_cents(running, r.amount, running);
    if (!ok) out.overflow = true;
    StatementRow row;
    if (applied.row_dates[i]) row.occurred_on = date_text(*applied.row_dates[i]);
    std::string_view desc = trim_white(r.description);
    if (!desc.empty()) row.description = std::string(desc);
    row.amount = r.amount;
    row.balance_after = running;
    row.direction = r.direction;
    out.rows.push_back(std::move(row));
  }
  return out;
}

}  // namespace quill
