// What the verdict's two paths, the running balance's and the printed
// pair's, both ask of a reading: the figures the statement names, the
// totals it prints, and the sentences that say what was found. Internal to
// the statement reader.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "banking/check.h"
#include "banking/table.h"

namespace quill {

// One sentence per kind of problem, each with the pages it concerns.
std::vector<std::string> problem_reasons(const std::vector<StatementProblem>& problems);
// "1,234.56", or "1,234.56 or 1,300.00" where the rows reach either.
std::string reached_text(const std::vector<int64_t>& reached);
// The distinct values the statement labels `label`, leaving out the
// balances carried from page to page unless `forward`.
std::vector<int64_t> labelled(const StatementTables& read, FigureLabel label, bool forward);
// Turns a reading into one of what is owed.
void read_as_owed(StatementReading& r);
// The sentence that says which printed total of money in or out the rows do
// not come to; nothing where they come to every one. Read as what is owed
// on a card (`owed`), only the payments its summary names in a card's own
// words are its totals ("Payments" is an account's money out, and a card's
// charges may be named apart from its fees).
std::optional<std::string> total_not_reached(const StatementTables& read, const StatementReading& reading,
                                             bool owed = false);
// The sentence that says which printed total of fees ("Total fees") the
// rows proven under a fee's heading do not come to, where some were;
// nothing where they come to one printed, or where none is printed.
std::optional<std::string> fees_not_reached(const StatementTables& read);

}  // namespace quill
