// The walk over the tables; see table.h.
#include "banking/table.h"

#include <algorithm>

#include "banking/check.h"
#include "banking/columns.h"
#include "banking/daily.h"
#include "banking/fact_blocks.h"
#include "banking/labels.h"
#include "banking/other_accounts.h"
#include "banking/outside.h"
#include "banking/shapes.h"
#include "banking/side_by_side.h"
#include "banking/summary_payment.h"
#include "banking/totalled_charges.h"
#include "banking/unicode_text.h"
#include "banking/vocabulary.h"
#include "banking/way_words.h"

namespace quill {

namespace {

void join_words_into(const std::vector<std::string_view>& words, std::string& out) {
  out.clear();
  // Sized once: a description of many words otherwise grows its text, and
  // copies it, several times over.
  size_t size = words.empty() ? 0 : words.size() - 1;
  for (std::string_view w : words) size += w.size();
  out.reserve(size);
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out.push_back(' ');
    out.append(words[i]);
  }
}

}  // namespace

std::string join_words(const std::vector<std::string_view>& words) {
  std::string out;
  join_words_into(words, out);
  return out;
}

std::string continued_words(const BalanceRow& row) {
  std::string out;
  for (size_t i = row.first_line_words; i < row.description_words.size(); ++i) {
    out.push_back(' ');
    out.append(row.description_words[i]);
  }
  return out;
}

namespace {

int64_t abs_cents(int64_t v) {
  return v < 0 ? -v : v;
}  // money never reaches INT64_MIN

// The account section being walked, with the state that lives only while it
// is open.
struct OpenSection {
  AccountSection section;
  std::optional<int64_t> last_balance;
  std::string_view last_balance_text;
  bool last_balance_printed_below_zero = false;
  bool seen_balance_row = false;
  size_t last_balance_table = 0;
  std::vector<UnbalancedAmounts> unbalanced;
  std::vector<std::pair<size_t, size_t>> proof_pairs;                      // per proven row: (table, money column)
  std::vector<std::pair<Mismatch, std::pair<size_t, size_t>>> mismatches;  // with their (table, money column)
  // What repeated balance lines add to the descriptions of proven rows.
  std::vector<Continuation> continuations;
  Totals totals;  // of the proven rows
  DayCheck days;
};

// Whether a figure's text prints a sign before or after its digits: a
// plus says which side of zero it stands as a minus does ("74,755.21+").
bool printed_with_sign(std::string_view text) {
  const auto sign = [](char c) { return c == '-' || c == '+'; };
  return !text.empty() && (sign(text.front()) || sign(text.back()));
}

// Whether a row's balance is printed above zero with neither a sign nor a
// marker: it may as well be what is owed.
bool printed_bare(const BalanceRow& row) {
  return row.balance > 0 && row.balance_mark == Mark::None && !row.balance_text.empty() &&
         !printed_with_sign(row.balance_text);
}

// Whether a row's balance is below zero as the page prints it, with a minus
// or the debit's marker, rather than as a reading of bare figures takes it.
bool printed_below_zero(const BalanceRow& row) {
  if (row.balance >= 0) return false;
  if (row.balance_mark != Mark::None) return row.balance_mark == Mark::Debit;
  return !row.balance_text.empty() && (row.balance_text.front() == '-' || row.balance_text.back() == '-');
}

// Whether the balance before a row of table `t` was printed in another table.
bool previous_in_other_table(const OpenSection& open, size_t t) {
  return open.seen_balance_row && open.last_balance_table != t;
}

AccountSection close_account_section(OpenSection& open, const std::vector<StatementTable>& tables,
                                     const std::vector<std::vector<ColumnHead>>& heads, StatementTables& out) {
  std::vector<StatementProblem>& problems = out.problems;
  std::vector<Mismatch>& mismatches = out.mismatches;
  AccountSection& s = open.section;
  // Direction of each (table, money column) pair, in order of first appearance.
  std::vector<std::pair<size_t, size_t>> pairs;
  for (const auto& p : open.proof_pairs)
    if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
  for (const auto& pair : pairs) {
    bool any_in = false, any_out = false;
    for (size_t r = 0; r < s.rows.size(); ++r) {
      if (open.proof_pairs[r] != pair || s.rows[r].amount == 0) continue;
      (s.rows[r].incoming ? any_in : any_out) = true;
    }
    bool mixed = any_in && any_out;
    // What the printed amounts say of themselves explains a column that
    // holds both ways, where it tells them apart without an exception: the
    // amounts marked as credits went one way and the bare ones the other, or
    // the amounts printed below zero one way and the others the other.
    auto told_apart = [&](auto&& side) -> std::optional<bool> {
      std::optional<bool> one_way, other_way;
      for (size_t r = 0; r < s.rows.size(); ++r) {
        if (open.proof_pairs[r] != pair || s.rows[r].amount == 0) continue;
        std::optional<bool>& way = side(s.rows[r]) ? one_way : other_way;
        if (way && *way != s.rows[r].incoming) return std::nullopt;
        way = s.rows[r].incoming;
      }
      if (!one_way || !other_way || *one_way == *other_way) return std::nullopt;
      return one_way;
    };
    if (mixed) {
      if (const auto marked_way = told_apart([](const SectionRow& r) { return r.credit_mark; })) {
        mixed = false;
        // Credits that lower the balance: it is what is owed.
        if (!*marked_way) s.owed = true;
      } else if (told_apart([](const SectionRow& r) { return r.printed_negative; })) {
        mixed = false;
      }
    }
    if (mixed) problems.push_back({ProblemKind::MixedDirectionColumn, std::nullopt});
    bool zero_incoming = !mixed && any_in && !any_out;
    for (size_t r = 0; r < s.rows.size(); ++r)
      if (open.proof_pairs[r] == pair && s.rows[r].amount == 0) s.rows[r].incoming = zero_incoming;
    if (mixed || any_in == any_out) continue;
    for (auto& [m, at] : open.mismatches)
      if (at == pair) m.incoming = any_in;
  }
  // A heading over a money column says which way its amounts went: a
  // reading that takes a row under "Paid out" as money in (its balance read
  // in credit where the account is overdrawn, say) is no reading of it.
  for (size_t r = 0; r < s.rows.size(); ++r) {
    const auto [t, m] = open.proof_pairs[r];
    if (s.rows[r].amount == 0 || t >= heads.size() || m >= heads[t].size()) continue;
    const bool incoming = s.rows[r].incoming != s.owed;
    if ((heads[t][m] == ColumnHead::Out && incoming) || (heads[t][m] == ColumnHead::In && !incoming))
      out.against_headings = true;
  }
  // So does a marker word printed apart after a row's amount, which says the
  // same of it on a card's statement as on an account's: a debit's went out.
  for (const auto& r : s.rows)
    if (r.way_word && r.amount != 0 && *r.way_word != (r.incoming != s.owed)) out.against_way_words = true;
  // An amount printed below zero lowers the balance it moves: where one
  // raises the balance as this reading has it, the balance is read the
  // other way from the one the signs were printed against.
  for (const auto& r : s.rows)
    if (r.printed_negative && r.incoming && r.amount != 0) out.negatives_raise = true;
  for (auto& entry : open.mismatches) mismatches.push_back(std::move(entry.first));
  bool total_in = false, total_out = false;
  for (const auto& entry : open.unbalanced) {
    for (int64_t a : entry.amounts) {
      total_in = total_in || a == open.totals.in;
      total_out = total_out || a == open.totals.out;
      if (!open.totals.is_total(a)) {
        problems.push_back({ProblemKind::AmountWithoutBalance, entry.page});
        break;
      }
    }
  }
  s.totals_lines_both_ways = total_in && total_out;
  s.closing = open.last_balance;
  if (open.last_balance) s.closing_text = std::string(open.last_balance_text);
  s.closing_printed_below_zero = open.last_balance && open.last_balance_printed_below_zero;
  s.daily = open.days.rows(s.rows, open.proof_pairs, open.continuations, tables);
  if (!s.daily) s.failed_day = open.days.failed_day(s.rows, open.proof_pairs, tables);
  for (const auto& [at, words] : open.continuations) s.rows[at].description += words;
  return std::move(s);
}

// The description of a fee taken on a transaction's line: the words of the
// heading over the fee, without the marks printed around them ("Fee*"),
// before the transaction's own ("Fee: Immediate Payment: Judy").
std::string fee_description(std::string_view heading, const std::string& description) {
  auto mark = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && !is_ascii_letter(u) && !is_ascii_digit(u);
  };
  heading = trim_white(heading);
  while (!heading.empty() && mark(heading.back())) heading.remove_suffix(1);
  while (!heading.empty() && mark(heading.front())) heading.remove_prefix(1);
  return std::string(heading) + ": " + description;
}

// A line as a refusal names it: its words in quotes, then its date
// ("“CURRENCY EXCHANGE” (15/02)"), or either alone.
std::string line_named(const std::string& words, const std::optional<std::string>& date) {
  if (words.empty()) return date.value_or("");
  return "\u201c" + words + "\u201d" + (date ? " (" + *date + ")" : "");
}

// Checks one balance row of table `t` against the section's last balance: a
// transaction must lead from it to the row's own printed balance in exact
// cents. `openings` are the figures the statement calls a balance, which
// alone may be the balance before its first row; `fee_columns` tell, beside
// each money column of the table, whether a fee's heading stands over it,
// and `fee_headings` the words of that heading. Answers what it decided of the row; `overflow` is set when a total left
// the range of 64-bit cents.
RowCheck walk_row(OpenSection& open, const BalanceRow& row, size_t t, const std::vector<int64_t>& openings,
                  const std::vector<bool>& fee_columns, const std::vector<std::string>& fee_headings,
                  const ReadingRules& rules, std::vector<StatementProblem>& problems, bool& overflow) {
  const bool other_table = previous_in_other_table(open, t);
  open.seen_balance_row = true;
  open.last_balance_table = t;
  std::optional<int64_t> previous = open.last_balance;
  open.last_balance = row.balance;
  open.last_balance_text = row.balance_text;
  open.last_balance_printed_below_zero = printed_below_zero(row);
  if (!previous) {
    if (row.amounts.empty()) {
      open.section.opening = row.balance;
      return RowCheck::Opening;
    }
    auto candidates = opening_candidates(row, openings);
    if (candidates.size() != 1) {
      const std::string words = join_words(row.description_words);
      const std::string named = line_named(words, row.date);
      // A row of no words is named by its date ("the row of 15/02"); one of
      // neither is not named.
      problems.push_back(
          {ProblemKind::BeforeAnyBalance, row.page, named.empty() || !words.empty() ? named : "of " + named});
      return RowCheck::Problem;
    }
    open.section.opening = candidates[0];
    previous = candidates[0];
  }
  int64_t prev = *previous;
  // Read bare, a balance may be an overdraft's: the figure printed or its
  // negative, whichever the rows lead to.
  const bool bare = rules.balances_unsigned && printed_bare(row);
  if (bare && row.amounts.empty() && row.balance == -prev) {
    open.last_balance = prev;
    return RowCheck::Repeated;
  }
  if (row.amounts.empty()) {
    if (row.balance != prev) {
      const std::string words = join_words(row.description_words);
      // A line the statement names as a closing states the figure the rows
      // before it reach: where they do not, the figures disagree there. A
      // line naming an opening, or a balance of no told kind, may start
      // another account's rows, and says nothing of the rows before it.
      if (figure_label(words) == FigureLabel::Closing) {
        problems.push_back({ProblemKind::BalanceMismatch, row.page});
        Mismatch m;
        m.page = row.page;
        m.description = words;
        m.date = row.date;
        m.previous = prev;
        m.printed = row.balance;
        m.balance_line = true;
        open.mismatches.push_back({std::move(m), {t, 0}});
        return RowCheck::Problem;
      }
      problems.push_back({ProblemKind::BalanceChangeWithoutAmount, row.page});
      return RowCheck::Problem;
    }
    if (!open.section.rows.empty() && other_table)
      open.continuations.emplace_back(open.section.rows.size() - 1, continued_words(row));
    return RowCheck::Repeated;
  }
  bool all_nonzero = true;
  for (const auto& a : row.amounts) all_nonzero = all_nonzero && a.second != 0;
  if (row.balance == prev && all_nonzero) {
    for (const auto& a : row.amounts) {
      if (!open.totals.is_total(a.second)) {
        if (row.amounts.size() == 1) {
          open.section.untaken_pages.push_back(row.page);
          return RowCheck::Untaken;
        }
        problems.push_back({ProblemKind::AmbiguousAmount, row.page});
        return RowCheck::Problem;
      }
    }
    return RowCheck::Totals;
  }
  int64_t balance = row.balance;
  auto matches = matching_amounts(row.amounts, prev, balance);
  if (bare && matches.empty()) {
    // The opening itself may be printed bare, and the first row tell.
    const bool opening_bare = open.section.rows.empty() && open.section.opening == prev && prev > 0;
    for (const int64_t from : {prev, opening_bare ? -prev : prev})
      for (const int64_t to : {balance, -balance}) {
        if (!matches.empty()) break;
        auto found = matching_amounts(row.amounts, from, to);
        if (found.empty()) continue;
        matches = std::move(found);
        if (from != prev) open.section.opening = from;
        prev = from;
        balance = to;
      }
    open.last_balance = balance;
  }
  // Two amounts that lead to the balance only together: a transaction and
  // the fee taken with it, each a row of its own. Only where one of them
  // stands under a fee's heading: two figures that happen to join (a note's
  // foreign amount beside a changed one) are no transaction and its fee.
  auto under_fee = [&](size_t index) {
    const size_t column = row.amounts[index].first;
    return column < fee_columns.size() && fee_columns[column];
  };
  auto proven_row = [&](size_t index, bool incoming, int64_t after) {
    const int64_t a = row.amounts[index].second;
    if (!open.totals.add(a, incoming)) overflow = true;
    if (under_fee(index)) {
      ++open.section.fee_rows;
      if (!add_cents(open.section.fees, incoming ? -a : a, open.section.fees)) overflow = true;
    }
    SectionRow r;
    r.description = join_words(row.description_words);
    r.date = row.date;
    r.amount = a;
    r.balance_after = after;
    r.page = row.page;
    r.incoming = incoming;
    r.credit_mark = row.credit_marks[index];
    r.printed_negative = row.negative[index];
    r.way_word = row.way_words[index];
    open.section.rows.push_back(std::move(r));
    open.proof_pairs.emplace_back(t, row.amounts[index].first);
  };
  if (matches.size() == 1) {
    for (size_t j = 0; j < row.amounts.size(); ++j)
      if (j != matches[0].first && under_fee(j) && row.amounts[j].second != 0) open.section.fee_left_out = true;
    proven_row(matches[0].first, matches[0].second, balance);
    return RowCheck::Proven;
  }
  if (rules.amounts_together && matches.empty() && row.amounts.size() == 2 && (under_fee(0) || under_fee(1))) {
    std::optional<std::pair<bool, bool>> ways;
    size_t found = 0;
    for (const bool first_in : {true, false})
      for (const bool second_in : {true, false}) {
        int64_t after = prev, mid = prev;
        const bool ok = (first_in ? add_cents(after, row.amounts[0].second, after)
                                  : sub_cents(after, row.amounts[0].second, after));
        mid = after;
        const bool ok2 = ok && (second_in ? add_cents(after, row.amounts[1].second, after)
                                          : sub_cents(after, row.amounts[1].second, after));
        if (ok2 && after == balance) {
          ++found;
          ways = std::pair{first_in, second_in};
        }
        (void)mid;
      }
    if (found == 1) {
      int64_t mid = prev;
      if (!(ways->first ? add_cents(mid, row.amounts[0].second, mid) : sub_cents(mid, row.amounts[0].second, mid)))
        overflow = true;
      open.section.fee_taken = true;
      proven_row(0, ways->first, mid);
      proven_row(1, ways->second, balance);
      // The line describes its transaction; of its two rows, the fee is
      // told apart by the heading over its figure, as the page tells it.
      for (size_t j = 0; j < 2; ++j)
        if (under_fee(j) && row.amounts[j].first < fee_headings.size()) {
          SectionRow& fee_row = open.section.rows[open.section.rows.size() - 2 + j];
          fee_row.description = fee_description(fee_headings[row.amounts[j].first], fee_row.description);
        }
      return RowCheck::Proven;
    }
  }
  if (matches.empty() && row.amounts.size() == 1) {
    problems.push_back({ProblemKind::BalanceMismatch, row.page});
    Mismatch m;
    m.page = row.page;
    m.description = join_words(row.description_words);
    m.date = row.date;
    m.previous = prev;
    m.amount = row.amounts[0].second;
    m.printed = row.balance;
    open.mismatches.push_back({std::move(m), {t, row.amounts[0].first}});
  } else {
    problems.push_back({ProblemKind::AmbiguousAmount, row.page});
  }
  return RowCheck::Problem;
}

// A line without a date whose only amounts are zero is a note printed under
// the row above (a foreign amount and its rate), not a row of its own.
bool is_note_under(const DateAndWords& line, const std::vector<int64_t>& amounts) {
  return !line.date && !amounts.empty() &&
         std::all_of(amounts.begin(), amounts.end(), [](int64_t a) { return a == 0; });
}

// Whether the row above is the last balance row rather than a row without
// a balance printed after it.
bool unbalanced_after_last(const std::vector<UnbalancedAmounts>& unbalanced,
                           const std::vector<BalanceRow>& balance_rows) {
  return unbalanced.empty() || unbalanced.back().next_balance_row < balance_rows.size();
}

}  // namespace

DateAndWords row_date_and_words(const TableRow& row, size_t date_column, size_t description_column) {
  DateAndWords out;
  for (size_t i = 0; i < row.cells.size(); ++i) {
    const TextCell& c = row.cells[i];
    if (!out.date && c.column == date_column && is_date(c.token.shape)) {
      out.date = c.token.text;
      // A date printed after the words is none of them.
      if (date_column > description_column) continue;
    }
    if (c.column >= description_column) {
      out.words.push_back(c.token.text);
      if (i < row.first_line_cells) ++out.first_line_words;
    } else if (i < row.first_line_cells && !is_word(c.token.shape) && !is_date(c.token.shape) &&
               std::any_of(c.token.text.begin(), c.token.text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
      out.date_covered = true;
    }
  }
  // A row that prints no date but begins with the time the dated rows print
  // after theirs shows what is left of a date the page covers.
  if (!out.date && !row.cells.empty() && row.first_line_cells > 0 && row.cells.front().token.opens_with_time)
    out.date_covered = true;
  if (out.date) out.date_covered = false;
  return out;
}

namespace {

// Words naming a balance and saying it is not the account's: what is
// available, a limit.
bool names_aside_balance(const TermSet& terms) {
  auto says = [&](Term t) { return terms.test(static_cast<size_t>(t)); };
  return (says(Term::Balance) || says(Term::Opening) || says(Term::Closing)) && says(Term::NotTheBalance);
}

}  // namespace

LabelLine label_line(const std::vector<std::string_view>& words, bool dated) {
  if (words.empty()) return LabelLine::None;
  // Every reading asks this of every row of every table: the words are
  // joined in one buffer the thread keeps, not in a new string each time.
  thread_local std::string text;
  join_words_into(words, text);
  const std::optional<TermSet> terms = label_terms(text);
  if (!terms) return LabelLine::None;
  const FigureLabel label = figure_label(text);
  if (label == FigureLabel::Opening || label == FigureLabel::Closing || label == FigureLabel::Balance)
    return LabelLine::Balance;
  // A balance that is not the account's ("SALDO FINAL DISP CREDOR", what
  // is available) is no transaction, dated or not: the rows' balance stands
  // apart from it.
  if (names_aside_balance(*terms)) return LabelLine::NoRow;
  // A dated line is a transaction whatever its words ("TOTAL", a payee);
  // so is an undated one that names one ("INTEREST", the day's second row).
  if (!dated &&
      (terms->test(static_cast<size_t>(Term::Total)) || terms->test(static_cast<size_t>(Term::NotTheBalance))))
    return LabelLine::NoRow;
  return LabelLine::None;
}

namespace {

// The one figure of a row, when it prints exactly one.
std::optional<size_t> only_figure(const TableRow& row) {
  std::optional<size_t> slot;
  for (size_t i = 0; i < row.amounts.size(); ++i)
    if (row.amounts[i]) {
      if (slot) return std::nullopt;
      slot = i;
    }
  return slot;
}

}  // namespace

std::optional<std::string> CarriedDate::of_row(const std::optional<std::string_view>& own, bool covered) {
  // A date the page hides may begin another day: neither that row nor the
  // undated rows under it can take the day above.
  if (covered) {
    last_.reset();
    return std::nullopt;
  }
  if (own) last_ = std::string(*own);
  if (own || once_per_day_) return last_;
  return std::nullopt;
}

bool dates_printed_once_per_day(const std::vector<StatementTable>& tables) {
  for (const auto& table : tables) {
    if (!table.date_column || !table.description_column) continue;
    // The date of the row before, where it printed one; lines that only
    // name a balance or a total are no day's rows.
    std::optional<std::string_view> before;
    for (const auto& row : table.rows) {
      if (std::none_of(row.amounts.begin(), row.amounts.end(), [](const auto& a) { return a.has_value(); })) continue;
      const DateAndWords printed = row_date_and_words(row, *table.date_column, *table.description_column);
      if (label_line(printed.words, printed.date.has_value()) != LabelLine::None) {
        before.reset();
        continue;
      }
      if (printed.date && before && *printed.date == *before) return false;
      before = printed.date;
    }
  }
  return true;
}

std::vector<PrintedRow> read_printed_rows(const StatementTable& table) {
  std::vector<PrintedRow> out;
  if (!table.date_column || !table.description_column) return out;
  out.reserve(table.rows.size());
  for (const auto& row : table.rows) {
    PrintedRow r;
    r.printed = row_date_and_words(row, *table.date_column, *table.description_column);
    r.said = label_line(r.printed.words, r.printed.date.has_value());
    out.push_back(std::move(r));
  }
  return out;
}

void rows_with_balance(const StatementTable& table, const std::vector<PrintedRow>& rows_read, size_t balance_column,
                       CarriedDate& carried_date, std::vector<BalanceRow>& balance_rows,
                       std::vector<UnbalancedAmounts>& unbalanced, std::vector<AsideBalance>& aside) {
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const TableRow& row = table.rows[r];
    const DateAndWords& printed = rows_read[r].printed;
    const LabelLine said = rows_read[r].said;
    const std::optional<size_t> figure = only_figure(row);
    if (said == LabelLine::NoRow) {
      // Dated, it names a balance not the account's (label_line).
      if (printed.date && figure && !row.amounts[balance_column])
        aside.push_back(AsideBalance{abs_cents(row.amounts[*figure]->cents), row.page, join_words(printed.words),
                                     carried_date.of_row(printed.date), balance_rows.size(), unbalanced.size()});
      continue;
    }
    // A line that names a balance and prints one figure states the balance,
    // in whichever column the figure stands ("BEGINNING BALANCE : 43,731.74"
    // printed under the amounts).
    if (said == LabelLine::Balance && figure) {
      BalanceRow b;
      b.description_words = printed.words;
      b.first_line_words = printed.first_line_words;
      b.balance = row.amounts[*figure]->cents;
      b.balance_text = row.amounts[*figure]->text;
      b.balance_mark = row.amounts[*figure]->mark;
      b.date = carried_date.of_row(printed.date);
      b.own_date = printed.date.has_value();
      b.page = row.page;
      b.balance_line = true;
      b.label = figure_label(join_words(printed.words));
      balance_rows.push_back(std::move(b));
      continue;
    }
    if (row.amounts[balance_column]) {
      DateAndWords dw = printed;
      BalanceRow b;
      b.description_words = std::move(dw.words);
      b.first_line_words = dw.first_line_words;
      for (size_t i = 0; i < row.amounts.size(); ++i)
        if (i != balance_column && row.amounts[i]) {
          b.amounts.emplace_back(i, abs_cents(row.amounts[i]->cents));
          b.credit_marks.push_back(row.amounts[i]->mark == Mark::Credit);
          b.negative.push_back(row.amounts[i]->cents < 0);
          b.way_words.push_back(way_word_after(row, table, i));
        }
      b.balance = row.amounts[balance_column]->cents;
      b.balance_text = row.amounts[balance_column]->text;
      b.balance_mark = row.amounts[balance_column]->mark;
      b.date = carried_date.of_row(dw.date, dw.date_covered);
      b.own_date = dw.date.has_value();
      b.page = row.page;
      balance_rows.push_back(std::move(b));
      continue;
    }
    UnbalancedAmounts u;
    for (size_t i = 0; i < row.amounts.size(); ++i)
      if (row.amounts[i]) {
        u.amounts.push_back(abs_cents(row.amounts[i]->cents));
        u.below_zero.push_back(row.amounts[i]->cents < 0);
        u.columns.push_back(i);
      }
    if (u.amounts.empty()) continue;
    u.page = row.page;
    const DateAndWords& dw = printed;
    if (is_note_under(dw, u.amounts) && !balance_rows.empty() && unbalanced_after_last(unbalanced, balance_rows)) {
      auto& words = balance_rows.back().description_words;
      words.insert(words.end(), dw.words.begin(), dw.words.end());
      continue;
    }
    u.description = join_words(dw.words);
    if (dw.date) u.date = std::string(*dw.date);
    u.carried_date = carried_date.of_row(dw.date, dw.date_covered);
    u.next_balance_row = balance_rows.size();
    unbalanced.push_back(std::move(u));
  }
}

namespace {

// The figures of a line that names nothing but a total, each under a
// column headed by one way: that way's total.
void take_column_totals(const TableRow& row, const std::string& words, const std::vector<ColumnHead>& heads,
                        std::vector<LabelledFigure>& figures) {
  const std::optional<TermSet> terms = label_terms(words);
  if (!terms || !terms->test(static_cast<size_t>(Term::Total))) return;
  TermSet others = *terms;
  others.reset(static_cast<size_t>(Term::Total));
  if (others.any()) return;
  for (size_t i = 0; i < row.amounts.size() && i < heads.size(); ++i)
    if (row.amounts[i] && heads[i] != ColumnHead::Unknown)
      figures.push_back({row.amounts[i]->cents, figure_label(words), false, heads[i]});
}

}  // namespace

std::vector<PlainRow> rows_without_balance(const StatementTable& table, const std::vector<PrintedRow>& rows_read,
                                           const std::vector<ColumnHead>& heads, CarriedDate& carried_date,
                                           size_t& unread, std::vector<LabelledFigure>& figures) {
  std::vector<PlainRow> out;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const TableRow& row = table.rows[r];
    std::optional<size_t> slot;
    size_t filled = 0;
    for (size_t i = 0; i < row.amounts.size(); ++i)
      if (row.amounts[i]) {
        ++filled;
        slot = i;
      }
    const DateAndWords& dw = rows_read[r].printed;
    const LabelLine said = rows_read[r].said;
    if (said == LabelLine::NoRow) {
      if (!dw.date) take_column_totals(row, join_words(dw.words), heads, figures);
      continue;
    }
    if (said == LabelLine::Balance && filled == 1) {
      const std::string words = join_words(dw.words);
      figures.push_back({row.amounts[*slot]->cents, figure_label(words), carries_forward(words)});
      continue;
    }
    if (filled == 1 && !out.empty() && is_note_under(dw, {row.amounts[*slot]->cents})) {
      for (std::string_view w : dw.words) out.back().description.append(" ").append(w);
      continue;
    }
    if (filled != 1) {
      if (dw.date) ++unread;
      continue;
    }
    PlainRow p;
    p.description = join_words(dw.words);
    p.date = carried_date.of_row(dw.date, dw.date_covered);
    p.amount = row.amounts[*slot]->cents;
    p.money_column = *slot;
    p.marked = row.amounts[*slot]->mark != Mark::None;
    p.credit_mark = row.amounts[*slot]->mark == Mark::Credit;
    p.mark = row.amounts[*slot]->mark;
    p.page = row.page;
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::pair<size_t, bool>> matching_amounts(const std::vector<std::pair<size_t, int64_t>>& amounts,
                                                      int64_t previous, int64_t balance) {
  std::vector<std::pair<size_t, bool>> out;
  for (size_t i = 0; i < amounts.size(); ++i) {
    int64_t a = amounts[i].second, sum = 0;
    // Printed money stays far inside 64 bits, so these cannot overflow; the
    // checks keep that an explicit guarantee rather than an assumption.
    if (add_cents(previous, a, sum) && sum == balance)
      out.emplace_back(i, true);
    else if (sub_cents(previous, a, sum) && sum == balance)
      out.emplace_back(i, false);
  }
  return out;
}

std::vector<int64_t> opening_candidates(const BalanceRow& row, const std::vector<int64_t>& printed_values) {
  std::vector<int64_t> kept;
  for (const auto& [column, a] : row.amounts) {
    int64_t v = 0;
    if (sub_cents(row.balance, a, v) &&
        std::find(printed_values.begin(), printed_values.end(), v) != printed_values.end())
      kept.push_back(v);
    if (add_cents(row.balance, a, v) &&
        std::find(printed_values.begin(), printed_values.end(), v) != printed_values.end())
      kept.push_back(v);
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

namespace {

// Whether a figure's whole units begin with a zero before another digit.
bool leading_zero(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && !is_ascii_digit(static_cast<unsigned char>(text[i]))) ++i;
  return i + 1 < text.size() && text[i] == '0' && is_ascii_digit(static_cast<unsigned char>(text[i + 1]));
}

bool has_figures_in_doubt(const StatementTable& table) {
  for (const auto& row : table.rows)
    for (const auto& a : row.amounts)
      if (a && leading_zero(a->text)) return true;
  return false;
}

// The labelled figures of a table's own lines join those printed outside it.
void take_figures(const std::vector<LabelledFigure>& figures, StatementTables& out) {
  for (const auto& f : figures) {
    out.printed_values.push_back(f.cents);
    out.printed_labels.push_back(f.label);
    out.printed_forward.push_back(f.forward);
    out.printed_ways.push_back(f.way);
  }
}

// The one figure the statement names its opening, leaving out balances
// carried from page to page.
std::optional<int64_t> named_opening(const StatementTables& read) {
  std::optional<int64_t> found;
  for (size_t i = 0; i < read.printed_values.size() && i < read.printed_labels.size(); ++i) {
    if (read.printed_labels[i] != FigureLabel::Opening || (i < read.printed_forward.size() && read.printed_forward[i]))
      continue;
    if (found && *found != read.printed_values[i]) return std::nullopt;
    found = read.printed_values[i];
  }
  return found;
}

// The figures the statement calls an opening or a balance of no told kind.
std::vector<int64_t> opening_figures(const StatementTables& read) {
  std::vector<int64_t> out;
  for (size_t i = 0; i < read.printed_values.size() && i < read.printed_labels.size(); ++i)
    if (read.printed_labels[i] == FigureLabel::Opening || read.printed_labels[i] == FigureLabel::Balance)
      out.push_back(read.printed_values[i]);
  return out;
}

// How many places of a balance column are proposed: statements print a
// money-out, a money-in and a balance column, and a fee or a second
// currency's at most.
constexpr size_t kMostBalancePlaces = 5;

// The table's balance column taken at `x`, where it prints a money column
// there; the choice as it was otherwise.
ColumnChoice balance_column_at(const StatementTable& table, const ColumnChoice& chosen, float x) {
  if (chosen.kind == ColumnKind::Rejected) return chosen;
  for (size_t i = 0; i < table.money_columns.size(); ++i)
    if (within_column(table.money_columns[i], x)) {
      ColumnChoice c = chosen;
      c.kind = ColumnKind::WithBalance;
      c.balance_column = i;
      c.balance_position = table.money_columns[i];
      c.balance_with_amounts = table.money_columns.size() >= 2;
      c.money_columns = table.money_columns;
      return c;
    }
  return chosen;
}

// On a card's statement (its summary in a card's own words) a row whose
// words are nothing but those of a payment made to the card ("Payment
// received", "Pagamento em 09 JAN"), its amount bare in a column of bare
// amounts, went the other way from the purchases, as a CR would mark it. A
// column that signs some amounts says the way of each itself.
void mark_card_payments(std::vector<PlainRow>& rows) {
  if (std::any_of(rows.begin(), rows.end(), [](const PlainRow& r) { return r.amount < 0 || r.marked; })) return;
  for (auto& r : rows) {
    const auto terms = label_terms(r.description);
    if (terms && terms->test(static_cast<size_t>(Term::CardPayment))) r.marked = r.credit_mark = true;
  }
}

// A marker tells a row apart only where the table's other amounts carry
// none: in a table whose amounts are all marked, or none are, no row is.
void keep_marks_of_mixed_table(std::vector<PlainRow>& rows) {
  size_t marked = 0;
  for (const auto& r : rows) marked += r.marked;
  if (marked == rows.size())
    for (auto& r : rows) r.marked = r.credit_mark = false;
}

// A row's first line as a refusal names it (line_named).
std::string first_line_named(const TableRow& row) {
  std::string words;
  std::optional<std::string> date;
  for (size_t i = 0; i < row.first_line_cells && i < row.cells.size(); ++i) {
    const Token& t = row.cells[i].token;
    if (!date && is_date(t.shape))
      date = std::string(t.text);
    else if (is_word(t.shape))
      words.append(words.empty() ? "" : " ").append(t.text);
  }
  return line_named(words, date);
}

// Walks the tables in order: chooses each one's balance column, reads its rows
// and proves the running-balance rows, grouping them into account sections.
// Answers, per table, where its balance column was laid out (none for a
// rejected table), for the look at balances printed outside the tables.
std::vector<std::optional<BalanceColumnNote>> walk_tables(const StatementLayout& layout, const ReadingRules& rules,
                                                          StatementTables& out) {
  const std::vector<StatementTable>& tables = layout.tables;
  const bool once_per_day = layout.dates_once_per_day;
  std::optional<float> hint;
  std::optional<OpenSection> open;
  // What the rows of the tables with one money column have come to since
  // the last balance line of theirs, across pages.
  std::optional<int64_t> one_column_reached;
  std::vector<std::optional<BalanceColumnNote>> notes(tables.size());
  const std::vector<std::vector<ColumnHead>>& heads = layout.column_heads;
  const std::vector<std::vector<bool>>& fees = layout.fee_columns;
  // Whether the table before ended on rows that print no balance, whose
  // day's balance a later table prints.
  bool rows_awaiting_balance = false;
  for (size_t t = 0; t < tables.size(); ++t) {
    const StatementTable& table = tables[t];
    const bool rows_carried_over = rows_awaiting_balance;
    rows_awaiting_balance = false;
    // A table's rows are under its own heading: a date printed in another
    // table dates none of them.
    CarriedDate carried_date(once_per_day);
    out.figures_in_doubt = out.figures_in_doubt || has_figures_in_doubt(table);
    ColumnChoice choice = find_balance_column(table, layout.balance_counts[t], hint.has_value(), hint.value_or(0));
    if (rules.balance_at) choice = balance_column_at(table, choice, *rules.balance_at);
    TableOutcome outcome;
    if (choice.kind == ColumnKind::Rejected) {
      if (!out.first_unread_table && !table.rows.empty())
        out.first_unread_table = std::pair{table.rows.front().page, first_line_named(table.rows.front())};
      out.tables.push_back(outcome);
      one_column_reached.reset();
      continue;
    }
    notes[t] = BalanceColumnNote{table.lines, choice.balance_position, choice.balance_with_amounts};
    // Only a table that has a balance column hands it on: the rightmost
    // column of a table without one is no balance, and taken as the next
    // page's balance it would make that page's money in or out a balance.
    if (choice.kind == ColumnKind::WithBalance) hint = choice.balance_position;
    outcome.rejected = false;
    outcome.money_columns = table.money_columns.size();
    outcome.balance_with_amounts = choice.balance_with_amounts;
    const std::vector<PrintedRow>& rows_read = layout.printed_rows[t];
    if (choice.kind == ColumnKind::WithoutBalance) {
      std::vector<LabelledFigure> figures;
      auto plain = rows_without_balance(table, rows_read, heads[t], carried_date, out.unread_plain_rows, figures);
      take_figures(figures, out);
      if (out.card_figures > 0) mark_card_payments(plain);
      keep_marks_of_mixed_table(plain);
      for (auto& p : plain) p.head = heads[t][p.money_column];
      out.plain_rows.insert(out.plain_rows.end(), plain.begin(), plain.end());
      out.tables.push_back(outcome);
      one_column_reached.reset();
      continue;
    }
    std::vector<BalanceRow> balance_rows;
    std::vector<UnbalancedAmounts> unbalanced;
    std::vector<AsideBalance> aside;
    rows_with_balance(table, rows_read, choice.balance_column, carried_date, balance_rows, unbalanced, aside);
    if (table.money_columns.size() == 1) {
      std::vector<PlainRow> plain;
      plain.reserve(balance_rows.size());
      const ColumnHead head = heads[t][0];
      std::vector<LabelledFigure> figures;
      for (const auto& b : balance_rows) {
        if (b.balance_line) {
          const std::string words = join_words(b.description_words);
          // A line named an opening whose figure is what the rows above it
          // come to carries their balance on (a subtotal printed every so
          // many rows): it opens nothing, as a page's balance brought
          // forward opens nothing.
          const bool carried = carries_forward(words) || (b.label == FigureLabel::Opening && one_column_reached &&
                                                          *one_column_reached == b.balance);
          figures.push_back({b.balance, b.label, carried});
          one_column_reached = b.balance;
          continue;
        }
        if (!plain.empty() && !b.own_date && b.balance == 0) {
          // A note under the row above: a foreign amount, its rate, 0.00.
          plain.back().description += " " + join_words(b.description_words);
          continue;
        }
        const bool marked = b.balance_mark != Mark::None;
        // A marked figure's way is its marker's, which the sum cannot tell.
        if (one_column_reached && (marked || !add_cents(*one_column_reached, b.balance, *one_column_reached)))
          one_column_reached.reset();
        PlainRow p{join_words(b.description_words), b.date, b.balance, 0, b.page, marked,
                   b.balance_mark == Mark::Credit};
        p.head = head;
        p.mark = b.balance_mark;
        plain.push_back(std::move(p));
      }
      if (out.card_figures > 0) mark_card_payments(plain);
      keep_marks_of_mixed_table(plain);
      out.plain_rows.insert(out.plain_rows.end(), plain.begin(), plain.end());
      take_figures(figures, out);
    } else {
      one_column_reached.reset();
    }
    // A table that opens on a bare balance line whose balance is not the one
    // the open section reached starts another account's section. One whose
    // first rows print no balance (a day's rows, its balance after its
    // last) opens on those rows, which go on from that balance; so does one
    // whose first balance closes the day the table before left open.
    if (open) {
      const bool rows_first = !unbalanced.empty() && unbalanced.front().next_balance_row == 0;
      bool stays = balance_rows.empty() || !balance_rows.front().amounts.empty() || rows_first || rows_carried_over ||
                   !open->last_balance || balance_rows.front().balance == *open->last_balance;
      if (!stays) {
        out.sections.push_back(close_account_section(*open, tables, heads, out));
        open.reset();
      }
    }
    if (!open) open.emplace();
    // Rows printed before any balance of the account (a day's first rows,
    // its balance printed only after its last) start from the opening the
    // statement names, where it names one.
    if (!open->last_balance && !unbalanced.empty() && unbalanced.front().next_balance_row == 0)
      if (const auto named = named_opening(out)) {
        open->last_balance = *named;
        open->section.opening = *named;
      }
    open->unbalanced.insert(open->unbalanced.end(), unbalanced.begin(), unbalanced.end());
    // The rows without a balance go to the day-by-day check in their place
    // among the balance rows.
    size_t next_unbalanced = 0, next_aside = 0;
    auto take_aside_before = [&](size_t balance_row, size_t unbalanced_row) {
      for (; next_aside < aside.size() && aside[next_aside].next_balance_row <= balance_row &&
             aside[next_aside].next_unbalanced <= unbalanced_row;
           ++next_aside)
        open->days.take_aside(aside[next_aside]);
    };
    auto take_unbalanced_before = [&](size_t balance_row) {
      for (; next_unbalanced < unbalanced.size() && unbalanced[next_unbalanced].next_balance_row <= balance_row;
           ++next_unbalanced) {
        take_aside_before(balance_row, next_unbalanced);
        open->days.take_unbalanced(unbalanced[next_unbalanced], table, open->last_balance.has_value());
      }
      take_aside_before(balance_row, next_unbalanced);
    };
    if ((rules.balances_owed && table.money_columns.size() >= 2) || rules.bare_balances_below_zero)
      for (auto& row : balance_rows)
        if (printed_bare(row)) row.balance = -row.balance;
    // The balance before the first row is only ever a figure the statement
    // calls a balance: a total of money in or out, or a figure under no
    // label, may equal it by chance.
    const std::vector<int64_t> openings = opening_figures(out);
    for (size_t i = 0; i < balance_rows.size(); ++i) {
      take_unbalanced_before(i);
      const BalanceRow& row = balance_rows[i];
      WalkedRow walked;
      walked.previous = open->last_balance;
      walked.previous_in_other_table = previous_in_other_table(*open, t);
      walked.proven_before = open->section.rows.size();
      walked.check =
          walk_row(*open, row, t, openings, fees[t], layout.fee_headings[t], rules, out.problems, out.overflow);
      if (walked.check == RowCheck::Proven) open->section.closing_date.reset();
      if (walked.check == RowCheck::Repeated && row.balance_line && row.own_date && row.label == FigureLabel::Closing &&
          !carries_forward(join_words(row.description_words)))
        open->section.closing_date = row.date;
      open->days.take_balance_row(row, table, walked);
    }
    take_unbalanced_before(balance_rows.size());
    rows_awaiting_balance = !unbalanced.empty() && unbalanced.back().next_balance_row == balance_rows.size();
    out.tables.push_back(outcome);
  }
  if (open) out.sections.push_back(close_account_section(*open, tables, heads, out));
  return notes;
}

}  // namespace

namespace {

// The table with the money columns `columns`, each of its amounts in the
// one at its own column; nothing where an amount stands at none of them.
std::optional<StatementTable> with_money_columns(const StatementTable& table, const std::vector<float>& columns) {
  StatementTable out = table;
  out.money_columns = columns;
  for (auto& row : out.rows) {
    std::vector<std::optional<AmountCell>> amounts(columns.size());
    for (size_t m = 0; m < row.amounts.size(); ++m) {
      if (!row.amounts[m]) continue;
      const auto at = std::find_if(columns.begin(), columns.end(),
                                   [&](float x) { return within_column(x, table.money_columns[m]); });
      if (at == columns.end()) return std::nullopt;
      amounts[static_cast<size_t>(at - columns.begin())] = row.amounts[m];
    }
    row.amounts = std::move(amounts);
  }
  return out;
}

// A page whose rows print no balance (a day that goes on over it, its
// balance printed only on the next page's row) keeps the columns of the
// table before it: laid out alone, its one column of money out would be
// read as a balance. Where a table's money columns all stand where the
// table before it, which has a balance, printed its own, and its balance
// column is not among them, it is laid out with that table's columns.
// The day must close on a later page: rows after the statement's last
// printed balance (pending ones, say) are no part of the running table.
// Answers, beside each table as it is left, the moves its balance column
// is chosen by.
std::vector<BalanceCount> keep_columns_over_pages(std::vector<StatementTable>& tables) {
  std::vector<BalanceCount> counts;
  counts.reserve(tables.size());
  std::optional<ColumnChoice> before;
  const StatementTable* previous = nullptr;
  auto prints_at = [](const StatementTable& t, float x) {
    return std::any_of(t.money_columns.begin(), t.money_columns.end(), [&](float m) { return within_column(m, x); });
  };
  for (size_t i = 0; i < tables.size(); ++i) {
    StatementTable& table = tables[i];
    if (previous && before && before->kind == ColumnKind::WithBalance && !prints_at(table, before->balance_position) &&
        std::any_of(tables.begin() + static_cast<std::ptrdiff_t>(i) + 1, tables.end(),
                    [&](const StatementTable& later) { return prints_at(later, before->balance_position); }))
      if (auto widened = with_money_columns(table, previous->money_columns)) table = std::move(*widened);
    counts.push_back(count_balance_moves(table));
    ColumnChoice choice = find_balance_column(table, counts.back(), before && before->kind == ColumnKind::WithBalance,
                                              before ? before->balance_position : 0);
    if (choice.kind == ColumnKind::WithBalance) {
      before = choice;
      previous = &table;
    }
  }
  return counts;
}

// A money column no dated row prints in, whose figures stand on lines of
// their own under a row (a foreign amount and its rate, "USD 15.20 @ 1.27"),
// is a note's, not a third or fourth column of money: its figures become
// words of their lines, which join the row above as any note does.
void fold_note_columns(StatementTable& table) {
  if (!table.date_column || !table.description_column || table.money_columns.size() < 2) return;
  const size_t n = table.money_columns.size();
  std::vector<bool> dated(n, false), noted(n, false);
  auto has_date = [&](const TableRow& row) {
    return std::any_of(row.cells.begin(), row.cells.end(),
                       [&](const TextCell& c) { return c.column == *table.date_column && is_date(c.token.shape); });
  };
  for (const auto& row : table.rows)
    for (size_t m = 0; m < n; ++m)
      if (row.amounts[m]) (has_date(row) ? dated : noted)[m] = true;
  // Only columns before every column of the rows' money: a column further
  // right that no dated row prints in holds the figures of the days' later
  // rows (a balance printed once a day on its last).
  std::vector<float> kept;
  size_t note_columns = 0;
  for (size_t m = 0; m < n; ++m) {
    if (dated[m] || !kept.empty()) {
      kept.push_back(table.money_columns[m]);
    } else if (noted[m]) {
      ++note_columns;
    }
  }
  if (note_columns == 0 || kept.empty()) return;
  for (size_t m = 0; m < n; ++m) dated[m] = dated[m] || m >= n - kept.size();
  // A line that prints a note's figure beside a row's is no note.
  for (const auto& row : table.rows) {
    bool note = false, money = false;
    for (size_t m = 0; m < n; ++m)
      if (row.amounts[m]) (dated[m] ? money : note) = true;
    if (note && money) return;
  }
  for (auto& row : table.rows)
    for (size_t m = 0; m < n; ++m) {
      if (dated[m] || !row.amounts[m]) continue;
      Token word;
      word.text = row.amounts[m]->text;
      word.shape = classify_token(word.text);
      word.left = word.right = table.money_columns[m];
      row.cells.push_back({*table.description_column, word});
      row.amounts[m].reset();
    }
  if (auto folded = with_money_columns(table, kept)) table = std::move(*folded);
}

}  // namespace

StatementLayout lay_out_statement(const std::vector<TextItem>& items) {
  StatementLayout layout;
  layout.lines = read_side_by_side(group_text_lines(items));
  layout.tables = find_table_blocks(layout.lines);
  drop_fact_blocks(layout.tables);
  layout.apart = set_apart_other_products(layout.lines, layout.tables);
  for (auto& table : layout.tables) fold_note_columns(table);
  take_charges_between_totals(layout.lines, layout.tables);
  layout.balance_counts = keep_columns_over_pages(layout.tables);
  {
    // The lines of the tables set apart are no lines outside the tables:
    // their figures are not the statement's.
    std::vector<StatementTable> with_apart;
    if (!layout.apart.empty()) {
      with_apart = layout.tables;
      with_apart.insert(with_apart.end(), layout.apart.begin(), layout.apart.end());
    }
    const std::vector<StatementTable>& all = layout.apart.empty() ? layout.tables : with_apart;
    read_lines_outside_tables(layout.lines, all, layout.outside);
    for (const auto& table : layout.apart)
      layout.outside.lines_apart.insert(layout.outside.lines_apart.end(), table.lines.begin(), table.lines.end());
    std::sort(layout.outside.lines_apart.begin(), layout.outside.lines_apart.end());
    layout.summary_payments = payments_in_summary(layout.lines, all);
  }
  layout.outside.subtotal_missed = subtotal_not_reached(layout.lines, layout.tables);
  for (const auto& table : layout.tables)
    for (const auto& row : table.rows)
      for (const auto& cell : row.cells)
        if (table.date_column && cell.column == *table.date_column && is_date(cell.token.shape))
          layout.outside.column_dates.emplace_back(cell.token.text);
  layout.whole_lines = read_whole_lines(layout.lines, layout.tables);
  layout.dates_once_per_day = dates_printed_once_per_day(layout.tables);
  layout.printed_rows.reserve(layout.tables.size());
  for (const auto& table : layout.tables) layout.printed_rows.push_back(read_printed_rows(table));
  layout.column_heads.reserve(layout.tables.size());
  layout.fee_columns.reserve(layout.tables.size());
  layout.fee_headings.reserve(layout.tables.size());
  for (const auto& table : layout.tables) {
    layout.column_heads.push_back(column_heads(layout.lines, table));
    std::vector<bool> fee;
    std::vector<std::string> fee_headings;
    for (auto& words : column_heading_words(layout.lines, table)) {
      fee.push_back(names(words, Term::Fee));
      fee_headings.push_back(fee.back() ? std::move(words) : std::string());
    }
    layout.fee_columns.push_back(std::move(fee));
    layout.fee_headings.push_back(std::move(fee_headings));
  }
  return layout;
}

namespace {

// Whether row `r` of `t` prints nothing but a closing balance below zero,
// with its minus or the debit's marker ("552,44 Dr"), under a closing's
// words, and the row before it the same figure bare.
bool signs_bare_closing(const StatementTable& t, size_t r) {
  if (r == 0 || !t.date_column || !t.description_column) return false;
  const TableRow& row = t.rows[r];
  const auto& closing = row.amounts.back();
  const auto& before = t.rows[r - 1].amounts.back();
  if (!closing || only_figure(row) != row.amounts.size() - 1) return false;
  const bool below_zero = closing->mark == Mark::None ? closing->cents < 0 : closing->mark == Mark::Debit;
  if (!below_zero) return false;
  const int64_t figure = closing->cents < 0 ? -closing->cents : closing->cents;
  if (!before || before->mark != Mark::None || before->cents != figure) return false;
  const std::string words = join_words(row_date_and_words(row, *t.date_column, *t.description_column).words);
  return figure_label(words) == FigureLabel::Closing && !carries_forward(words);
}

bool gives_ground_for_owed(const StatementLayout& layout) {
  if (layout.outside.card_figures > 0) return true;
  // Amounts printed with signs say which way the balance they move went,
  // whichever way its bare figures are read.
  for (const auto& t : layout.tables)
    for (const auto& row : t.rows)
      for (size_t m = 0; m + 1 < row.amounts.size(); ++m)
        if (row.amounts[m] && row.amounts[m]->cents < 0) return true;
  // The statement's own words for its balance outside the tables say it is
  // overdrawn ("Closing balance 306.43 Dr") where the rows' are bare.
  const StatementTables& read = layout.outside;
  for (size_t i = 0; i < read.printed_values.size() && i < read.printed_labels.size(); ++i) {
    const FigureLabel l = read.printed_labels[i];
    if ((l == FigureLabel::Opening || l == FigureLabel::Closing || l == FigureLabel::Balance) &&
        read.printed_values[i] < 0)
      return true;
  }
  // So does a closing line printed below zero under a bare balance of its
  // figure: it says which side of zero the bare balances above it stand.
  for (const auto& t : layout.tables)
    for (size_t r = 0; r < t.rows.size(); ++r)
      if (signs_bare_closing(t, r)) return true;
  for (size_t t = 0; t < layout.tables.size(); ++t) {
    if (layout.tables[t].money_columns.size() < 2) continue;
    const std::vector<ColumnHead>& heads = layout.column_heads[t];
    if (std::any_of(heads.begin(), heads.end(), [](ColumnHead h) { return h != ColumnHead::Unknown; })) return true;
    // Amounts beside the balance under headings that name no way ("Amount"
    // over both of two columns, or over one), none printed with a sign:
    // which way each went is told only by the balance's moves, and an owed
    // balance moves the other way. So with one column alone: a balance that
    // rises is money in while in credit and a charge while owed.
    const std::vector<bool>& fees = layout.fee_columns[t];
    const auto not_fees = static_cast<size_t>(std::count(fees.begin(), fees.end(), false));
    if (not_fees >= 2) return true;
  }
  return false;
}

// Whether the tables mark some balances as credits ("19,657.18 Kt") and
// leave others bare, and mark none otherwise: no minus, no debit's marker
// but a closing line's that says which side of zero the bare balance
// before it stood. Such a statement marks one side of zero only, and a bare
// balance may be the other.
bool balances_marked_as_credits_only(const StatementLayout& layout) {
  bool credit = false, bare = false;
  for (const StatementTable& t : layout.tables)
    for (size_t r = 0; r < t.rows.size(); ++r) {
      const auto& last = t.rows[r].amounts.back();
      if (!last || t.rows[r].amounts.size() < 2 || signs_bare_closing(t, r)) continue;
      if (last->cents < 0 || last->mark == Mark::Debit) return false;
      (last->mark == Mark::Credit ? credit : bare) = true;
    }
  return credit && bare;
}

}  // namespace

std::vector<ReadingRules> proposed_readings(const StatementLayout& layout) {
  std::vector<ReadingRules> out = {ReadingRules{}};
  out.push_back(ReadingRules{.amounts_together = true});
  // Bare balances may be overdrafts only where the statement marks none: a
  // statement that prints "85.20 D" for an overdraft prints a bare figure
  // for money in the account, and one that signs them ("74,755.21+") says
  // which side of zero each stands.
  // A closing balance line printed with its sign under rows printed bare,
  // the same figure as the balance before it, marks none: it says which
  // side of zero that bare balance stood.
  const bool balances_marked = std::any_of(layout.tables.begin(), layout.tables.end(), [](const StatementTable& t) {
    for (size_t r = 0; r < t.rows.size(); ++r) {
      const auto& last = t.rows[r].amounts.back();
      if (last && (last->cents < 0 || last->mark != Mark::None || printed_with_sign(last->text)) &&
          !signs_bare_closing(t, r))
        return true;
    }
    return false;
  });
  if (!balances_marked) out.push_back(ReadingRules{.balances_unsigned = true});
  if (balances_marked_as_credits_only(layout)) out.push_back(ReadingRules{.bare_balances_below_zero = true});
  // Bare balances may all be what is owed (a card's, an account overdrawn
  // all through the month) where the page gives ground to read them so: a
  // heading that says which way a column went, a card's own words, or a
  // balance its summary or its closing line prints overdrawn. The
  // arithmetic of the two readings is the same; that evidence tells them
  // apart, and where it does not, both are kept and differ. A card's phrase
  // anywhere else on the page (a card number, an advertisement) is none.
  if (!balances_marked && gives_ground_for_owed(layout)) out.push_back(ReadingRules{.balances_owed = true});
  // Every money column of a table that prints more than one may be its
  // balance; at most a few places, the columns of a statement's tables.
  std::vector<float> places;
  for (const auto& t : layout.tables) {
    if (t.money_columns.size() < 2) continue;
    for (float x : t.money_columns)
      if (std::none_of(places.begin(), places.end(), [&](float p) { return within_column(p, x); })) places.push_back(x);
  }
  if (places.size() <= kMostBalancePlaces)
    for (float x : places) out.push_back(ReadingRules{.balance_at = x});
  return out;
}

StatementTables read_statement_tables(const StatementLayout& layout, const ReadingRules& rules) {
  StatementTables out = layout.outside;
  if (rules.balances_owed) {
    out.read_owed = true;
    // The figures the statement calls its balances are printed as bare as
    // those beside its rows. One printed with a minus is below zero as
    // printed on an overdrawn account's statement, but on a card's (its
    // summary in a card's own words) what is owed is bare and a minus marks
    // money the card holds: the mirror of the owed reading.
    // An account's that prints one of them with a minus prints those in
    // credit bare: it says which side of zero each stands.
    const bool card = out.card_figures > 0;
    const auto balance = [&](size_t i) {
      const FigureLabel l = out.printed_labels[i];
      return l == FigureLabel::Opening || l == FigureLabel::Closing || l == FigureLabel::Balance;
    };
    bool signed_below_zero = false;
    for (size_t i = 0; i < out.printed_values.size() && i < out.printed_labels.size(); ++i)
      signed_below_zero = signed_below_zero || (balance(i) && out.printed_values[i] < 0);
    for (size_t i = 0; i < out.printed_values.size() && i < out.printed_labels.size(); ++i)
      if (balance(i) && (card || (out.printed_values[i] > 0 && !signed_below_zero)))
        out.printed_values[i] = -out.printed_values[i];
  }
  const auto notes = walk_tables(layout, rules, out);
  take_payments_in_summary(layout.summary_payments, out);
  set_apart_other_accounts(out);
  check_balances_outside_tables(layout.lines, layout.whole_lines, layout.tables, notes, out);
  if (out.sections.empty()) out.problems.push_back({ProblemKind::NoTable, std::nullopt});
  for (const auto& section : out.sections) {
    out.repeats_plain = out.repeats_plain || (rules.balances_owed && section.owed);
    out.read_owed = out.read_owed || section.owed;
  }
  if (out.repeats_plain) out.read_owed = false;
  return out;
}

std::vector<int64_t> balances_reached(const StatementTables& read) {
  std::vector<int64_t> out;
  for (const auto& s : read.sections) {
    if (s.opening) out.push_back(*s.opening);
    if (s.closing) out.push_back(*s.closing);
    for (const auto& r : s.rows) out.push_back(r.balance_after);
  }
  std::sort(out.begin(), out.end());
  return out;
}

StatementTables read_statement_tables(const std::vector<TextItem>& items) {
  return read_statement_tables(lay_out_statement(items));
}

}  // namespace quill
