// Statement coverage notes and the pieces every fact answer shares; see coverage.h. One place, so every answer
// says the same of the statements' gaps.
#include "sharing/coverage.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "banking/shapes.h"
#include "base/time_text.h"
#include "documents/detail.h"

namespace quill {
namespace {

// A signed decimal: an optional sign and ASCII digits only.
std::optional<int64_t> read_signed(std::string_view text) {
  // std::from_chars accepts a leading minus but not a plus, so a plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text == "-") return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // std::from_chars stops at the first character that is not a digit and still reports success, so
  // the end has to be checked too: "12a" would otherwise read as 12. A number beyond 64 bits fails
  // through `ec`.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads a printed amount as cents. An absent amount, or text not classed as money, gives nothing
// rather than zero, so statement_balance_note never compares a balance that was not read.
std::optional<int64_t> money_of(const std::optional<std::string>& printed) {
  if (!printed) return std::nullopt;
  const TokenShape shape = classify_token(*printed);
  if (!is_money(shape)) return std::nullopt;
  return money_cents(shape);
}

// C++ division rounds towards zero, while month_label needs it rounded down so that the month left
// over stays within 1 to 12. For -1 and 12 the quotient is 0 with remainder -1, the signs differ,
// and the result becomes -1.
int64_t floor_div(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

// Widens the section's range of statement dates, then marks the months the statement covers. Dates
// are compared as text, which follows the calendar only because they are written year first with
// padded numbers. Adding the same date and document again leaves the set of statements as it was.
void AccountMonths::add_statement(const std::string& date, const std::string& document_id,
                                  std::optional<std::string_view> first_row) {
  statements.emplace(date, document_id);
  // The first date needs the test for empty, since an empty string sorts before every date; for
  // the last date that same ordering makes the plain comparison enough.
  if (first_statement.empty() || date < first_statement) first_statement = date;
  if (date > last_statement) last_statement = date;
  // Without a usable first row the statement still counts in the date range above, but it marks no
  // month as covered.
  if (!first_row || first_row->size() < 7 || date.size() < 7) return;
  const std::string from(first_row->substr(0, 7));
  if (first_covered.empty() || *first_row < first_covered) first_covered = std::string(*first_row);
  const auto a = parse_month(from);
  const auto b = parse_month(date.substr(0, 7));
  if (!a || !b) return;
  // A statement reaches back a few months at most; a row dated decades
  // before its statement is a misreading and spreads no coverage.
  constexpr int64_t kLongestPeriod = 36;
  if (*b < *a || *b - *a > kLongestPeriod) return;
  // Both ends are included. A first row on 2026-01-20 and a statement date of 2026-03-31 give the
  // indexes 24312 to 24314, so January, February and March are all marked, even if February had no
  // rows.
  for (int64_t i = *a; i <= *b; ++i) covered_months.insert(month_label(i));
}

void AccountMonths::note_statement(const MoneyStatement& statement, std::optional<std::string_view> first_row) {
  if (statement.doc_date)
    add_statement(*statement.doc_date, statement.document_id, first_row);
  else
    ++undated_statements;
}

std::string section_heading(const SectionKey& key, const AccountMonths& section) {
  std::string line = key.first + " (" + key.second + ") — ";
  const std::string undated =
      count_text(section.undated_statements, "statement", "statements") + " whose date was not read";
  // add_statement sets the first and last dates together, so an empty first date means that no
  // dated statement was noted, and only the undated count can be told.
  if (section.first_statement.empty()) return line + undated;
  line += "statements from " + section.first_statement + " to " + section.last_statement;
  if (section.undated_statements > 0) line += ", and " + undated;
  return line;
}

std::vector<std::optional<std::string_view>> first_row_dates(const MoneyContext& rows) {
  // The result runs parallel to `rows.statements`, so a row's `statement` index finds its slot
  // directly. A slot stays empty when its statement has no row with a full date.
  std::vector<std::optional<std::string_view>> out(rows.statements.size());
  for (const MoneyRow& row : rows.transactions) {
    const auto date = rows.occurred_on(row);
    if (!date || date->size() < 10) continue;
    auto& first = out[row.statement];
    if (!first || *date < *first) first = *date;
  }
  return out;
}

std::optional<std::string> coverage_note(const AccountMonths& section, const std::string& month) {
  // A section whose statements carry no date has nothing to say about coverage.
  if (section.first_statement.size() < 10 || section.last_statement.size() < 10) return std::nullopt;
  // With a first statement of 2026-02-14 and an earliest row of 2025-12-20, January 2026 is whole
  // and gets no note, while December 2025 is the month the rows begin in and is called partial.
  if (month < section.first_statement.substr(0, 7)) {
    // A month after the one the earliest rows fall in lies inside the first
    // statement's own period (a statement over several months): it is whole.
    if (section.first_covered.size() >= 7 && month > section.first_covered.substr(0, 7)) return std::nullopt;
    return "partial: before the earliest statement (" + section.first_statement +
           "), so only its final days are covered";
  }
  const std::string& last = section.last_statement;
  // The month of the last statement is partial unless that statement is dated on the month's final
  // day: 2026-03-30 gives a note because 30 is less than 31, and 2026-03-31 gives none.
  if (month.size() == 7 && month == last.substr(0, 7)) {
    auto year = read_signed(std::string_view(last).substr(0, 4));
    auto mon = read_signed(std::string_view(last).substr(5, 2));
    auto day = read_signed(std::string_view(last).substr(8, 2));
    // The month is checked before it is cast to unsigned and handed to days_in_month, so a misread
    // date yields no note instead of a lookup with an impossible month.
    if (year && mon && day && *mon >= 1 && *mon <= 12 &&
        *day < static_cast<int64_t>(days_in_month(*year, static_cast<unsigned>(*mon)))) {
      return "partial: covered only to " + last;
    }
  }
  return std::nullopt;
}

// Walks the section's statements in the order of the set, by date and then by document id, and
// compares each opening balance with the closing balance printed on the one before. A gap adds a
// note and the walk goes on; a failed read or a missing document fails the whole call.
Result<std::vector<std::string>> statement_balance_note(Connection& conn, const AccountMonths& section) {
  std::vector<std::string> notes;
  std::optional<std::pair<std::string, std::optional<std::string>>> previous;  // date, printed closing
  auto stmt = conn.prepare(
      "SELECT closing_balance, total_debits, total_credits, checks\n"
      "FROM documents WHERE id = ?1");
  if (!stmt.ok()) return stmt.failure();
  for (const auto& [date, id] : section.statements) {
    // One prepared statement serves every document, and SQLite refuses a new binding on a
    // statement that has been stepped until it is reset.
    stmt->reset();
    if (Status s = stmt->bind(1, id); !s.ok()) return s.failure();
    auto row = stmt->step();
    if (!row.ok()) return row.failure();
    if (!*row) return fail("no statement with the id " + id, ErrorCode::not_found);
    // NULL is allowed here and read below as an empty JSON object; a value of any other type than
    // text fails the call.
    if (!stmt->column_is_null(3) && !stmt->column_is_text(3)) return fail("the checks of a statement are not text");
    const auto closing = stmt->column_optional_text(0);
    const auto opening =
        statement_opening_balance(closing, stmt->column_optional_text(1), stmt->column_optional_text(2),
                                  stmt->column_is_null(3) ? std::string("{}") : stmt->column_text(3));
    if (previous) {
      const auto before = money_of(previous->second);
      const auto now = money_of(opening);
      // Both amounts must have been read before a difference means anything, so an unreadable
      // balance on either side stays silent.
      if (before && now && *before != *now) {
        notes.push_back("  The balance does not carry over from the statement of " + previous->first +
                        " to the one of " + date + ": a statement between them may be missing or left out.");
      }
    }
    // Replaced even when this statement printed no closing balance. The next statement then has
    // nothing to compare with, rather than being measured against an older one across the gap.
    previous.emplace(date, closing);
  }
  return notes;
}

// Turns a month into one running number, year times 12 plus the month less one, so that ranges can
// be walked by adding one: "2026-02" becomes 24313. Text without a dash, or with a part that is
// not a number, gives nothing.
std::optional<int64_t> parse_month(const std::string& text) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  auto year = read_signed(std::string_view(text).substr(0, dash));
  auto month = read_signed(std::string_view(text).substr(dash + 1));
  if (!year || !month) return std::nullopt;
  int64_t index = 0;
  // A year too large for the index gives nothing instead of wrapping round to some other month.
  if (__builtin_mul_overflow(*year, int64_t{12}, &index) || __builtin_add_overflow(index, *month - 1, &index))
    return std::nullopt;
  return index;
}

// The reverse of parse_month: 24313 divides into the year 2026 with 1 left over, and adding one
// gives "2026-02".
std::string month_label(int64_t index) {
  const int64_t year = floor_div(index, 12);
  const int64_t month = index - year * 12 + 1;
  std::string y = std::to_string(year < 0 ? -year : year);
  // Padding the year to four digits keeps labels in calendar order when they are compared as text
  // or used as map keys.
  if (y.size() < 4) y.insert(0, 4 - y.size(), '0');
  return (year < 0 ? "-" : "") + y + (month < 10 ? "-0" : "-") + std::to_string(month);
}

// Names the months between `from` and `to`, both included, that are not keys of `months`, joining
// neighbours into one label. With only 2026-02 present, January to April 2026 gives "2026-01" and
// "2026-03 to 2026-04". An unreadable end, or a `from` after `to`, gives an empty list.
std::vector<std::string> range_label(const std::map<std::string, MonthTotals>& months, const std::string& from,
                                     const std::string& to) {
  std::vector<std::string> labels;
  const auto first = parse_month(from);
  const auto last = parse_month(to);
  if (!first || !last) return labels;
  std::optional<int64_t> run_start;
  int64_t run_end = 0;
  auto close_run = [&] {
    if (!run_start) return;
    labels.push_back(*run_start == run_end ? month_label(run_end)
                                           : month_label(*run_start) + " to " + month_label(run_end));
    run_start.reset();
  };
  for (int64_t i = *first; i <= *last; ++i) {
    if (months.count(month_label(i)) == 0) {
      if (!run_start) run_start = i;
      run_end = i;
    } else {
      close_run();
    }
    // Stepping past the largest index would overflow a signed number, which is undefined, so the
    // loop leaves before the increment.
    if (i == std::numeric_limits<int64_t>::max()) break;
  }
  // A run that reaches the last month meets no present month to end it, so it is closed here.
  close_run();
  return labels;
}

std::string facts_nothing_to_send(const MoneyContext& rows, uint64_t outside, uint64_t before,
                                  const std::optional<std::string>& start) {
  // Rows exist but none could be sent, so the counts from walk_granted_rows pick the reason. The
  // account choice is blamed only when no row fell before the window; otherwise a window start, if
  // there is one, is named.
  if (!rows.transactions.empty()) {
    if (outside > 0 && before == 0)
      return "Nothing to send. Quillomere has verified statements, but none for the accounts the user chose to share.";
    if (start)
      return "Nothing to send. Quillomere has verified statements, but none from " + start->substr(0, 7) +
             " onwards, which is as far back as the user allowed.";
    return "Nothing to send for the accounts the user chose to share.";
  }
  std::string left_out;
  if (rows.excluded_documents >= 1)
    left_out =
        " — " + std::to_string(rows.excluded_documents) +
        " statement(s) exist but are not yet read, waiting for the user to check them, or filed under no account";
  return "Nothing to send. Quillomere has no verified bank statements yet" + left_out + ".";
}

Result<std::optional<std::string>> window_start(const Grant& grant) {
  // Tested before the window itself, because an absent window means no limit: a half-stored one
  // must fail rather than pass for permission to send everything.
  if (grant.window_incomplete) return fail("the allowed time window is incomplete", ErrorCode::damaged);
  if (!grant.window) return std::optional<std::string>();
  // The count is raised to 0 before the cast, since a negative number turned unsigned would become
  // a huge reach into the past.
  const uint64_t count = grant.window->count < 1 ? 0 : static_cast<uint64_t>(grant.window->count);
  switch (grant.window->unit) {
    case WindowUnit::day:
      return std::optional<std::string>(days_before_today(count));
    case WindowUnit::week:
      return std::optional<std::string>(days_before_today(
          count > std::numeric_limits<uint64_t>::max() / 7 ? std::numeric_limits<uint64_t>::max() : count * 7));
    case WindowUnit::month:
      break;
  }
  // Like a count of days, a count of months reaches back to 1970 at most.
  const int64_t since_1970 = parse_month(current_month()).value_or(0) - int64_t{1970} * 12;
  // In February 2026 this is 24313 less 23640, or 673 months, so a stored count of 1000 is cut to
  // 673. The cut also comes before the narrowing to 32 bits below, which could otherwise turn a
  // huge count into a small one.
  const uint64_t most = since_1970 > 0 ? static_cast<uint64_t>(since_1970) : 0;
  return std::optional<std::string>(months_before_today(static_cast<uint32_t>(std::min(count, most))));
}

FactAnswer incomplete_window_refusal(std::string_view tool) {
  return refused_answer_str(tool, "the allowed time window is incomplete",
                            "Nothing was shared. The time window the user set for this AI is incomplete, so "
                            "Quillomere cannot tell how far back it may go. They can set it again on Quillomere's "
                            "Sharing screen.");
}

FactAnswer overflow_refusal(std::string_view tool) {
  return refused_answer_str(tool, "the sums are too large to add up",
                            "Nothing was shared. The amounts in range add up to more than Quillomere can count "
                            "exactly, so it will not send figures it cannot vouch for. Ask for a narrower range.");
}

std::optional<std::string_view> row_month(const MoneyContext& rows, const MoneyRow& row) {
  std::optional<std::string_view> date = rows.occurred_on(row);
  if (!date) {
    // Held by reference because the view taken from it outlives this block; a view into a local
    // copy would dangle.
    const auto& doc_date = rows.statement(row).doc_date;
    if (doc_date) date = *doc_date;
  }
  if (!date || date->size() < 7) return std::nullopt;
  return date->substr(0, 7);
}

// Without `all_accounts`, an empty list of accounts lets nothing through.
bool account_granted(const Grant& grant, const MoneyStatement& statement) {
  return grant.all_accounts ||
         std::find(grant.account_ids.begin(), grant.account_ids.end(), statement.account_id) != grant.account_ids.end();
}

bool add_cents(int64_t& total, int64_t cents) {
  // The builtin stores the wrapped sum even when it reports overflow, so it writes to a local and
  // `total` is touched only on success.
  int64_t sum = 0;
  if (__builtin_add_overflow(total, cents, &sum)) return false;
  total = sum;
  return true;
}

std::string month_range_text(const std::optional<std::string>& from, const std::optional<std::string>& to) {
  if (!from || !to) return "no months";
  if (*from == *to) return *from;
  return *from + " to " + *to;
}

std::optional<std::string> missing_months_line(const AccountMonths& section, const std::optional<std::string>& start,
                                               const std::string& current) {
  if (section.months.empty()) return std::nullopt;
  // Without a window start the search begins at the first month that has totals, so earlier months
  // are not reported as missing.
  const std::string from = start ? start->substr(0, 7) : section.months.begin()->first;
  // A month a statement's period reaches is covered, rows or not.
  std::map<std::string, MonthTotals> covered;
  for (const auto& month : section.covered_months) covered.try_emplace(month);
  // Only the keys matter to range_label, so the totals are left at their defaults and not copied.
  for (const auto& [month, totals] : section.months) covered.try_emplace(month);
  const auto labels = range_label(covered, from, current);
  if (labels.empty()) return std::nullopt;
  std::string joined;
  for (const auto& label : labels) joined += (joined.empty() ? "" : ", ") + label;
  return "  No statement for " + joined +
         ". Missing, not empty: Quillomere has nothing for those months, which is not the same as nothing having "
         "happened.";
}

std::string count_text(uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string current_month() {
  return days_before_today(0).substr(0, 7);
}

FactAnswer shared_answer(std::string text, std::string summary, std::string_view tool,
                         const std::vector<std::string>& accounts, uint64_t months, const char* count_key,
                         uint64_t count, const std::optional<std::string>& from, const std::optional<std::string>& to) {
  // An absent end of the range is written as null, so both keys are present in every scope.
  auto or_null = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  FactAnswer answer;
  answer.text = std::move(text);
  answer.summary = std::move(summary);
  answer.scope["tool"] = tool;
  answer.scope["accounts"] = accounts;
  answer.scope["months"] = months;
  // The caller names this key; it must differ from the fixed ones, or one value would overwrite
  // the other.
  answer.scope[count_key] = count;
  answer.scope["from"] = or_null(from);
  answer.scope["to"] = or_null(to);
  answer.outcome = "shared";
  return answer;
}

// Only `start` is cut down to its month. `current` is printed as given, so it should already be a
// month, in the form current_month returns.
std::string allowed_range_line(const std::optional<std::string>& start, const std::string& current) {
  if (start) return "Allowed range: " + start->substr(0, 7) + " to " + current + ", whole months.";
  return "Allowed range: everything up to " + current + ".";
}

}  // namespace quill
