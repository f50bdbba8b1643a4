// The walk over the tables: what a statement's tables hold, read and checked.
// For each table the column choice (columns.h) names its balance column, if
// any; every row is read into a date, a description and its amounts; the rows
// of running-balance tables are walked one by one, each transaction leading
// from the previous printed balance to its own in exact cents, with no
// tolerance, and grouped into account sections; rows of tables without a
// running balance are only collected, for the pair test (meaning.h). Each
// row the walk checks is handed with what it decided of it to the
// day-by-day check (daily.h).
//
// What it decides: each row's reading and whether it passed (a proven row, a
// repeated or opening balance line, a totals line, or a StatementProblem with
// its page; a row with one amount that fits neither way is also kept as a
// Mismatch with its figures), where a new account section starts, and which
// way each proven column went.
// What it never decides: the verdict. It forgives no problem and chooses no
// outcome; decide_verdict (verdict.h) does, from StatementTables alone.
//
// Running totals use checked arithmetic: a total that would leave the range of
// 64-bit cents sets `overflow`.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "banking/grid.h"
#include "banking/statement.h"
#include "banking/subtotals.h"
#include "banking/text_item.h"
#include "banking/unread_figures.h"
#include "banking/whole.h"

namespace quill {

struct TableOutcome {
  bool rejected = true;
  size_t money_columns = 0;
  bool balance_with_amounts = false;  // a running-balance table
};

struct SectionRow {
  std::string description;
  std::optional<std::string> date;
  int64_t amount = 0;  // never below zero
  int64_t balance_after = 0;
  uint32_t page = 0;
  bool incoming = true;
  bool credit_mark = false;       // its amount was printed with a credit's marker (CR)
  bool printed_negative = false;  // its amount was printed with a sign below zero
  // The way a marker word printed apart after its amount says it went.
  std::optional<bool> way_word = std::nullopt;
};

// A row of a running-balance table with one amount that leads from the
// balance before it to neither side of its printed balance.
struct Mismatch {
  uint32_t page = 0;
  std::string description;
  std::optional<std::string> date;  // as printed
  int64_t previous = 0;
  int64_t amount = 0;  // never below zero
  int64_t printed = 0;
  // Which way its column's amounts went, where the rows proven in it tell.
  std::optional<bool> incoming;
  // A line that prints only a balance, under words that name it a closing
  // ("Balance carried forward"), and not the balance the rows before it reach.
  bool balance_line = false;
  // A day that does not add up: the balance its rows reach from the one
  // before the day (`previous`), against the day's printed balance.
  std::optional<int64_t> day;
  // The figure is a balance not the account's printed among the day's
  // rows (`printed`), which they reach at none of their rows.
  bool aside = false;
};

struct AccountSection {
  std::optional<int64_t> opening;
  std::optional<int64_t> closing;
  std::vector<SectionRow> rows;
  std::optional<std::string> closing_text;
  // Its closing balance was printed below zero in so many words, with a
  // minus or the debit's marker ("4,067.06 Dr"), not read so by a rule.
  bool closing_printed_below_zero = false;
  // The date printed on a line after the section's last row that states its
  // closing balance under a closing's words ("31/03/2026 Closing balance"):
  // the day the statement's period ends. A page's balance carried forward
  // is no such line.
  std::optional<std::string> closing_date;
  // The section's rows checked day by day, in statement order: present when
  // rows without a balance were printed and every run of them is closed by a
  // printed balance that the balance before the run, moved by the run's
  // amounts, reaches (a balance printed once per day). Absent otherwise.
  std::optional<std::vector<SectionRow>> daily;
  // Its balance is what is owed, as a card's: in a column that holds both
  // ways, the amounts marked as credits lower the balance and the bare ones
  // raise it.
  bool owed = false;
  // Where the days were checked and exactly one of them does not add up.
  std::optional<Mismatch> failed_day;
  // A row proven by one amount beside a fee printed under a fee's heading
  // that its balance does not take, and a row whose balance takes its fee
  // with its amount. Both together leave a figure of the first row unplaced
  // (an amount changed to absorb its fee would look just so); the first
  // alone is a column of fees its balances never take (charges accrued).
  bool fee_left_out = false;
  bool fee_taken = false;
  // The rows proven by a figure under a fee's heading, and what they come to.
  size_t fee_rows = 0;
  int64_t fees = 0;
  // The pages of rows that print one amount beside the balance before them,
  // unchanged (a collection attempted and not made): no row of the reading,
  // and kept out only where the statement's own totals of money in and of
  // money out are what the other rows come to.
  std::vector<uint32_t> untaken_pages;
  // Lines of the section's tables without a balance print the total of
  // money in and the total of money out its rows come to.
  bool totals_lines_both_ways = false;
};

// What the heading printed over a money column says of its amounts: they
// went out, came in, or it does not say.
enum class ColumnHead { Unknown, Out, In };

struct PlainRow {
  std::string description;
  std::optional<std::string> date;
  int64_t amount = 0;  // signed as printed
  size_t money_column = 0;
  uint32_t page = 0;
  // Its amount carries a credit or debit marker while others of its table
  // carry none: it went the other way from them.
  bool marked = false;
  bool credit_mark = false;  // the marker is a credit's (CR)
  // What the heading over its money column says of its amounts.
  ColumnHead head = ColumnHead::Unknown;
  // The marker printed with its amount, kept where every row carries one.
  Mark mark = Mark::None;
};

// What the words printed before a figure outside the tables call it: an
// opening balance (previous, opening, beginning, brought forward), a closing
// one (new, closing, ending, carried forward), a balance of no told kind,
// something else (deposits, withdrawals, a credit limit), or nothing.
enum class FigureLabel { None, Other, Balance, Opening, Closing };

struct StatementTables {
  std::vector<TableOutcome> tables;
  std::vector<AccountSection> sections;
  std::vector<StatementProblem> problems;
  std::vector<std::string> other_lines;
  std::vector<int64_t> printed_values;
  // The lines of the tables set apart as other products' (ascending): no
  // figure of theirs is the account's.
  std::vector<size_t> lines_apart;
  // Beside each printed value, what the words before it on its line call it,
  // and whether those words carry a page's balance forward or back.
  std::vector<FigureLabel> printed_labels;
  std::vector<bool> printed_forward;
  // And whether those words name it a total of money gone one way
  // ("Deposits and additions", "Total withdrawals") and nothing else.
  std::vector<ColumnHead> printed_ways;
  // The places among them of the figures named a total of fees and nothing
  // else ("Total fees"), ascending.
  std::vector<size_t> printed_fee_totals;
  // The places among them of the figures named the payments made to a card
  // and nothing else ("Payment received"), ascending. Read as an account's,
  // "Payments" is money out; read as what is owed on a card, only these
  // words name money of its that came in.
  std::vector<size_t> printed_card_payments;
  // What the payments taken as rows from the summary's dated lines come to
  // (summary_payment.h); 0 where none was taken.
  int64_t summary_payments = 0;
  std::vector<PlainRow> plain_rows;
  // Every date printed in a date column of the tables, rows and balance
  // lines alike, in print order: with the rows' own dates they show the
  // order in which the statement writes its days and months.
  std::vector<std::string> column_dates;
  // Dated rows of tables without a running balance whose amounts could not
  // be read as one figure: the pair test never saw them.
  size_t unread_plain_rows = 0;
  // The first table, in print order, whose columns could not be read into
  // rows: its page and its first row's line as printed ("“CURRENCY
  // EXCHANGE” (15/02)"), for a refusal to name.
  std::optional<std::pair<uint32_t, std::string>> first_unread_table;
  // The first dated line printing, where a table's amounts stand, a run that
  // is a figure but for the spaces among its digits (unread_figures.h).
  std::optional<UnreadFigure> unread_figure;
  std::vector<Mismatch> mismatches;
  bool overflow = false;
  // The days and balances printed in a table of their own (a day-end
  // balance list), each the balance at the end of that day: the date as
  // printed and the cents.
  std::vector<std::pair<std::string, int64_t>> day_balances;
  // Some figure of a table is printed with a leading zero before its other
  // digits ("0642.00"): a text layer that puts a character of its own before
  // figures may have put one before others where it is not seen as such.
  bool figures_in_doubt = false;
  // The first total printed right under a table's rows that they do not
  // come to (subtotals.h): a reading without a running balance stands on
  // the rows summing to every such total.
  std::optional<SubtotalMissed> subtotal_missed;
  // How many figures outside the tables are labelled by nothing but a card's
  // own words ("Minimum payment", "Credit limit"): the statement's summary
  // says its balance is what is owed on a card. A card phrase inside other
  // words ("Overdraft credit limit", an advertisement's sentence) is none.
  size_t card_figures = 0;
  // The balances of this reading were read as what is owed: printed bare,
  // each taken below zero.
  bool read_owed = false;
  // Read as owed, the rows' own markers (credits marked CR among bare
  // amounts) read the balance back as the figure printed: this reading is
  // the plain one again, with nothing of its own.
  bool repeats_plain = false;
  // Some proven row went the other way from the heading over its column
  // ("Paid out", "Soll"): the reading is not this statement's.
  bool against_headings = false;
  // Some proven row's amount, printed below zero, raised the balance as this
  // reading has it.
  bool negatives_raise = false;
  // Some proven row went the other way from the marker word printed apart
  // after its amount ("DR" in a column of its own).
  bool against_way_words = false;
  // What the statement prints that says this reading is not all of it:
  // pages the file does not hold, pending rows, a second account (whole.h).
  StatementWhole whole;
};

// A figure printed with words that name it (a summary's opening balance, a
// table's "Neuer Saldo" line), and whether those words carry a page's
// balance forward or back.
struct LabelledFigure {
  int64_t cents = 0;
  FigureLabel label = FigureLabel::None;
  bool forward = false;
  // Which way the money it sums went, where a line of totals prints it
  // under a column headed by one way.
  ColumnHead way = ColumnHead::Unknown;
};

// What a line of a table is by its words alone, where they are nothing but
// a label: a line of the account's balance ("ENDING BALANCE :", "Neuer
// Saldo"), a line of totals or of another figure ("TOTAL DEBITS",
// "Available balance") that is no row, or a row like any other.
enum class LabelLine { None, Balance, NoRow };
LabelLine label_line(const std::vector<std::string_view>& words, bool dated);

struct BalanceRow {
  std::vector<std::string_view> description_words;
  size_t first_line_words = 0;
  std::vector<std::pair<size_t, int64_t>> amounts;  // (money column, absolute cents)
  std::vector<bool> credit_marks;                   // beside each amount: printed with CR
  std::vector<bool> negative;                       // beside each amount: printed below zero
  // Beside each amount: the way a marker word printed apart after it says
  // it went, true for in (way_words.h).
  std::vector<std::optional<bool>> way_words;
  int64_t balance = 0;
  std::string_view balance_text;
  Mark balance_mark = Mark::None;
  std::optional<std::string> date;
  bool own_date = false;  // `date` is printed on the row itself, not carried
  uint32_t page = 0;
  // Its words are nothing but a balance's label, and it prints only its balance.
  bool balance_line = false;
  FigureLabel label = FigureLabel::None;
};

// A row of a balance-column table whose balance slot is empty.
struct UnbalancedAmounts {
  std::vector<int64_t> amounts;  // absolute cents
  std::vector<bool> below_zero;  // beside them: printed below zero
  uint32_t page = 0;
  std::vector<size_t> columns;      // the money column of each amount
  std::string description;          // its description words joined by spaces
  std::optional<std::string> date;  // printed on the row itself
  // Its date as its table gives it (CarriedDate): its own, or where the
  // statement prints a date once for a day's rows, the one above it.
  std::optional<std::string> carried_date;
  size_t next_balance_row = 0;  // how many balance rows of its table come before it
};

// A dated line among a balance-column table's rows that states a balance
// not the account's ("SALDO FINAL DISP CREDOR 14.407,86", what is
// available): no row, but a figure the day's rows must reach.
struct AsideBalance {
  int64_t figure = 0;
  uint32_t page = 0;
  std::string description;
  std::optional<std::string> date;
  size_t next_balance_row = 0;  // how many balance rows of its table come before it
  size_t next_unbalanced = 0;   // how many rows without a balance come before it
};

// One way of reading a statement's tables. The reader proposes every way
// its rules allow (proposed_readings); each is walked, and the verdict
// (verdict.h) keeps a reading only where exactly one of them adds up.
struct ReadingRules {
  // The balance is the column printed at this position on every table that
  // prints one there, whichever column the moves of the figures suggest.
  std::optional<float> balance_at;
  // A row with two amounts neither of which alone leads to its balance
  // takes both (an amount and the fee charged with it on the same line).
  bool amounts_together = false;
  // A balance printed bare may be below zero (an overdraft printed without
  // a sign or a marker): the row leads to the figure or to its negative.
  bool balances_unsigned = false;
  // Every balance printed bare is what is owed (a card's, an overdraft
  // printed without a sign): the figure's negative.
  bool balances_owed = false;
  // Where every balance printed with a marker carries the credit's ("Kt",
  // "Cr") and the others are bare, a bare balance is the other side of
  // zero: an overdraft's, its figure's negative.
  bool bare_balances_below_zero = false;
  bool operator==(const ReadingRules&) const = default;
};

struct PrintedRow;

// What a table's rows show of its balance column before the tables around
// it are weighed (count_balance_moves, columns.h): whether a choice can be
// made at all (a date column of dates, a description column after it, money
// columns), the column whose figures move by the amounts beside them most
// often, and, where none does and there are several, whether a dated row
// prints more than one amount.
struct BalanceCount {
  bool laid_out = false;
  std::optional<size_t> moved;
  bool several_dated_amounts = false;
};

// The statement's lines and tables, laid out once for every reading, and
// what the lines outside the tables print (their text, their figures and
// labels) and the dates of the tables' date columns, which no reading of
// the tables changes.
struct StatementLayout {
  std::vector<TextLine> lines;
  std::vector<StatementTable> tables;
  // The tables of other products and of rows still to come, set apart from
  // the account's (other_accounts.h).
  std::vector<StatementTable> apart;
  StatementTables outside;
  // What the lines print of pages, totals and openings (whole.h).
  WholeLines whole_lines;
  // What the tables' own print says of their dates and headings, which no
  // reading's rules change: read here once rather than again by every
  // reading's walk. Whether the tables print a date once for a day's rows
  // (dates_printed_once_per_day), and beside each table, what the heading
  // over each of its money columns says of its amounts and whether it names
  // a fee.
  bool dates_once_per_day = true;
  std::vector<std::vector<ColumnHead>> column_heads;
  std::vector<std::vector<bool>> fee_columns;
  // Beside each table, the moves its balance column is chosen by, and
  // what each of its rows prints (read_printed_rows).
  std::vector<BalanceCount> balance_counts;
  std::vector<std::vector<PrintedRow>> printed_rows;
  // Beside each table's money columns, the words of the fee's heading over
  // each fee column ("Fee*"), empty over the others: a fee taken on a
  // transaction's line is described by them.
  std::vector<std::vector<std::string>> fee_headings;
  // The payments made to a card that its summary prints as dated lines of
  // their own (summary_payment.h).
  std::vector<PlainRow> summary_payments;
};
StatementLayout lay_out_statement(const std::vector<TextItem>& items);

// The readings the rules allow of a layout, the plain reading first.
std::vector<ReadingRules> proposed_readings(const StatementLayout& layout);

// What the statement's tables hold, read and walked by `rules`; the
// verdict is decide_verdict's (verdict.h).
StatementTables read_statement_tables(const StatementLayout& layout, const ReadingRules& rules = {});

// The balances the walk reached: every section's opening and closing and
// the balance after each of its rows, ascending.
std::vector<int64_t> balances_reached(const StatementTables& read);
StatementTables read_statement_tables(const std::vector<TextItem>& items);

// The words joined by single spaces.
std::string join_words(const std::vector<std::string_view>& words);

// The words of a repeated balance line that carry on the row before it: all
// but those of its first line, each after a space.
std::string continued_words(const BalanceRow& row);

// The date of a row as the statement prints it, one table at a time. Where
// the statement prints a date once for a day's rows (on the first of them),
// a row without a date of its own belongs to the date printed last above it
// in its table; where it prints each row's own date, a row without one has
// no date.
class CarriedDate {
 public:
  explicit CarriedDate(bool printed_once_per_day) : once_per_day_(printed_once_per_day) {}
  // The date of a row that prints `own` (or none, or only part of one the
  // page covers), remembered for the rows below it.
  std::optional<std::string> of_row(const std::optional<std::string_view>& own, bool covered = false);

 private:
  bool once_per_day_;
  std::optional<std::string> last_;
};

// Whether the statement's tables print a date once for a day's rows: no two
// rows in succession of a table print the same date (a table that does
// prints each row's own).
bool dates_printed_once_per_day(const std::vector<StatementTable>& tables);

// REQUIRES: `rows_read` is read_printed_rows(table), beside its rows.
void rows_with_balance(const StatementTable& table, const std::vector<PrintedRow>& rows_read, size_t balance_column,
                       CarriedDate& carried_date, std::vector<BalanceRow>& balance_rows,
                       std::vector<UnbalancedAmounts>& unbalanced, std::vector<AsideBalance>& aside);

// `unread` counts the dated rows whose amounts could not be read as one;
// lines that print a balance under its label go to `figures`, not the rows,
// and so do the figures of a line of nothing but a total's words printed
// in columns that `heads` names by way ("Total des opérations", each way's
// total under "Débit" and "Crédit"), each as a total of its column's way.
std::vector<PlainRow> rows_without_balance(const StatementTable& table, const std::vector<PrintedRow>& rows_read,
                                           const std::vector<ColumnHead>& heads, CarriedDate& carried_date,
                                           size_t& unread, std::vector<LabelledFigure>& figures);

struct DateAndWords {
  std::optional<std::string_view> date;
  std::vector<std::string_view> words;
  size_t first_line_words = 0;
  // No date, but figures left of the description where the rows print
  // theirs: what a page shows of a date it covers ("8:58"). Such a row has
  // no date, not the one above it.
  bool date_covered = false;
};
DateAndWords row_date_and_words(const TableRow& row, size_t date_column, size_t description_column);

// A table row's date and words as it prints them, and what those words call
// the line: the same under every reading's rules, so a layout reads them
// once for each row of its tables rather than every reading's walk again.
struct PrintedRow {
  DateAndWords printed;
  LabelLine said = LabelLine::None;
};
// Beside each of the table's rows, what it prints; nothing for a table
// without both a date and a description column.
std::vector<PrintedRow> read_printed_rows(const StatementTable& table);

// The amounts that lead from `previous` to `balance`, with their directions
// (true for money in), in amount order.
std::vector<std::pair<size_t, bool>> matching_amounts(const std::vector<std::pair<size_t, int64_t>>& amounts,
                                                      int64_t previous, int64_t balance);

// The figures among `openings` (those the statement calls a balance) that
// the first row's amounts lead from to its balance, told apart.
std::vector<int64_t> opening_candidates(const BalanceRow& row, const std::vector<int64_t>& openings);

}  // namespace quill
