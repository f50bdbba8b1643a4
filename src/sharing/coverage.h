// Statement coverage notes: what the fact answers say about where the
// statements leave gaps (a month covered only in part, a balance that does not
// carry over, months without any statement, nothing at all to send), and the
// small pieces every fact answer shares: the window start of a grant, the
// month of a row, the account sections, and money sums that refuse rather than
// wrap.
//
// Thread safety: pure functions, except statement_balance_note, which reads on
// the connection of its caller (who holds the database lock).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "db/sqlite.h"
#include "documents/money_context.h"
#include "sharing/gate.h"
#include "sharing/grants.h"

namespace quill {

struct MonthTotals {
  std::string closing_on;
  int64_t closing_position = 0;
  int64_t money_in = 0;
  int64_t money_out = 0;
  int64_t closing = 0;
  uint64_t transactions = 0;
  uint64_t confirmed = 0;
};

// (account label, currency): the key of an answer's section.
using SectionKey = std::pair<std::string, std::string>;

struct AccountMonths {
  std::string first_statement;
  std::string last_statement;
  std::map<std::string, MonthTotals> months;
  std::set<std::pair<std::string, std::string>> statements;  // (statement date, document id)
  // The earliest row date of the statements noted with one; empty when none.
  std::string first_covered;
  // Every month a noted statement's period reaches, from the month of its
  // first row to the month of its date: a month in it without rows was quiet,
  // not missing.
  std::set<std::string> covered_months;

  // Statements of the section whose date was not read: counted, never told
  // as a date.
  uint64_t undated_statements = 0;

  // `first_row` is the statement's earliest row date (of all its rows, not
  // only those an answer keeps), when it has a dated row.
  void add_statement(const std::string& date, const std::string& document_id,
                     std::optional<std::string_view> first_row = std::nullopt);
  // Notes a statement by its date, or as undated when it has none.
  void note_statement(const MoneyStatement& statement, std::optional<std::string_view> first_row);
};

// The line that opens a section of an answer: "Current (EUR) — statements
// from 2026-02-14 to 2026-03-31", with the statements whose date was not read
// counted ("… and 1 statement whose date was not read"), never an empty date.
std::string section_heading(const SectionKey& key, const AccountMonths& section);

// For every statement of `rows` (by its index), its earliest row date, or
// nothing when none of its rows has a date. Views into `rows`.
std::vector<std::optional<std::string_view>> first_row_dates(const MoneyContext& rows);

std::optional<std::string> coverage_note(const AccountMonths& section, const std::string& month);
Result<std::vector<std::string>> statement_balance_note(Connection& conn, const AccountMonths& section);
std::vector<std::string> range_label(const std::map<std::string, MonthTotals>& months, const std::string& from,
                                     const std::string& to);
std::optional<int64_t> parse_month(const std::string& text);
std::string month_label(int64_t index);
std::string facts_nothing_to_send(const MoneyContext& rows, uint64_t outside, uint64_t before,
                                  const std::optional<std::string>& window_start);

// The start of the grant's window (a count below 1 counts as 0, a huge count
// saturates), or nothing when it reaches back over everything. A window with
// only one of its halves stored refuses the whole answer.
Result<std::optional<std::string>> window_start(const Grant& grant);

// The refusal of an answer whose grant's window is incomplete.
FactAnswer incomplete_window_refusal(std::string_view tool);
// The refusal of an answer whose sums leave the 64-bit range of cents.
FactAnswer overflow_refusal(std::string_view tool);

// The month (YYYY-MM) that groups a row: its row date, else its statement's
// date; nothing when neither reaches seven characters. The view lives as long
// as `rows`.
std::optional<std::string_view> row_month(const MoneyContext& rows, const MoneyRow& row);

// Whether the grant's account choice lets the statement's rows through.
bool account_granted(const Grant& grant, const MoneyStatement& statement);

// What walking the rows left out, for facts_nothing_to_send.
struct WalkCounts {
  uint64_t outside = 0;  // rows of accounts the grant does not choose
  uint64_t before = 0;   // rows of months before the window's start
  bool stopped = false;  // `take` asked to stop
};

// Calls `take(row, month)` for every money row the grant lets through, in
// order: of a chosen account, with a month, not before `start_month`. A
// `take` answering false stops the walk. `month` is a view into `rows`.
template <class Take>
WalkCounts walk_granted_rows(const MoneyContext& rows, const Grant& grant,
                             const std::optional<std::string>& start_month, Take take) {
  WalkCounts counts;
  // The account choice is asked once per statement, not once per row.
  std::vector<char> granted(rows.statements.size());
  for (size_t i = 0; i < rows.statements.size(); ++i) granted[i] = account_granted(grant, rows.statements[i]);
  for (const MoneyRow& row : rows.transactions) {
    if (!granted[row.statement]) {
      ++counts.outside;
      continue;
    }
    const auto month = row_month(rows, row);
    if (!month) continue;
    if (start_month && *month < *start_month) {
      ++counts.before;
      continue;
    }
    if (!take(row, *month)) {
      counts.stopped = true;
      break;
    }
  }
  return counts;
}

// `total += cents`; false (and `total` unchanged) when that leaves the range.
bool add_cents(int64_t& total, int64_t cents);

// "a to b", the month alone when both are one, "no months" when none.
std::string month_range_text(const std::optional<std::string>& from, const std::optional<std::string>& to);

// The count and its noun, as a person reads it in the history: "1 month",
// "13 months", "0 transactions".
std::string count_text(uint64_t n, std::string_view one, std::string_view many);

// "  No statement for …" line of a section, when months are missing.
std::optional<std::string> missing_months_line(const AccountMonths& section, const std::optional<std::string>& start,
                                               const std::string& current_month);

// Joins lines with a line feed between them.
std::string join_lines(const std::vector<std::string>& lines);

// The first seven characters of the current UTC date.
std::string current_month();

inline constexpr const char* kCategoryGuide =
    "A category in square brackets is the user's own filing, not something read off the statement, so do not report "
    "it as what a merchant is. A transaction with no category means only that: it may be unfiled, or filed under a "
    "category they chose not to share. Never count or describe the ones without a category as a group.";

inline constexpr const char* kConfirmationGuide =
    "Some of these statements printed no running balance, so Quillomere could not prove them by arithmetic. The user "
    "checked those by hand and confirmed them; they are marked \"confirmed by the user\". Everything not marked was "
    "proven by arithmetic.";

// A shared answer whose scope is {"tool", "accounts", "months", count_key,
// "from", "to"} in that order.
FactAnswer shared_answer(std::string text, std::string summary, std::string_view tool,
                         const std::vector<std::string>& accounts, uint64_t months, const char* count_key,
                         uint64_t count, const std::optional<std::string>& from, const std::optional<std::string>& to);

// "Allowed range: …" line of every answer.
std::string allowed_range_line(const std::optional<std::string>& start, const std::string& current);

}  // namespace quill
