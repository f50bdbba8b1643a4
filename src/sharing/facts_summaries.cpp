// The monthly summaries answer; see facts_summaries.h. One file per fact producer, each behind the gate.
#include "sharing/facts_summaries.h"

#include <map>
#include <string_view>
#include <vector>

#include "documents/records.h"
#include "sharing/coverage.h"

namespace quill {
namespace {

// Builds month totals per account and currency from one walk over the granted rows, then adds
// statements that have no rows at all, and prints both together. AccountMonths carries the state
// between the steps: the walk fills its months and notes each statement, and the coverage helpers
// later read it to explain gaps. The rowless pass has to precede the check for an empty result,
// since a quiet account alone is enough for an answer. A failed read while printing discards the
// lines built so far and returns a refusal.
constexpr const char* kTool = "monthly_summaries";

std::string confirmation_note(const MonthTotals& totals) {
  // Tested first, so a month without confirmed rows gets no note. With 10 transactions, 10
  // confirmed gives the short note and 3 confirmed gives "3 of 10".
  if (totals.confirmed == 0) return {};
  if (totals.confirmed == totals.transactions) return "  [confirmed by the user, not proven by arithmetic]";
  return "  [" + std::to_string(totals.confirmed) + " of " + std::to_string(totals.transactions) +
         " transactions confirmed by the user, not proven by arithmetic]";
}

}  // namespace

FactAnswer facts_monthly_summaries(Connection& conn, const Grant& grant) {
  if (auto refused = gate(grant.status, grant.tier, kTool, Tier::summaries)) return *refused;
  auto rows = money_rows(conn);
  if (!rows.ok())
    return refused_answer(kTool, "the statements could not be read",
                          "Quillomere could not read the statements: " + rows.error());
  auto start = window_start(grant);
  if (!start.ok()) return incomplete_window_refusal(kTool);
  const std::optional<std::string> start_month = *start ? std::optional((*start)->substr(0, 7)) : std::nullopt;

  std::map<SectionKey, AccountMonths> sections;
  // Rows come statement by statement, month by month: the section of each
  // statement and the month last added to are kept at hand rather than looked
  // up again for every row.
  std::vector<AccountMonths*> section_of(rows->statements.size(), nullptr);
  // The last section, month and totals change together. The totals pointer stays good while months
  // are added, because map elements do not move.
  AccountMonths* last_section = nullptr;
  std::string_view last_month;
  MonthTotals* last_totals = nullptr;
  const auto first_rows = first_row_dates(*rows);
  const WalkCounts counts =
      walk_granted_rows(*rows, grant, start_month, [&](const MoneyRow& row, std::string_view month) {
        // A reference to the pointer in the vector, so the assignment below is remembered for the
        // statement's later rows.
        AccountMonths*& section = section_of[row.statement];
        if (section == nullptr) {
          const MoneyStatement& statement = rows->statement(row);
          section = &sections[{statement.account_label, statement.currency}];
          // Inside the null check, so this walk notes a statement once, at its first row that gets
          // here, and not once per row.
          section->note_statement(statement, first_rows[row.statement]);
        }
        bool first_row = false;
        if (section != last_section || month != last_month) {
          // Coming back to a month that another statement already started gives added as false.
          // The totals then continue, and the closing balance found so far still competes with the
          // new rows.
          auto [at, added] = section->months.try_emplace(std::string(month));
          first_row = added;
          last_section = section;
          last_month = month;
          last_totals = &at->second;
        }
        MonthTotals& totals = *last_totals;
        // Any direction other than "in" is added to money out. A sum that cannot be added returns
        // false, which ends the walk and leads to the overflow refusal.
        if (!add_cents(rows->direction(row) == "in" ? totals.money_in : totals.money_out, row.amount_cents))
          return false;
        ++totals.transactions;
        if (rows->statement(row).confirmed) ++totals.confirmed;
        // An undated row gets an empty date, which sorts before every real one, so it cannot
        // replace the closing balance of a dated row.
        const std::string_view row_on = rows->occurred_on(row).value_or(std::string_view());
        // The closing balance is that of the latest row by date, then by position. With rows on
        // 01-30 at position 5 and on 01-31 at positions 6 and 7, position 7 wins in whatever order
        // they arrive. The first row of a month is taken without comparison, since there is no
        // earlier choice to compare with.
        if (first_row || row_on > totals.closing_on ||
            (row_on == totals.closing_on && row.position >= totals.closing_position)) {
          totals.closing_on = row_on;
          totals.closing_position = row.position;
          totals.closing = row.balance_after_cents;
        }
        return true;
      });
  if (counts.stopped) return overflow_refusal(kTool);
  // A proven statement without a single row (a quiet savings account) still
  // tells its account and closing balance: it is neither left out nor counted
  // as left out, so it is listed with no months.
  std::map<SectionKey, std::vector<const MoneyStatement*>> rowless;
  std::vector<char> has_rows(rows->statements.size(), 0);
  // Marks from all rows, not just those the walk passed on. A statement whose rows were outside
  // the window must not be reported as having no transactions.
  for (const MoneyRow& row : rows->transactions) has_rows[row.statement] = 1;
  for (size_t i = 0; i < rows->statements.size(); ++i) {
    const MoneyStatement& statement = rows->statements[i];
    if (has_rows[i] || !account_granted(grant, statement)) continue;
    // With a start month, a statement without a date is skipped because it cannot be placed in the
    // window. The comparison is by month: for a start of 2024-03-10, a statement dated 2024-03-01
    // stays and one dated 2024-02-28 goes.
    if (start_month && (!statement.doc_date || statement.doc_date->substr(0, 7) < *start_month)) continue;
    const SectionKey key{statement.account_label, statement.currency};
    // Joins the account's section if the walk made one, otherwise creates it with no months. There
    // is no first row, hence no date to pass.
    sections[key].note_statement(statement, std::nullopt);
    rowless[key].push_back(&statement);
  }
  if (sections.empty())
    return refused_answer(kTool, "nothing matched",
                          facts_nothing_to_send(*rows, counts.outside, counts.before, *start));
  const std::string current = current_month();

  bool any_confirmed = false;
  // Worked out ahead of printing because the guide belongs above the sections.
  for (const auto& [key, section] : sections)
    for (const auto& [month, totals] : section.months) any_confirmed = any_confirmed || totals.confirmed > 0;

  std::vector<std::string> lines{"Monthly summaries, from statements Quillomere has read and verified.",
                                 allowed_range_line(*start, current)};
  if (any_confirmed) lines.emplace_back(kConfirmationGuide);

  std::vector<std::string> accounts;
  std::string labels;
  std::optional<std::string> earliest;
  std::optional<std::string> latest;
  uint64_t month_count = 0;
  uint64_t transactions = 0;
  for (const auto& [key, section] : sections) {
    accounts.push_back(key.first);
    labels += (labels.empty() ? "" : ", ") + key.first;
    // A section made only from rowless statements has no months, and begin() of an empty map must
    // not be read. If every section is like that, both ends of the range stay empty.
    if (!section.months.empty()) {
      if (!earliest || section.months.begin()->first < *earliest) earliest = section.months.begin()->first;
      if (!latest || section.months.rbegin()->first > *latest) latest = section.months.rbegin()->first;
    }
    lines.emplace_back();
    lines.push_back(section_heading(key, section));
    if (auto quiet = rowless.find(key); quiet != rowless.end()) {
      for (const MoneyStatement* statement : quiet->second) {
        // The outer result tells whether the query worked, the inner optional whether there is a
        // balance. Without one the line simply ends after the date. The text is passed on as
        // stored, not reformatted.
        auto closing = conn.query_text("SELECT closing_balance FROM documents WHERE id = ?1", {statement->document_id});
        if (!closing.ok())
          return refused_answer(kTool, "the statements could not be read",
                                "Nothing was shared. Quillomere could not read the statements: " + closing.error());
        lines.push_back("  No transactions on the statement " +
                        (statement->doc_date ? "of " + *statement->doc_date : std::string("whose date was not read")) +
                        (*closing ? "; its closing balance is " + **closing + " as printed." : "."));
      }
    }
    for (const auto& [month, totals] : section.months) {
      // Counts a month once per section, so two accounts covering the same two months give 4.
      ++month_count;
      transactions += totals.transactions;
      const auto note = coverage_note(section, month);
      lines.push_back("  " + month + "  in " + money_text(totals.money_in) + "  out " + money_text(totals.money_out) +
                      "  closing " + money_text(totals.closing) + "  (" + std::to_string(totals.transactions) +
                      " transactions)" + (note ? "  [" + *note + "]" : "") + confirmation_note(totals));
    }
    auto notes = statement_balance_note(conn, section);
    if (!notes.ok())
      return refused_answer(kTool, "the statements could not be read",
                            "Nothing was shared. Quillomere could not read the statements: " + notes.error());
    lines.insert(lines.end(), notes->begin(), notes->end());
    // Takes the full start date rather than the cut month, and adds a line only when the helper
    // returns one.
    if (auto missing = missing_months_line(section, *start, current)) lines.push_back(*missing);
  }
  if (rows->excluded_documents > 0) {
    lines.emplace_back();
    lines.push_back(std::to_string(rows->excluded_documents) +
                    " bank statement(s) were left out: not yet read, waiting for the user to check them, or in no "
                    "account. Their figures are in none of the above.");
  }

  return shared_answer(join_lines(lines),
                       "Monthly summaries · " + labels + " · " + month_range_text(earliest, latest) + " · " +
                           count_text(month_count, "month", "months") + ", " +
                           count_text(transactions, "transaction", "transactions"),
                       kTool, accounts, month_count, "transactions", transactions, earliest, latest);
}

}  // namespace quill
