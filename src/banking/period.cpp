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

// A word right before a period's end: a dash, or one of the words that
// lead to it ("to", "bis", "au", "al", "até").
bool joins_period(std::string_view word) {
  return word == "-" || is_word_for(word, Term::EndsPeriod);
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

// Which of the words make up the line's dates, with or without a year, the
// longest reading first: what is left is the line's label. A word of the
// label is no part of a date, though a few are month names somewhere
// (French "du", Spanish "de").
std::vector<bool> words_of_dates(const std::vector<std::string_view>& words) {
  std::vector<bool> covered(words.size(), false);
  for (size_t w = 0; w < words.size();) {
    const std::string_view bare = strip_punctuation(words[w]);
    if (is_word_for(bare, Term::DatesStatement) || is_word_for(bare, Term::JoinsPeriod)) {
      ++w;
      continue;
    }
    size_t taken = 0;
    for (size_t size = date_window_words(words, w); size >= 1 && taken == 0; --size)
      if (window_date(words, w, size)) taken = size;
    if (taken == 0) {
      ++w;
      continue;
    }
    for (size_t k = 0; k < taken; ++k) covered[w + k] = true;
    w += taken;
  }
  return covered;
}

// Whether the words besides a date's are its time of day alone, after the
// word that joins them or not ("02/05/2019 às 09:13:18h", "5 May 2025 at
// 14:02"): the moment the statement was made, printed as its own date.
bool printed_at(const std::vector<std::string_view>& words, const std::vector<bool>& covered) {
  std::vector<std::string_view> rest;
  for (size_t w = 0; w < words.size(); ++w)
    if (!covered[w]) rest.push_back(words[w]);
  if (rest.empty()) return false;
  // The time's parts are words apart (date_words cuts at ':'); French and
  // Portuguese write the hour's "h" after it ("09:13:18h").
  if (rest.back().ends_with('h') || rest.back().ends_with('H')) rest.back().remove_suffix(1);
  size_t parts = 0;
  while (parts < rest.size() && parts < 3) {
    const std::string_view part = rest[rest.size() - 1 - parts];
    if (part.empty() || part.size() > 2 || !std::all_of(part.begin(), part.end(), is_ascii_digit)) break;
    ++parts;
  }
  if (parts < 2) return false;
  rest.resize(rest.size() - parts);
  std::string joiner;
  for (std::string_view w : rest) joiner.append(joiner.empty() ? "" : " ").append(lower_case(w));
  if (joiner.empty()) return true;
  const auto joiners = phrases_of(Term::JoinsTime);
  return std::find(joiners.begin(), joiners.end(), joiner) != joiners.end();
}

// A run of a line (its words between gaps wider than a few spaces, which
// the line's text marks with a tab) that prints a label of the statement's
// own date and that one date, nothing else: "Emitido el 05/05/2025",
// "Erstellt am 05.05.2025", set apart from the branch's name and the
// statement's frequency printed on the same line. Its date is the
// statement's, though the line as a whole is no dating line. A number or
// any other word in the run makes it something else ("Emitido el
// 05/05/2025 cheque 123"), and so does a label that names another date too
// ("Value date").
std::optional<DateToken> run_statement_date(std::string_view run) {
  const std::vector<DateToken> dates = find_full_dates(run);
  if (dates.size() != 1) return std::nullopt;
  const auto words = date_words(run);
  const std::vector<bool> covered = words_of_dates(words);
  std::string label;
  for (size_t w = 0; w < words.size(); ++w) {
    if (covered[w]) continue;
    const std::string_view word = strip_punctuation(words[w]);
    if (word.empty()) continue;
    if (number_like(word)) return std::nullopt;
    label.append(word).push_back(' ');
  }
  const std::optional<TermSet> terms = label_terms(label);
  if (!terms || !terms->test(static_cast<size_t>(Term::StatementDate))) return std::nullopt;
  TermSet others = *terms;
  others.reset(static_cast<size_t>(Term::StatementDate));
  others.reset(static_cast<size_t>(Term::DatesStatement));
  if (others.any()) return std::nullopt;
  return dates.front();
}

// A line's runs: its words between gaps wider than a few spaces, which the
// line's text marks with a tab.
std::vector<std::string_view> runs_of(std::string_view line) {
  std::vector<std::string_view> out;
  for (size_t from = 0; from <= line.size();) {
    const size_t to = std::min(line.find('\t', from), line.size());
    out.push_back(line.substr(from, to - from));
    from = to + 1;
  }
  return out;
}

// A word of punctuation alone: the brackets and colons a label's period
// is printed between ("( From : 08/02/2026 To : 10/02/2026 )").
bool punctuation_only(std::string_view w) {
  return std::none_of(w.begin(), w.end(), [](char c) {
    return is_ascii_digit(c) || is_ascii_letter(c) || static_cast<unsigned char>(c) >= 0x80;
  });
}

// The period a run prints after a word that names it, where what follows
// that word is the period's two ends, the words that join them and
// punctuation, nothing else: "Transaction Period: From 01/06/2025 To
// 17/11/2025", "Statement of … Account No : 925… for the period ( From :
// 08/02/2026 To : 10/02/2026 )". The words before the label may say more
// than a dating line does (a bank's name, a kind of period), but the label
// says what the two dates are: the statement's period. Between them only
// the words that join a period's ends or label a statement's dates may be
// printed ("Período de … a …"); a run that goes on after the period's end
// ("… to 30/06/2024 our fees change") is a sentence.
std::vector<DateToken> run_period(std::string_view run) {
  const auto words = date_words(run);
  size_t label = words.size();
  for (size_t w = 0; w < words.size(); ++w)
    if (is_printed_phrase(strip_punctuation(words[w]), Term::PeriodLabel, PrintedCase::AnyCase)) label = w;
  if (label + 1 >= words.size()) return {};
  const std::vector<std::string_view> after(words.begin() + static_cast<std::ptrdiff_t>(label) + 1, words.end());
  const std::vector<bool> covered = words_of_dates(after);
  bool past_the_end = false;
  for (size_t w = after.size(); w-- > 0;) {
    if (covered[w]) {
      past_the_end = true;
      continue;
    }
    const std::string_view word = strip_punctuation(after[w]);
    if (punctuation_only(word)) continue;
    if (!past_the_end) return {};
    if (!is_word_for(word, Term::JoinsPeriod) && !is_word_for(word, Term::DatesStatement)) return {};
  }
  const size_t from = static_cast<size_t>(after.front().data() - run.data());
  std::vector<DateToken> dates = find_period_dates(run.substr(from));
  if (dates.size() != 2) return {};
  return dates;
}

// The one period the runs of a line print after its label (two that differ
// date nothing).
std::vector<DateToken> period_of_runs(std::string_view line) {
  std::vector<DateToken> found;
  for (std::string_view run : runs_of(line)) {
    std::vector<DateToken> period = run_period(run);
    if (!period.empty()) {
      if (!found.empty() && !(found[0] == period[0] && found[1] == period[1])) return {};
      found = std::move(period);
    }
  }
  return found;
}

// The parts of a run that each end at a date, its label before it: a line
// of labelled dates set close together ("Due 11 FEB 2024 Issued 04 FEB
// 2024") prints each label beside its own date. Words after the last date
// stay with it.
std::vector<std::string_view> labelled_dates_of_run(std::string_view run) {
  const auto words = date_words(run);
  const std::vector<bool> covered = words_of_dates(words);
  std::vector<std::string_view> out;
  size_t from = 0, last_from = 0;
  for (size_t w = 0; w < words.size(); ++w) {
    if (!covered[w] || (w + 1 < words.size() && covered[w + 1])) continue;
    const size_t end = static_cast<size_t>(words[w].data() - run.data()) + words[w].size();
    out.push_back(run.substr(from, end - from));
    last_from = from;
    from = end;
  }
  if (out.empty()) return {run};
  out.back() = run.substr(last_from);
  return out;
}

// The one date the runs of a line print as the statement's own, where they
// print one (two runs that differ date nothing).
std::optional<DateToken> statement_date_of_runs(std::string_view line) {
  std::optional<DateToken> found;
  for (std::string_view run : runs_of(line))
    for (std::string_view part : labelled_dates_of_run(run))
      if (const auto d = run_statement_date(part)) {
        if (found && !(*found == *d)) return std::nullopt;
        found = d;
      }
  return found;
}

// The one moment the runs of a line print as a date and its time of day
// alone (printed_at), where they print one.
std::optional<DateToken> moment_of_runs(std::string_view line) {
  std::optional<DateToken> found;
  for (std::string_view run : runs_of(line)) {
    const std::vector<DateToken> dates = find_full_dates(run);
    if (dates.size() != 1) continue;
    const auto words = date_words(run);
    if (!printed_at(words, words_of_dates(words))) continue;
    if (found && !(*found == dates.front())) return std::nullopt;
    found = dates.front();
  }
  return found;
}

}  // namespace

bool dates_the_statement(std::string_view line, size_t dates_on_line) {
  const auto words = date_words(line);
  const std::vector<bool> covered = words_of_dates(words);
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

bool names_the_statement_date(std::string_view line) {
  for (std::string_view word : date_words(line))
    if (is_word_for(strip_punctuation(word), Term::StatementDate)) return true;
  return false;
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
  // The start's words: a day and a month, joined by "de" in Spanish and
  // Portuguese ("del 1 de enero al 31 de marzo de 2026").
  for (size_t i = 0; i + 3 < words.size(); ++i) {
    const size_t start_words = date_window_words(words, i) == 5 ? 3 : 2;
    const size_t joiner = i + start_words;
    if (joiner + 1 >= words.size()) continue;
    auto start = named_date(words, i, start_words);
    if (!start || start->year || !joins_period(words[joiner])) continue;
    auto end = named_date(words, joiner + 1, date_window_words(words, joiner + 1));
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

namespace {

// Whether reading the statement's dates under `order` contradicts what it
// prints of its own dates: a period whose ends are no dates under it or
// end before they start, a date of its columns outside the period, a date
// printed with its year after the day it names its own.
bool contradicted_under(const std::vector<DateToken>& tokens, const OwnDates& own, DateOrder order) {
  for (const auto& line : own.dating_lines) {
    if (line.size() != 2) continue;
    const auto from = full_date(line[0], order), to = full_date(line[1], order);
    if (!from || !to || *to < *from) return true;
    for (const auto& t : tokens) {
      const auto d = place_in_period(t, order, *from, *to);
      if (!d || *d < *from || *to < *d) return true;
    }
  }
  for (const auto& printed : own.statement_dates) {
    const auto day = full_date(printed, order);
    if (!day) return true;
    for (const auto& t : tokens) {
      if (!t.year) continue;
      const auto d = full_date(t, order);
      if (!d || *day < *d) return true;
    }
  }
  return false;
}

}  // namespace

DateOrder decide_date_order(const std::vector<DateToken>& row_tokens,
                            const std::vector<std::vector<DateToken>>& line_dates, const OwnDates& own_dates) {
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
  for (DateOrder form : own_dates.forms) (form == DateOrder::MonthFirst ? month_first_vote : day_first_vote) = true;
  if (month_first_vote) return day_first_vote ? DateOrder::Undecided : DateOrder::MonthFirst;
  if (day_first_vote) return DateOrder::DayFirst;

  bool any_ambiguous = false;
  for (const auto& t : row_tokens) any_ambiguous = any_ambiguous || ambiguous(t);
  for (const auto& line : line_dates)
    for (const auto& t : line) any_ambiguous = any_ambiguous || ambiguous(t);
  if (!any_ambiguous) return DateOrder::DayFirst;
  const bool day_first_fails = contradicted_under(row_tokens, own_dates, DateOrder::DayFirst);
  const bool month_first_fails = contradicted_under(row_tokens, own_dates, DateOrder::MonthFirst);
  if (day_first_fails == month_first_fails) return DateOrder::Undecided;
  return day_first_fails ? DateOrder::MonthFirst : DateOrder::DayFirst;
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

std::optional<DateOrder> date_form_order(std::string_view word) {
  word = strip_punctuation(word);
  while (!word.empty() && (word.front() == '(' || word.front() == '[')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == ')' || word.back() == ']')) word.remove_suffix(1);
  if (word.size() < 3 || word.size() > 10) return std::nullopt;
  const size_t first_separator = word.find_first_of("/-.");
  if (first_separator == std::string_view::npos) return std::nullopt;
  const char separator = word[first_separator];
  // Each part one letter repeated: d, t or j a day, m a month (of two, or
  // of one before a year), y, j or a a year (of two or four, last). Two
  // single letters are no form ("t/m" is Dutch for "up to and including").
  std::vector<std::string_view> parts;
  for (size_t start = 0; start <= word.size();) {
    const size_t end = std::min(word.find(separator, start), word.size());
    parts.push_back(word.substr(start, end - start));
    start = end + 1;
  }
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  auto letter_of = [](std::string_view part) -> char {
    if (part.empty()) return 0;
    const char c = static_cast<char>(part.front() | 0x20);
    for (char p : part)
      if (static_cast<char>(p | 0x20) != c) return 0;
    return c;
  };
  const size_t least = parts.size() == 3 ? 1 : 2;
  auto is_day = [&](std::string_view p) {
    const char c = letter_of(p);
    return p.size() >= least && p.size() <= 2 && (c == 'd' || c == 't' || c == 'j');
  };
  auto is_month = [&](std::string_view p) { return p.size() >= least && p.size() <= 2 && letter_of(p) == 'm'; };
  if (parts.size() == 3) {
    const char c = letter_of(parts[2]);
    if ((parts[2].size() != 2 && parts[2].size() != 4) || (c != 'y' && c != 'j' && c != 'a')) return std::nullopt;
  }
  if (is_day(parts[0]) && is_month(parts[1])) return DateOrder::DayFirst;
  if (is_month(parts[0]) && is_day(parts[1])) return DateOrder::MonthFirst;
  return std::nullopt;
}

LineDates line_dates_of(std::string_view line) {
  LineDates out;
  // The line's words are looked up only once it prints a date without its
  // year: most lines print none, and the look-up costs more than the date.
  std::optional<bool> names_a_balance;
  for (std::string_view word : date_words(line)) {
    if (auto form = date_form_order(word)) out.forms.push_back(*form);
    if (names_a_balance == false) continue;
    auto t = parse_date_token(strip_punctuation(word));
    if (!t || t->year || t->order_known) continue;
    if (!names_a_balance)
      names_a_balance = names(line, Term::Opening) || names(line, Term::Closing) || names(line, Term::Balance);
    if (*names_a_balance) out.balance_dates.push_back(*t);
  }
  out.dates = find_period_dates(line);
  out.dates_statement = !out.dates.empty() && dates_the_statement(line, out.dates.size());
  out.names_its_date = out.dates_statement && out.dates.size() == 1 && names_the_statement_date(line);
  if (!out.dates_statement && !out.dates.empty()) out.run_date = statement_date_of_runs(line);
  // A line of dating words may still print the moment it was made ("02/05/2025 at 09:13").
  if (!out.dates.empty() && (!out.dates_statement || out.dates.size() == 1)) out.printed_moment = moment_of_runs(line);
  if (!out.dates_statement && !out.run_date && out.dates.size() >= 2) out.run_period = period_of_runs(line);
  return out;
}

// Every line's full dates (and a balance's dates without their year), each
// line apart, and those the lines that date the statement print of it.
struct PrintedLineDates {
  std::vector<std::vector<DateToken>> all;
  OwnDates own;
};

namespace {

enum class PeriodEnd { Start, End };

// The date a line opens with after a label of one end of a period: a word
// for a date and the word that joins a period's ends, the start's ("From
// Date:", "Date du :", "Fecha desde:") or the end's ("To Date:", "Date au
// :", "Fecha hasta:"), whatever facts the line prints after that date.
std::optional<DateToken> labelled_period_end(std::string_view line, PeriodEnd end) {
  const auto words = date_words(line);
  const std::vector<bool> covered = words_of_dates(words);
  size_t first = 0;
  while (first < words.size() && !covered[first]) ++first;
  if (first == 0 || first == words.size()) return std::nullopt;
  size_t last = first;
  while (last + 1 < words.size() && covered[last + 1]) ++last;
  bool names_a_date = false, joins = false;
  for (size_t w = 0; w < first; ++w) {
    const std::string_view word = strip_punctuation(words[w]);
    if (word.empty()) continue;
    if (is_word_for(word, Term::StatementDate)) {
      names_a_date = true;
      continue;
    }
    const bool ends = is_word_for(word, Term::EndsPeriod);
    if (!joins && is_word_for(word, Term::JoinsPeriod) && ends == (end == PeriodEnd::End)) {
      joins = true;
      continue;
    }
    return std::nullopt;
  }
  if (!names_a_date || !joins) return std::nullopt;
  const size_t stop = static_cast<size_t>(words[last].data() - line.data()) + words[last].size();
  const std::vector<DateToken> dates = find_full_dates(line.substr(0, stop));
  if (dates.size() != 1) return std::nullopt;
  return dates.front();
}

PrintedLineDates printed_line_dates(const std::vector<std::string>& other_lines) {
  PrintedLineDates out;
  std::vector<DateToken> moments;
  out.all.reserve(other_lines.size());
  for (const auto& line : other_lines) {
    LineDates read = LineDatesMemo::answer(line, line_dates_of);
    out.own.forms.insert(out.own.forms.end(), read.forms.begin(), read.forms.end());
    if (read.dates_statement) out.own.dating_lines.push_back(read.dates);
    if (read.names_its_date) out.own.statement_dates.push_back(read.dates.front());
    if (read.run_date) {
      out.own.dating_lines.push_back({*read.run_date});
      out.own.statement_dates.push_back(*read.run_date);
    }
    if (!read.run_period.empty()) out.own.dating_lines.push_back(read.run_period);
    if (read.printed_moment) moments.push_back(*read.printed_moment);
    out.all.push_back(std::move(read.dates));
    out.all.back().insert(out.all.back().end(), read.balance_dates.begin(), read.balance_dates.end());
  }
  // A period printed over two lines, each end after its label at a line's
  // start ("From Date: 01/10/2025  Opening Balance: …" over "To Date:
  // 13/01/2026  Closing Balance: …"): what the lines print after those
  // dates are facts of their own.
  for (size_t i = 0; i + 1 < other_lines.size(); ++i) {
    if (out.all[i].empty() || out.all[i + 1].empty()) continue;
    const auto from = labelled_period_end(other_lines[i], PeriodEnd::Start);
    if (!from) continue;
    if (const auto to = labelled_period_end(other_lines[i + 1], PeriodEnd::End))
      out.own.dating_lines.push_back({*from, *to});
  }
  // The moment the statement was made dates it only where no label names
  // its date: a print time in a page's foot may be written in another
  // order than the statement's own dates ("06/03/2025 10:21:11" under
  // "Tanggal Laporan : 03/06/25").
  if (out.own.statement_dates.empty())
    for (const DateToken& moment : moments) {
      out.own.dating_lines.push_back({moment});
      out.own.statement_dates.push_back(moment);
    }
  return out;
}

}  // namespace

PrintedLineDatesMemo::PrintedLineDatesMemo() : outer_(current()) {
  current() = this;
}

PrintedLineDatesMemo::~PrintedLineDatesMemo() {
  current() = outer_;
}

PrintedLineDatesMemo*& PrintedLineDatesMemo::current() {
  thread_local PrintedLineDatesMemo* scope = nullptr;
  return scope;
}

std::shared_ptr<const PrintedLineDates> PrintedLineDatesMemo::answer(const std::vector<std::string>& other_lines) {
  PrintedLineDatesMemo* scope = current();
  if (scope && scope->dates_ && scope->lines_ == other_lines) return scope->dates_;
  auto dates = std::make_shared<const PrintedLineDates>(printed_line_dates(other_lines));
  if (scope) {
    scope->lines_ = other_lines;
    scope->dates_ = dates;
  }
  return dates;
}

namespace {

std::vector<DateToken> tokens_of(const std::vector<std::string>& texts) {
  std::vector<DateToken> out;
  out.reserve(texts.size());
  for (const auto& text : texts)
    if (auto t = parse_printed_date(text)) out.push_back(*t);
  return out;
}

// The one day the statement names its own under `order`, where its lines
// name one (and not two that differ).
std::optional<CalendarDate> named_statement_date(const OwnDates& own, DateOrder order) {
  std::optional<CalendarDate> found;
  for (const auto& t : own.statement_dates) {
    const auto d = full_date(t, order);
    if (!d || (found && !(*found == *d))) return std::nullopt;
    found = d;
  }
  return found;
}

}  // namespace

bool dates_read_either_way(const std::vector<std::string>& column_dates, const std::vector<std::string>& other_lines) {
  const std::vector<DateToken> tokens = tokens_of(column_dates);
  if (std::none_of(tokens.begin(), tokens.end(), ambiguous)) return false;
  const std::shared_ptr<const PrintedLineDates> printed = PrintedLineDatesMemo::answer(other_lines);
  const PrintedLineDates& lines = *printed;
  if (decide_date_order(tokens, lines.all, lines.own) != DateOrder::Undecided) return false;
  // Without a year anywhere (no line that dates the statement, no date
  // printed with its own), no order would date a row: nothing is guessed.
  return !lines.own.dating_lines.empty() ||
         std::any_of(tokens.begin(), tokens.end(), [](const DateToken& t) { return t.year.has_value(); });
}

DatedRows resolve_row_dates(const std::vector<RowToDate>& rows, const std::vector<std::string>& other_lines,
                            int64_t opening, const std::vector<std::string>& column_dates,
                            const std::optional<std::string>& closing_date) {
  std::vector<std::optional<DateToken>> tokens;
  std::vector<DateToken> present = tokens_of(column_dates);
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
  const std::shared_ptr<const PrintedLineDates> printed = PrintedLineDatesMemo::answer(other_lines);
  const PrintedLineDates& lines = *printed;
  DateOrder order = decide_date_order(present, lines.all, lines.own);
  // The balance a table closes on, dated, is the balance at the period's
  // end: that day places the rows as the end of a printed period would,
  // where no period does. A date without its year is no day to place them by.
  std::vector<std::vector<DateToken>> dating_lines = lines.own.dating_lines;
  if (closing_date)
    if (const auto t = parse_printed_date(*closing_date); t && t->year) dating_lines.push_back({*t});
  AppliedOrder applied;
  if (order == DateOrder::Undecided)
    applied.row_dates.assign(rows.size(), std::nullopt);
  else
    applied = apply_date_order(tokens, dating_lines, order);
  // The date the statement prints as its own is its date, whatever period
  // placed its rows.
  if (order != DateOrder::Undecided && applied.statement_date)
    if (auto named = named_statement_date(lines.own, order)) applied.statement_date = named;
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

namespace {

// The starts of the periods the lines that date the statement print, read
// in `order`, that hold every day from `first` to `last`.
std::vector<CalendarDate> starts_holding(const PrintedLineDates& printed, const CalendarDate& first,
                                         const CalendarDate& last, DateOrder order) {
  std::vector<CalendarDate> out;
  for (const auto& line : printed.own.dating_lines) {
    if (line.size() != 2) continue;
    const auto from = full_date(line[0], order), to = full_date(line[1], order);
    if (from && to && !(first < *from) && !(*to < last)) out.push_back(*from);
  }
  return out;
}

}  // namespace

std::vector<CalendarDate> period_starts_holding(const std::vector<std::string>& other_lines, const CalendarDate& first,
                                                const CalendarDate& last) {
  const std::shared_ptr<const PrintedLineDates> printed = PrintedLineDatesMemo::answer(other_lines);
  std::vector<CalendarDate> out;
  for (const DateOrder order : {DateOrder::DayFirst, DateOrder::MonthFirst}) {
    const std::vector<CalendarDate> starts = starts_holding(*printed, first, last, order);
    out.insert(out.end(), starts.begin(), starts.end());
  }
  return out;
}

bool dates_a_period_start(const std::vector<std::string>& other_lines, const std::vector<std::string>& column_dates,
                          std::string_view date, const CalendarDate& first, const CalendarDate& last) {
  const std::optional<DateToken> token = parse_printed_date(date);
  if (!token) return false;
  const std::shared_ptr<const PrintedLineDates> printed = PrintedLineDatesMemo::answer(other_lines);
  auto at_a_start = [&](DateOrder order) {
    for (const CalendarDate& from : starts_holding(*printed, first, last, order)) {
      const auto placed = place_in_period(token, order, from, from);
      if (!placed) continue;
      const int64_t before = day_number(from) - day_number(*placed);
      if (before == 0 || before == 1) return true;
    }
    return false;
  };
  // The order the rows were dated in, the date itself among the dates that
  // settle it: read the other way, a period and a date a month before it
  // may meet where the page says nothing of the kind.
  std::vector<DateToken> tokens = tokens_of(column_dates);
  tokens.push_back(*token);
  const DateOrder order = decide_date_order(tokens, printed->all, printed->own);
  if (order != DateOrder::Undecided) return at_a_start(order);
  // Where they settle on none, a date one order reads at the start and the
  // other does not is no start.
  return at_a_start(DateOrder::DayFirst) && at_a_start(DateOrder::MonthFirst);
}

}  // namespace quill
