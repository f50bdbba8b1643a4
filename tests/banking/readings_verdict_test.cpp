// The verdict over every reading proposed of one statement: where the plain
// reading's figures disagree but another reading's rows add up, what the
// statement is told is never that its own figures fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking/check.h"
#include "banking/table.h"
#include "banking/verdict.h"
#include "support/verdicts.h"

namespace quill {
namespace {

// One running-balance table of two rows, 50.00 out and 100.00 in, walked
// from `opening`; the balances after them follow.
StatementTables walked(int64_t opening) {
  StatementTables read;
  read.tables = {TableOutcome{false, 3, true}};
  AccountSection s;
  s.opening = opening;
  s.rows = {SectionRow{"GROCER MARKET", "14/03/2024", 5000, opening - 5000, 1, false},
            SectionRow{"SALARY", "19/03/2024", 10000, opening + 5000, 1, true}};
  s.closing = opening + 5000;
  read.sections = {s};
  return read;
}

// The plain reading of balances printed bare under a closing line printed
// below zero: the rows lead to 550.00, the closing line says -550.00.
StatementTables closing_line_disagrees() {
  StatementTables read = walked(50000);
  read.problems = {{ProblemKind::BalanceMismatch, 1}};
  Mismatch closing_line;
  closing_line.page = 1;
  closing_line.description = "Closing balance";
  closing_line.date = "31/03/2024";
  closing_line.previous = 55000;
  closing_line.printed = -55000;
  closing_line.balance_line = true;
  read.mismatches = {closing_line};
  return read;
}

TEST(VerdictOverReadings, FiguresDisagreeOnlyWhereNoOtherReadingAddsUp) {
  const StatementTables plain = closing_line_disagrees();
  ASSERT_EQ(testing::verdict_kind(decide_verdict(std::vector<StatementTables>{plain})), "figures_disagree");

  // Read as owed, the rows add up, but the statement lists pending rows
  // the reader could not keep apart: that is what holds it back.
  StatementTables owed_pending = walked(-50000);
  owed_pending.read_owed = true;
  owed_pending.whole.pending_page = 1;
  // Read as owed, the rows add up with one row only: a weaker proof than
  // a second reading needs, and no ground to say the figures fail.
  StatementTables owed_one_row = walked(-50000);
  owed_one_row.read_owed = true;
  owed_one_row.sections.front().rows.pop_back();
  owed_one_row.sections.front().closing = -55000;
  // Another reading whose rows fail too, or one that repeats the plain.
  StatementTables other_fails = closing_line_disagrees();
  other_fails.read_owed = true;
  StatementTables repeats = walked(-50000);
  repeats.repeats_plain = true;
  // Another reading that labels two openings, held for holding more than
  // one statement before its rows are weighed: whether they add up still
  // decides what the statement is told.
  auto two_openings = [](StatementTables read) {
    read.printed_values = {-50000, -70000};
    read.printed_labels = {FigureLabel::Opening, FigureLabel::Opening};
    read.printed_forward = {false, false};
    return read;
  };
  StatementTables several_adding_up = two_openings(walked(-50000));
  several_adding_up.read_owed = true;
  StatementTables several_failing = two_openings(closing_line_disagrees());
  several_failing.read_owed = true;

  struct Case {
    const char* what;
    StatementTables other;
    std::string kind;
    std::vector<std::string> reasons;
  };
  const Case cases[] = {
      {"another reading adds up, refused for its pending rows",
       owed_pending,
       "not_understood",
       {"On page 1, as Quillomere read it, rows are listed as pending, which stand outside the balance, and it "
        "could not keep them apart from the transactions."}},
      {"another reading adds up with a weaker proof", owed_one_row, "not_understood", {kReadTwoWays}},
      {"another reading fails as well", other_fails, "figures_disagree", {}},
      {"another reading repeats the plain one", repeats, "figures_disagree", {}},
      {"another reading of more than one statement adds up", several_adding_up, "not_understood", {kSeveralStatements}},
      {"another reading of more than one statement fails as well", several_failing, "figures_disagree", {}},
  };
  for (const Case& c : cases) {
    const StatementVerdict v = decide_verdict(std::vector<StatementTables>{plain, c.other});
    EXPECT_EQ(testing::verdict_kind(v), c.kind) << c.what << ": " << testing::verdict_said(v);
    if (!c.reasons.empty()) EXPECT_EQ(testing::held_reasons(v), c.reasons) << c.what;
  }
}

}  // namespace
}  // namespace quill
