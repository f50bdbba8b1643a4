// The statement's verdict; see verdict.h. A statement without a running
// balance is judged by the opening and closing it prints in pair_verdict.cpp.
#include "banking/verdict.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <tuple>
#include <utility>

#include "banking/dates.h"
#include "banking/meaning.h"
#include "banking/pair_verdict.h"
#include "banking/period.h"
#include "banking/shapes.h"
#include "banking/verdict_parts.h"
#include "banking/vocabulary.h"
#include "base/time_text.h"

namespace quill {

std::string figure_text(int64_t cents) {
  const bool negative = cents < 0;
  // Money never reaches INT64_MIN: it sums printed amounts with checks.
  const uint64_t magnitude = negative ? static_cast<uint64_t>(-cents) : static_cast<uint64_t>(cents);
  std::string units = std::to_string(magnitude / 100);
  for (size_t at = units.size(); at > 3; at -= 3) units.insert(at - 3, ",");
  // A statement read in whole units is told of in them, as it prints them.
  if (WholeFigures::live()) return (negative ? "-" : "") + units;
  char fraction[4];
  std::snprintf(fraction, sizeof fraction, ".%02u", static_cast<unsigned>(magnitude % 100));
  return (negative ? "-" : "") + units + fraction;
}

namespace {

// At most this many located mismatches make a disagreement: more than a
// misprint or a changed figure gives is how a layout read wrongly looks.
constexpr size_t kMostMismatches = 3;

// "page 3", "pages 2–7", "pages 2, 4 and 6–7".
std::string pages_text(std::vector<uint32_t> pages) {
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  std::vector<std::string> runs;
  for (size_t i = 0; i < pages.size();) {
    size_t j = i;
    while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
    // Two pages next to each other are named apart; three or more as a range.
    if (j == i + 1) j = i;
    runs.push_back(j == i ? std::to_string(pages[i]) : std::to_string(pages[i]) + "\u2013" + std::to_string(pages[j]));
    i = j + 1;
  }
  std::string out = pages.size() == 1 ? "page " : "pages ";
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i) out += i + 1 == runs.size() ? " and " : ", ";
    out += runs[i];
  }
  return out;
}

}  // namespace

// One sentence per kind of problem, each with the pages it concerns, in the
// order the kinds are listed.
std::vector<std::string> problem_reasons(const std::vector<StatementProblem>& problems) {
  std::vector<std::string> out;
  const ProblemKind order[] = {ProblemKind::BeforeAnyBalance,
                               ProblemKind::BalanceMismatch,
                               ProblemKind::AmbiguousAmount,
                               ProblemKind::AmountBalanceUnmoved,
                               ProblemKind::BalanceChangeWithoutAmount,
                               ProblemKind::AmountWithoutBalance,
                               ProblemKind::BalanceOutsideTable,
                               ProblemKind::MixedDirectionColumn};
  for (ProblemKind kind : order) {
    std::vector<uint32_t> pages;
    size_t count = 0;
    for (const auto& p : problems) {
      if (p.kind != kind) continue;
      ++count;
      if (p.page) pages.push_back(*p.page);
    }
    if (count == 0) continue;
    const std::string on = pages.empty() ? "" : "On " + pages_text(pages) + ", ";
    std::string what;
    switch (kind) {
      case ProblemKind::BeforeAnyBalance: {
        const auto named = std::find_if(problems.begin(), problems.end(),
                                        [&](const StatementProblem& p) { return p.kind == kind && !p.row.empty(); });
        what = named == problems.end()
                   ? "as Quillomere read it, a transaction comes before any balance it could be checked against."
                   : "as Quillomere read it, the row " + named->row +
                         " comes before any balance it could be checked against.";
        break;
      }
      case ProblemKind::BalanceMismatch:
        what = count == 1 ? "as Quillomere read it, a row does not lead from the balance before it to the balance "
                            "printed beside it."
                          : std::to_string(count) +
                                " rows, as Quillomere read them, do not lead from the balance before them to the "
                                "balance printed beside them.";
        break;
      case ProblemKind::AmbiguousAmount:
        what = "as Quillomere read it, a line has more than one amount, and not exactly one of them fits the balance.";
        break;
      case ProblemKind::AmountBalanceUnmoved:
        what =
            "as Quillomere read it, a row prints an amount, but the balance beside it is the one before it, so "
            "it cannot tell whether that amount was taken.";
        break;
      case ProblemKind::BalanceChangeWithoutAmount:
        what = "the figure Quillomere read as the balance changes on a line where it read no amount.";
        break;
      case ProblemKind::AmountWithoutBalance:
        what = "as Quillomere read it, a line has an amount but no balance, and it is not the month's total.";
        break;
      case ProblemKind::BalanceOutsideTable:
        what = "as Quillomere read it, a balance sits outside the table, so a row may be missing.";
        break;
      case ProblemKind::MixedDirectionColumn:
        what = "as Quillomere read it, one money column holds both money in and money out.";
        break;
      case ProblemKind::NoTable:
        break;
    }
    if (what.empty()) continue;
    if (on.empty()) what[0] = static_cast<char>(what[0] - 'a' + 'A');
    out.push_back(on + what);
  }
  return out;
}

std::string reached_text(const std::vector<int64_t>& reached) {
  std::string out = figure_text(reached.front());
  if (reached.size() > 1) out += " or " + figure_text(reached[1]);
  return out;
}

namespace {

// Where a mismatched row's balance stands, in the words it prints: after
// its description and date, or where it prints no description (charges the
// bank leaves undescribed), on the row of its date.
std::string where_the_row_prints(const Mismatch& m) {
  if (m.description.empty())
    return m.date ? "on the row of " + *m.date + " that prints no description" : "on a row that prints no words";
  return "after \u201c" + m.description + "\u201d" + (m.date ? " (" + *m.date + ")" : "");
}

FiguresDisagree disagreement_of_rows(const std::vector<Mismatch>& mismatches) {
  FiguresDisagree out;
  for (const auto& m : mismatches) {
    Disagreement d;
    d.page = m.page;
    if (m.balance_line) {
      d.what = "the balance printed on \u201c" + m.description + "\u201d";
      d.printed = m.printed;
      d.reached = {m.previous};
      out.reasons.push_back("On page " + std::to_string(d.page) + ", " + d.what + " is " + figure_text(d.printed) +
                            ", but the rows before it lead to " + figure_text(m.previous) + ".");
      out.where.push_back(std::move(d));
      continue;
    }
    d.what = "the balance printed " + where_the_row_prints(m);
    d.printed = m.printed;
    int64_t in = 0, out_side = 0;
    const bool in_ok = add_cents(m.previous, m.amount, in), out_ok = sub_cents(m.previous, m.amount, out_side);
    if (m.incoming != false && in_ok) d.reached.push_back(in);
    if (m.incoming != true && out_ok) d.reached.push_back(out_side);
    if (d.reached.empty()) continue;
    out.reasons.push_back("On page " + std::to_string(d.page) + ", " + d.what + " is " + figure_text(d.printed) +
                          ", but the balance before it, " + figure_text(m.previous) + ", with its amount of " +
                          figure_text(m.amount) + " leads to " + reached_text(d.reached) + ".");
    out.where.push_back(std::move(d));
  }
  return out;
}

// The dated reading of one account section's rows, in statement order,
// counted from its opening balance to its closing one.
std::optional<StatementReading> section_reading(const AccountSection& section, const std::vector<SectionRow>& rows,
                                                const StatementTables& read) {
  std::vector<RowToDate> to_date;
  to_date.reserve(rows.size());
  for (const auto& r : rows)
    to_date.push_back(RowToDate{r.description, r.date, r.amount, r.incoming ? Direction::In : Direction::Out});
  DatedRows dated = resolve_row_dates(to_date, read.other_lines, section.opening.value_or(0), read.column_dates,
                                      section.closing_date);
  if (dated.overflow) return std::nullopt;
  // The closing balance's text is kept only where it reads as the figure
  // itself: a marker printed as a word of its own ("85.20 D") is not in it.
  std::optional<std::string> closing_text = section.closing_text;
  if (closing_text) {
    const TokenShape shape = classify_token(*closing_text);
    if (!is_money(shape) || money_cents(shape) != section.closing.value_or(0)) closing_text.reset();
  }
  return statement_totals(std::move(dated.rows), dated.statement_date, section.closing.value_or(0),
                          std::move(closing_text));
}

// The section's rows checked day by day, where the walk's problems all come
// from a balance printed once per day: one account, every table read and
// each with a balance beside its amounts (a table laid out without one, a
// page whose day was cut by its break say, holds rows the days were not
// checked with), no balance outside the tables, and days that add up.
bool checked_by_day(const StatementTables& read) {
  if (read.overflow || read.sections.size() != 1) return false;
  for (const auto& t : read.tables)
    if (t.rejected || !t.balance_with_amounts) return false;
  for (const auto& p : read.problems)
    if (p.kind == ProblemKind::BalanceOutsideTable || p.kind == ProblemKind::NoTable) return false;
  return true;
}

const std::vector<SectionRow>* daily_rows(const StatementTables& read) {
  if (!checked_by_day(read) || !read.sections.front().daily) return nullptr;
  return &*read.sections.front().daily;
}

// A statement whose days add up but for one: located there.
std::optional<FiguresDisagree> failed_day(const StatementTables& read) {
  if (!checked_by_day(read) || !read.sections.front().failed_day) return std::nullopt;
  const Mismatch& m = *read.sections.front().failed_day;
  if (!m.day) return std::nullopt;
  FiguresDisagree out;
  Disagreement d;
  d.page = m.page;
  d.what = m.aside ? "\u201c" + m.description + "\u201d" + (m.date ? " (" + *m.date + ")" : "")
                   : "the day's balance printed " + where_the_row_prints(m);
  d.printed = m.printed;
  d.reached = {*m.day};
  const std::string where = "On page " + std::to_string(d.page) + ", " + d.what;
  if (m.aside)
    out.reasons.push_back(where + " prints " + figure_text(d.printed) + ", but from the balance before that day, " +
                          figure_text(m.previous) +
                          ", the day's rows before it, less those printed with a mark, lead to " + figure_text(*m.day) +
                          ".");
  else
    out.reasons.push_back(where + " is " + figure_text(d.printed) + ", but the balance before that day, " +
                          figure_text(m.previous) + ", with the day's rows leads to " + figure_text(*m.day) + ".");
  out.where.push_back(std::move(d));
  return out;
}

}  // namespace

// The distinct values the statement labels as its opening (or its closing),
// leaving out the balances carried from page to page unless `forward`.
std::vector<int64_t> labelled(const StatementTables& read, FigureLabel label, bool forward) {
  std::vector<int64_t> out;
  for (size_t i = 0; i < read.printed_values.size() && i < read.printed_labels.size(); ++i) {
    if (read.printed_labels[i] != label) continue;
    if (!forward && i < read.printed_forward.size() && read.printed_forward[i]) continue;
    out.push_back(read.printed_values[i]);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

namespace {

// Whether two dates as printed may be one day: a numeric date whose order is
// not known matches either way round.
bool may_be_same_date(const DateToken& a, const DateToken& b) {
  if (a.year && b.year && *a.year != *b.year) return false;
  if (a.order_known == b.order_known) return a.first == b.first && a.second == b.second;
  return (a.first == b.first && a.second == b.second) || (a.first == b.second && a.second == b.first);
}

// The periods the lines that date the statement print, told apart.
size_t statement_periods(const std::vector<std::string>& other_lines) {
  std::vector<std::pair<DateToken, DateToken>> periods;
  for (const auto& line : other_lines) {
    const std::vector<DateToken> dates = find_period_dates(line);
    if (dates.size() != 2 || !dates_the_statement(line, dates.size())) continue;
    const bool known = std::any_of(periods.begin(), periods.end(), [&](const auto& p) {
      return may_be_same_date(p.first, dates[0]) && may_be_same_date(p.second, dates[1]);
    });
    if (!known) periods.emplace_back(dates[0], dates[1]);
  }
  return periods.size();
}

// A file that prints more than one statement's opening, or more than one
// period (`periods`, counted of its lines outside the tables), holds more
// than one statement.
bool several_statements(const StatementTables& read, size_t periods) {
  return labelled(read, FigureLabel::Opening, false).size() > 1 || periods > 1;
}

// Two figures the statement names as its closing that differ: the figures
// disagree, whatever the rows reach.
std::optional<FiguresDisagree> two_closings(const StatementTables& read) {
  const std::vector<int64_t> closings = labelled(read, FigureLabel::Closing, false);
  if (closings.size() < 2) return std::nullopt;
  FiguresDisagree out;
  Disagreement d;
  d.what = "closing balance";
  d.printed = closings[0];
  d.reached = {closings[1]};
  out.reasons.push_back("It prints two closing balances that differ, " + figure_text(closings[0]) + " and " +
                        figure_text(closings[1]) + ".");
  out.where.push_back(std::move(d));
  return out;
}

// Some kept row dated after the date the statement ends on: it belongs to
// another statement.
bool rows_after_its_date(const StatementReading& r) {
  if (!r.doc_date) return false;
  return std::any_of(r.rows.begin(), r.rows.end(),
                     [&](const StatementRow& row) { return row.occurred_on && *row.occurred_on > *r.doc_date; });
}

// A figure the statement names as its own opening or closing that is not
// where the balances beside its rows start or end: a row the reader did not
// see (a page of them lost, say) would look just so, so nothing is kept.
// The sentence names the first end the rows miss, with the figure printed
// and the one the rows' balances start from or end at.
std::optional<NotUnderstood> ends_not_reached(const StatementTables& read, const AccountSection& section) {
  auto missed = [&](FigureLabel label, const std::optional<int64_t>& balance) -> std::optional<int64_t> {
    const std::vector<int64_t> named = labelled(read, label, false);
    if (named.empty() || (balance && std::binary_search(named.begin(), named.end(), *balance))) return std::nullopt;
    return named.front();
  };
  if (const auto opening = missed(FigureLabel::Opening, section.opening)) {
    if (!section.opening) return NotUnderstood{{kEndsNotReached}};
    return NotUnderstood{{"As Quillomere read it, it prints " + figure_text(*opening) +
                          " as its opening balance, but the balances beside its rows start from " +
                          figure_text(*section.opening) + ", so a row may be missing."}};
  }
  if (const auto closing = missed(FigureLabel::Closing, section.closing)) {
    if (!section.closing) return NotUnderstood{{kEndsNotReached}};
    return NotUnderstood{{"As Quillomere read it, it prints " + figure_text(*closing) +
                          " as its closing balance, but the balances beside its rows end at " +
                          figure_text(*section.closing) + ", so a row may be missing."}};
  }
  return std::nullopt;
}

}  // namespace

// A card's balance is what is owed: it rises with the bare purchases and
// falls with the amounts marked as credits. Kept as a balance below zero, the
// purchases as money out and the credits as money in; the sums are the same.
void read_as_owed(StatementReading& r) {
  for (auto& row : r.rows) {
    row.direction = row.direction == Direction::In ? Direction::Out : Direction::In;
    row.balance_after = -row.balance_after;
  }
  r.opening_balance = -r.opening_balance;
  r.closing_balance = -r.closing_balance;
  std::swap(r.total_debits, r.total_credits);
  r.closing_text.reset();
}

namespace {

// The balances a statement lists for the ends of days, beside a kept
// reading: row by row, each is the balance the rows reach by the end of its
// day; for a pair, whose rows may be listed by another date than the bank
// booked them on, the last day's is the closing.
bool days_agree(const StatementTables& read, const StatementReading& r, const StatementVerdict& v) {
  if (read.day_balances.empty()) return true;
  std::vector<RowToDate> days;
  for (const auto& [date, cents] : read.day_balances) days.push_back(RowToDate{"", date, 0, Direction::In});
  const DatedRows dated = resolve_row_dates(days, read.other_lines, 0, read.column_dates);
  if (std::holds_alternative<AddsUpToPair>(v)) {
    std::optional<std::string> last_day;
    int64_t last = 0;
    for (size_t i = 0; i < dated.rows.size(); ++i) {
      if (!dated.rows[i].occurred_on) return false;
      if (!last_day || *dated.rows[i].occurred_on > *last_day) {
        last_day = dated.rows[i].occurred_on;
        last = read.day_balances[i].second;
      }
    }
    return last == r.closing_balance;
  }
  // Each balance listed for a day is one the rows stand at that day: before
  // its first row, or after one of its rows (a bank may list a day's
  // balance as it stood after any of them, and the day's opening beside
  // it). A day that cannot be dated (30 February) is checked by none; a row
  // that cannot be keeps the date of the row before it.
  for (size_t i = 0; i < dated.rows.size(); ++i) {
    const std::optional<std::string>& day = dated.rows[i].occurred_on;
    if (!day) continue;
    std::vector<int64_t> stood = {r.opening_balance};
    std::optional<std::string> row_day;
    for (const auto& row : r.rows) {
      if (row.occurred_on) row_day = row.occurred_on;
      if (!row_day || *row_day < *day) {
        stood = {row.balance_after};
      } else if (*row_day == *day) {
        stood.push_back(row.balance_after);
      }
    }
    if (std::find(stood.begin(), stood.end(), read.day_balances[i].second) == stood.end()) return false;
  }
  return true;
}

StatementVerdict verdict_of_running(const StatementTables& read) {
  if (!read.problems.empty()) {
    if (const auto* daily = daily_rows(read)) {
      if (auto unreached = ends_not_reached(read, read.sections.front())) return std::move(*unreached);
      if (auto reading = section_reading(read.sections.front(), *daily, read))
        return AddsUpDayByDay{std::move(*reading)};
    }
    if (auto day = failed_day(read)) return std::move(*day);
    size_t proven_rows = 0;
    for (const auto& s : read.sections) proven_rows += s.rows.size();
    const bool only_mismatches = std::all_of(read.problems.begin(), read.problems.end(), [](const StatementProblem& p) {
      return p.kind == ProblemKind::BalanceMismatch;
    });
    // Every table read, each with its balance beside its amounts: a table
    // the reader could not read would leave its rows out of the walk, and the
    // row after them would seem not to add up.
    const bool every_table_read = std::all_of(read.tables.begin(), read.tables.end(), [](const TableOutcome& t) {
      return !t.rejected && t.balance_with_amounts;
    });
    if (only_mismatches && every_table_read && !read.figures_in_doubt && !read.mismatches.empty() &&
        read.mismatches.size() == read.problems.size() && read.mismatches.size() <= kMostMismatches &&
        proven_rows >= read.mismatches.size()) {
      FiguresDisagree located = disagreement_of_rows(read.mismatches);
      if (located.where.size() == read.mismatches.size()) return located;
    }
    NotUnderstood u{problem_reasons(read.problems)};
    if (only_mismatches && read.mismatches.size() > kMostMismatches)
      u.reasons.push_back("That is more than a misprint would make, so this layout was probably not read right.");
    return u;
  }
  bool any_rows = false;
  for (const auto& s : read.sections) any_rows = any_rows || !s.rows.empty();
  if (read.sections.size() > 1)
    return NotUnderstood{{"This statement holds " + std::to_string(read.sections.size()) +
                          " accounts, and Quillomere keeps one account per statement."}};
  // A total that left the range of 64-bit cents cannot be a proof; such a
  // statement is held rather than stored with wrapped figures.
  if (read.overflow || read.sections.empty()) return NotUnderstood{{kSumsTooLarge}};
  const AccountSection& section = read.sections.front();
  if (auto unreached = ends_not_reached(read, section)) return std::move(*unreached);
  if (!any_rows) {
    // A statement without transactions adds up when its balance stands
    // still, and every table was read.
    const bool every_table_read =
        std::none_of(read.tables.begin(), read.tables.end(), [](const TableOutcome& t) { return t.rejected; });
    if (every_table_read && section.opening && section.closing && *section.opening == *section.closing) {
      if (auto reading = section_reading(section, {}, read)) return Proven{std::move(*reading)};
    }
    return NotUnderstood{{"Quillomere could read no transaction from its tables."}};
  }
  auto reading = section_reading(section, section.rows, read);
  if (!reading) return NotUnderstood{{kSumsTooLarge}};
  if (section.owed) read_as_owed(*reading);
  return Proven{std::move(*reading)};
}

}  // namespace

namespace {

// What the rows that say in their words alone they are payments made to a
// card come to.
int64_t card_payments(const StatementReading& reading) {
  int64_t sum = 0;
  for (const auto& row : reading.rows) {
    const auto terms = row.description ? label_terms(*row.description) : std::nullopt;
    if (row.direction == Direction::In && terms && terms->test(static_cast<size_t>(Term::CardPayment)) &&
        !add_cents(sum, row.amount, sum))
      return -1;
  }
  return sum;
}

}  // namespace

// A statement's own totals of money in and of money out ("Deposits and
// additions", "Total withdrawals") check its rows where no balance beside
// them does: each way's printed totals are the rows' total, or add up to it
// section by section. Read as what is owed on a card, its words for the
// payments made to it name the money that lowers what is owed, and only
// those are its totals.
std::optional<std::string> total_not_reached(const StatementTables& read, const StatementReading& reading, bool owed) {
  // Where rows were taken from a column of fees, a total of fees is theirs
  // (fees_not_reached), not one of all the money gone out.
  const bool fee_column =
      std::any_of(read.sections.begin(), read.sections.end(), [](const AccountSection& s) { return s.fee_rows > 0; });
  auto fee_total = [&](size_t i) {
    return fee_column && std::binary_search(read.printed_fee_totals.begin(), read.printed_fee_totals.end(), i);
  };
  for (ColumnHead way : {ColumnHead::In, ColumnHead::Out}) {
    const int64_t rows_total = way == ColumnHead::In ? reading.total_credits : reading.total_debits;
    std::vector<int64_t> printed;
    auto take = [&](size_t i) {
      printed.push_back(read.printed_values[i] < 0 ? -read.printed_values[i] : read.printed_values[i]);
    };
    if (!owed) {
      for (size_t i = 0; i < read.printed_values.size() && i < read.printed_ways.size(); ++i)
        if (read.printed_ways[i] == way && !fee_total(i)) take(i);
    } else if (way == ColumnHead::In) {
      for (size_t i : read.printed_card_payments)
        if (i < read.printed_values.size()) take(i);
    }
    if (printed.empty()) continue;
    std::sort(printed.begin(), printed.end());
    printed.erase(std::unique(printed.begin(), printed.end()), printed.end());
    // A card's payments are its credits, or the rows that say they are
    // payments where a refund came in too.
    if (owed && std::binary_search(printed.begin(), printed.end(), card_payments(reading))) continue;
    int64_t sections = 0;
    bool fits = true;
    for (int64_t v : printed) fits = fits && add_cents(sections, v, sections);
    if (std::binary_search(printed.begin(), printed.end(), rows_total) || (fits && sections == rows_total)) continue;
    const auto other = std::find_if(printed.begin(), printed.end(), [&](int64_t v) { return v != rows_total; });
    return std::string("As Quillomere read its rows, they ") + (way == ColumnHead::In ? "bring in " : "take out ") +
           figure_text(rows_total) + ", but it prints its money " + (way == ColumnHead::In ? "in" : "out") + " as " +
           figure_text(*other) + ".";
  }
  return std::nullopt;
}

std::optional<std::string> fees_not_reached(const StatementTables& read) {
  if (read.printed_fee_totals.empty()) return std::nullopt;
  size_t rows = 0;
  int64_t fees = 0;
  for (const auto& s : read.sections) {
    rows += s.fee_rows;
    if (!add_cents(fees, s.fees, fees)) return kSumsTooLarge;
  }
  if (rows == 0) return std::nullopt;
  std::vector<int64_t> printed;
  for (size_t i : read.printed_fee_totals)
    if (i < read.printed_values.size())
      printed.push_back(read.printed_values[i] < 0 ? -read.printed_values[i] : read.printed_values[i]);
  if (std::find(printed.begin(), printed.end(), fees) != printed.end()) return std::nullopt;
  const auto other = std::find_if(printed.begin(), printed.end(), [&](int64_t v) { return v != fees; });
  if (other == printed.end()) return std::nullopt;
  return "As Quillomere read its rows, the fees under its column of fees come to " + figure_text(fees) +
         ", but it prints its total of fees as " + figure_text(*other) + ".";
}

namespace {

// Whether the statement's own figures leave no room for a row the file
// does not hold: its rows lead from the opening it names to the closing it
// names, and come to the totals of money in and of money out it prints. A
// row on a page not in the file would move one of them.
bool every_row_accounted_for(const StatementTables& read, const StatementReading& r) {
  bool in = false, out = false;
  for (size_t i = 0; i < read.printed_values.size() && i < read.printed_ways.size(); ++i) {
    in = in || read.printed_ways[i] == ColumnHead::In;
    out = out || read.printed_ways[i] == ColumnHead::Out;
  }
  const std::vector<int64_t> openings = labelled(read, FigureLabel::Opening, false);
  const std::vector<int64_t> closings = labelled(read, FigureLabel::Closing, false);
  return in && out && !total_not_reached(read, r) && openings == std::vector<int64_t>{r.opening_balance} &&
         closings == std::vector<int64_t>{r.closing_balance};
}

// Whether a statement whose file ends on a row (whole.h) dates itself (the
// end of the period it prints, or its own date) in a later month than its
// last row, by more than the week a statement's last days may stand empty:
// its rows stop short of where it says it ends. A statement may end on a
// row and print no date of its own, or one its rows reach within their
// month; that alone tells nothing of a cut.
// The days at a statement's end, or its start, that may stand empty of rows
// without telling of a cut.
constexpr int64_t kDaysLeftEmpty = 7;

bool dated_past_its_rows(const StatementReading& r) {
  if (r.rows.empty() || !r.rows.back().occurred_on || !r.doc_date) return false;
  const auto parts = [](const std::string& iso) {  // YYYY-MM-DD
    return std::tuple{std::stoi(iso.substr(0, 4)), static_cast<unsigned>(std::stoi(iso.substr(5, 2))),
                      static_cast<int64_t>(std::stoi(iso.substr(8, 2)))};
  };
  auto [year, month, day] = parts(*r.rows.back().occurred_on);
  const auto [end_year, end_month, end_day] = parts(*r.doc_date);
  if (end_year < year || (end_year == year && end_month <= month)) return false;
  // The days from the last row to the statement's date, month by month.
  int64_t days = end_day - day;
  while (year < end_year || month < end_month) {
    days += days_in_month(year, month);
    if (++month > 12) month = 1, ++year;
  }
  return days > kDaysLeftEmpty;
}

// The day of a row's date as the reading keeps it (YYYY-MM-DD).
CalendarDate iso_day(const std::string& iso) {
  return CalendarDate{std::stoi(iso.substr(0, 4)), static_cast<uint32_t>(std::stoi(iso.substr(5, 2))),
                      static_cast<uint32_t>(std::stoi(iso.substr(8, 2)))};
}

// The days of a reading's first and last dated rows; nothing when no row
// is dated.
std::optional<std::pair<CalendarDate, CalendarDate>> dated_span(const StatementReading& r) {
  const auto dated = [](const StatementRow& row) { return row.occurred_on.has_value(); };
  const auto first = std::find_if(r.rows.begin(), r.rows.end(), dated);
  if (first == r.rows.end()) return std::nullopt;
  const auto last = std::find_if(r.rows.rbegin(), r.rows.rend(), dated);
  return std::pair{iso_day(*first->occurred_on), iso_day(*last->occurred_on)};
}

// Whether a statement whose file opens on a balance brought forward
// (whole.h) prints a period that starts before its first dated row by more
// than the week a period's first days may stand empty, under every reading
// of that period that holds its rows: its rows begin short of where it
// says it starts. A page's rows run across a month's end as often as not,
// so the month its first row falls in tells nothing more. Rows above the
// first dated one print no day of their own: theirs is printed above them,
// on no line the file holds. A statement whose rows begin within the week
// its period starts, or that prints no period, tells nothing of a cut.
bool dated_before_its_rows(const StatementTables& read, const StatementReading& r) {
  const auto span = dated_span(r);
  if (!span) return false;
  const CalendarDate from = span->first;
  const std::vector<CalendarDate> starts = period_starts_holding(read.other_lines, from, span->second);
  return !starts.empty() && std::all_of(starts.begin(), starts.end(), [&](const CalendarDate& start) {
    return day_number(from) - day_number(start) > kDaysLeftEmpty;
  });
}

// Whether the balance brought forward a statement's file opens on
// (whole.h) is dated the first day of the period the statement prints, or
// the day before it: the balance at the period's start, its opening,
// whatever follows it. A page's balance brought from the page before is
// the one that page's last row left, inside the period.
bool dated_at_its_start(const StatementTables& read, const StatementReading& r) {
  const auto span = dated_span(r);
  if (!read.whole.brought_forward_date || !span) return false;
  return dates_a_period_start(read.other_lines, read.column_dates, *read.whole.brought_forward_date, span->first,
                              span->second);
}

// The sentences that say what the statement prints of itself beyond the
// reading: pages the file does not hold, pending rows, a second account.
std::vector<std::string> not_all_of_it(const StatementWhole& whole, bool pages_accounted_for) {
  std::vector<std::string> out;
  if (!whole.pages_held.empty() && !pages_accounted_for)
    out.push_back("As Quillomere read it, this file holds " + pages_text(whole.pages_held) + " of " +
                  std::to_string(whole.pages_counted) + " of a statement, so rows may be missing.");
  // Each found on one page, which the sentence names first.
  const std::pair<const std::optional<uint32_t>&, const char*> on_a_page[] = {
      {whole.brought_from_missing_page,
       "the balance is brought forward from a page this file does not hold, so rows may be missing."},
      {whole.carried_to_missing_page,
       "the balance is carried forward to a page this file does not hold, so rows may be missing."},
      {whole.unplaced_row_page,
       "its first rows come before any balance they could be checked against, so they are not part of what it "
       "proved."},
      {whole.total_not_reached_page,
       "a total is printed that its rows do not come to, so a row may be missing or misread."},
      {whole.pending_page,
       "rows are listed as pending, which stand outside the balance, and it could not keep them apart from the "
       "transactions."},
      {whole.second_opening_page,
       "a second opening balance starts the rows of what may be another account, and Quillomere keeps one "
       "account per statement."},
      {whole.second_account_page,
       "another account's number heads rows after the first account's, so this file holds more than one "
       "statement, and each statement is kept from a file of its own."},
      {whole.opens_brought_forward_page,
       "the file opens on a balance brought forward, which nothing names as the opening, after the period the "
       "statement gives itself starts, so this file may hold only part of a statement and rows may come before it "
       "on a page it does not hold."},
      {whole.ends_on_a_row_page,
       whole.ends_carried_forward
           ? "the file ends on a balance carried forward, which nothing names as the closing, before the period "
             "the statement gives itself ends, so this file may hold only part of a statement and rows may follow "
             "on a page it does not hold."
           : "the file ends on a row, and nothing after it ends the statement nor names the balance it reaches as "
             "the closing, so this file may hold only part of a statement and rows may follow on a page it does "
             "not hold."},
  };
  for (const auto& [page, what] : on_a_page)
    if (page) out.push_back("On page " + std::to_string(*page) + ", as Quillomere read it, " + what);
  return out;
}

// What the tables the walk laid out hold: any at all, any with a running
// balance beside its amounts, any with two money columns and none.
struct TablesLaidOut {
  bool any = false, running = false, two_column = false;
};

TablesLaidOut tables_laid_out(const StatementTables& read) {
  TablesLaidOut out;
  for (const auto& t : read.tables) {
    if (t.rejected) continue;
    out.any = true;
    out.running = out.running || t.balance_with_amounts;
    out.two_column = out.two_column || (t.money_columns >= 2 && !t.balance_with_amounts);
  }
  return out;
}

// The verdict of the arithmetic alone: whether the rows, as this reading
// walked them, lead from balance to balance, before anything the statement
// prints of itself beyond them is weighed.
StatementVerdict verdict_of_rows(const StatementTables& read, const TablesLaidOut& laid_out) {
  return laid_out.running ? verdict_of_running(read) : verdict_without_running(read, laid_out.two_column);
}

// Where `rows_add_up` is given and the verdict gets as far as weighing the
// rows, it is set to whether they lead from balance to balance as walked.
StatementVerdict decide_one(const StatementTables& read, size_t periods, std::optional<bool>* rows_add_up = nullptr) {
  const TablesLaidOut laid_out = tables_laid_out(read);
  const bool any_running = laid_out.running;
  if (!laid_out.any) return NoTable{};
  if (several_statements(read, periods)) return NotUnderstood{{kSeveralStatements}};
  if (auto disagree = two_closings(read)) return std::move(*disagree);
  StatementVerdict verdict = verdict_of_rows(read, laid_out);
  if (rows_add_up) *rows_add_up = kept_reading(verdict) != nullptr;
  if (kept_reading(verdict) && dates_read_either_way(read.column_dates, read.other_lines))
    return NotUnderstood{{kDatesEitherWay}};
  if (any_running && read.against_headings && kept_reading(verdict)) return NotUnderstood{{kRowsAgainstItsHeadings}};
  if (any_running && read.against_way_words && kept_reading(verdict)) return NotUnderstood{{kRowsAgainstTheirMarkers}};
  // A card prints its payments below zero against what is owed: only a
  // balance read as owed on a statement in a card's own words may rise
  // with them.
  if (any_running && read.negatives_raise && !(read.read_owed && read.card_figures > 0) && kept_reading(verdict))
    return NotUnderstood{{kRowsAgainstTheirSigns}};
  if (const StatementReading* r = kept_reading(verdict); r && rows_after_its_date(*r))
    return NotUnderstood{{kRowsAfterItsDate}};
  if (const StatementReading* r = kept_reading(verdict); r && !days_agree(read, *r, verdict))
    return NotUnderstood{{kDaysDisagree}};
  // The totals of money in and out a statement prints check a running
  // balance's rows too: a row the walk never saw would leave them unmet.
  // Not a card's: its summary's "payments" came in, an account's went out.
  // An account whose bare balances are read as owed, in no card's words
  // and with no card's marks, is still an account: an overdraft's totals.
  const bool card_printed = read.card_figures > 0 || std::any_of(read.sections.begin(), read.sections.end(),
                                                                 [](const AccountSection& s) { return s.owed; });
  const bool read_as_card = read.read_owed || card_printed;
  if (const StatementReading* r = kept_reading(verdict); r && any_running && !card_printed)
    if (auto total = total_not_reached(read, *r)) return NotUnderstood{{std::move(*total)}};
  if (kept_reading(verdict) && any_running)
    if (auto fees = fees_not_reached(read)) return NotUnderstood{{std::move(*fees)}};
  // A row whose one amount left the balance as it was is kept out of the
  // reading only on the statement's own word: its totals of money in and
  // of money out, which the other rows come to (checked above, or by the
  // walk where its tables print them).
  if (kept_reading(verdict)) {
    const bool totals_both_ways = !read_as_card &&
                                  std::any_of(read.printed_ways.begin(), read.printed_ways.end(),
                                              [](ColumnHead w) { return w == ColumnHead::In; }) &&
                                  std::any_of(read.printed_ways.begin(), read.printed_ways.end(),
                                              [](ColumnHead w) { return w == ColumnHead::Out; });
    std::vector<StatementProblem> untaken;
    for (const auto& s : read.sections)
      if (!(s.totals_lines_both_ways && !read_as_card) && !totals_both_ways)
        for (uint32_t page : s.untaken_pages) untaken.push_back({ProblemKind::AmountBalanceUnmoved, page});
    if (!untaken.empty()) return NotUnderstood{problem_reasons(untaken)};
  }
  if (kept_reading(verdict) && std::any_of(read.sections.begin(), read.sections.end(),
                                           [](const AccountSection& s) { return s.fee_left_out && s.fee_taken; }))
    return NotUnderstood{{kFeeLeftOut}};
  // Rows that add up prove only the part of the statement they are.
  if (const StatementReading* r = kept_reading(verdict); r && !read.whole.whole()) {
    StatementWhole whole = read.whole;
    if (whole.ends_on_a_row_page && !dated_past_its_rows(*r)) whole.ends_on_a_row_page = {};
    if (whole.opens_brought_forward_page && !dated_before_its_rows(read, *r)) whole.opens_brought_forward_page = {};
    if (dated_at_its_start(read, *r)) whole.opens_brought_forward_page = whole.brought_from_missing_page = {};
    std::vector<std::string> reasons = not_all_of_it(whole, every_row_accounted_for(read, *r));
    if (!reasons.empty()) return NotUnderstood{std::move(reasons)};
  }
  return verdict;
}

// Whether a reading the rules proposed beyond the plain one proves its
// statement: only row by row, every row of every table leading from the
// balance before it to its own, with nothing left over. A balance found
// in another column, or one read as an overdraft, has no weaker proof.
bool proves_row_by_row(const StatementTables& read, const StatementVerdict& v) {
  const auto* proven = std::get_if<Proven>(&v);
  if (!proven || proven->reading.rows.size() < 2 || !read.problems.empty() || read.sections.size() != 1) return false;
  return std::all_of(read.tables.begin(), read.tables.end(),
                     [](const TableOutcome& t) { return !t.rejected && t.balance_with_amounts; });
}

// Whether the rows of a reading lead from balance to balance as it walked
// them, whatever it then found printed beyond them: as its verdict weighed
// them, where it got that far.
bool rows_add_up(const StatementTables& read, std::optional<bool> weighed) {
  if (weighed) return *weighed;
  const TablesLaidOut laid_out = tables_laid_out(read);
  return laid_out.any && kept_reading(verdict_of_rows(read, laid_out)) != nullptr;
}

// A statement held back for what it is, not for how its figures were read
// (more than one statement or account, sums beyond reading): no other
// reading of its columns changes that.
bool held_for_what_it_is(const StatementTables& plain, size_t periods) {
  return several_statements(plain, periods) || plain.overflow || plain.sections.size() > 1 ||
         plain.whole.second_account_page;
}

}  // namespace

StatementVerdict decide_verdict(const StatementTables& read) {
  const PeriodDatesMemo each_line_once;
  const LineDatesMemo each_line_read_once;
  const PrintedDateMemo each_date_read_once;
  const PrintedLineDatesMemo lines_dates_gathered_once;
  return decide_one(read, statement_periods(read.other_lines));
}

StatementVerdict decide_in_whole_units(StatementVerdict as_printed, StatementVerdict in_whole_units,
                                       bool marks_settled) {
  if (kept_reading(in_whole_units) && !marks_settled) return NotUnderstood{{kReadTwoWays}};
  return std::holds_alternative<NoTable>(in_whole_units) ? as_printed : in_whole_units;
}

StatementVerdict decide_verdict(const std::vector<StatementTables>& readings) {
  if (readings.empty()) return NotUnderstood{};
  const PeriodDatesMemo each_line_once;
  const LineDatesMemo each_line_read_once;
  const PrintedDateMemo each_date_read_once;
  const PrintedLineDatesMemo lines_dates_gathered_once;
  // The readings of one layout share its lines outside the tables: their
  // periods are counted once.
  const size_t periods = statement_periods(readings.front().other_lines);
  auto periods_of = [&](const StatementTables& read) {
    return read.other_lines == readings.front().other_lines ? periods : statement_periods(read.other_lines);
  };
  StatementVerdict plain = decide_one(readings.front(), periods);
  if (held_for_what_it_is(readings.front(), periods) || std::holds_alternative<NoTable>(plain)) return plain;
  // Every other reading is decided once; only one proven row by row counts.
  std::vector<std::optional<StatementVerdict>> proven(readings.size());
  // The refusal of another reading whose rows add up, where the plain
  // reading's figures disagree: theirs is not the statement's failing.
  std::optional<StatementVerdict> adds_up_read_otherwise;
  for (size_t i = 1; i < readings.size(); ++i) {
    if (readings[i].repeats_plain) continue;
    std::optional<bool> added_up;
    StatementVerdict v = decide_one(readings[i], periods_of(readings[i]), &added_up);
    if (kept_reading(v) && proves_row_by_row(readings[i], v)) {
      proven[i] = std::move(v);
    } else if (std::holds_alternative<FiguresDisagree>(plain) && !adds_up_read_otherwise &&
               !std::holds_alternative<FiguresDisagree>(v) && rows_add_up(readings[i], added_up)) {
      adds_up_read_otherwise = kept_reading(v) ? NotUnderstood{{kReadTwoWays}} : std::move(v);
    }
  }
  // A summary that labels its figures in a card's own words ("Minimum
  // payment", "Credit limit") says its balance is what is owed: where a
  // reading of the balances as owed proves the statement, one that reads
  // them in credit is not its reading.
  bool owed_proven = false;
  if (readings.front().card_figures >= 2)
    for (size_t i = 1; i < readings.size(); ++i) owed_proven = owed_proven || (proven[i] && readings[i].read_owed);
  std::optional<StatementVerdict> kept;
  if (kept_reading(plain) && !(owed_proven && !readings.front().read_owed)) kept = plain;
  for (size_t i = 1; i < readings.size(); ++i) {
    if (!proven[i] || (owed_proven && !readings[i].read_owed)) continue;
    if (!kept) {
      kept = std::move(proven[i]);
      continue;
    }
    if (!(*kept_reading(*kept) == *kept_reading(*proven[i]))) return NotUnderstood{{kReadTwoWays}};
  }
  if (kept) return std::move(*kept);
  return adds_up_read_otherwise ? std::move(*adds_up_read_otherwise) : std::move(plain);
}

}  // namespace quill
