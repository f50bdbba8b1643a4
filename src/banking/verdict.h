// The statement's verdict, decided in one place. decide_verdict takes what the
// reading found (table.h's StatementTables: the tables and why any could not
// be read, the rows walked and the check each passed or failed, the figures
// printed outside the tables and their labels, the rows without a balance)
// and answers the one StatementVerdict. Nothing else decides a verdict,
// forgives a problem or chooses an outcome: filing, storing, the review list
// and the page only carry it.
//
// What it decides, in this order:
//   no table laid out                          -> NoTable
//   more than one statement in the file        -> NotUnderstood
//   running-balance tables with problems       -> AddsUpDayByDay where the
//       days add up; FiguresDisagree where every problem is a located
//       mismatch and there are few of them; else NotUnderstood
//   running-balance tables without problems    -> Proven (one account), else
//       NotUnderstood (several accounts, sums out of range)
//   (a kept running balance, proven or day by day, must start and end at
//   the opening and closing the statement names, else NotUnderstood: a row
//   may be missing)
//   a kept reading whose dates read day first and month first alike, with
//   nothing printed that says which (period.h)  -> NotUnderstood
//   rows without a running balance             -> AddsUpToPair when exactly
//       one reading leads from a printed balance to another and no printed
//       balance of the same name contradicts it; FiguresDisagree where the
//       statement names its opening and closing, no money stands outside
//       the tables where a row's would, and no reading joins them; else
//       NotUnderstood
// A path that reaches no decision answers NotUnderstood: a failure to read is
// never told as the bank's figures failing.
//
// What it never decides: which column is a balance, what a row holds, or
// whether a row passed its check (the walk, table.h), and which way the
// rows of a statement without a running balance went (meaning.h).
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <vector>

#include "banking/check.h"
#include "banking/table.h"

namespace quill {

// The refusals of a statement without a running balance, one sentence each.
inline constexpr const char* kNoBalancePair =
    "This statement has no running balance beside its transactions, and as Quillomere read its rows, they do not "
    "lead from one figure printed on it to another.";
inline constexpr const char* kPairOnlyOfTotals =
    "This statement has no running balance beside its transactions, and as Quillomere read its rows, they add up "
    "only between figures that are also its totals of money in and out, which are never taken for its balances.";
inline constexpr const char* kPairEitherWay =
    "This statement has no running balance beside its transactions, and as Quillomere read its rows, they add up "
    "to balances printed on it read either way, so which way each went cannot be told.";
inline constexpr const char* kPairOfUnsignedAmounts =
    "This statement has no running balance beside its transactions, and as Quillomere read its amounts, printed "
    "without signs, they add up only between figures it does not call its balances, so which way each went cannot "
    "be told.";
inline constexpr const char* kPairNetsToNothing =
    "This statement has no running balance beside its transactions, and as Quillomere read its rows, their money in "
    "and money out come to the same sum, so they lead from its balance back to the same figure whichever way each "
    "went, and which way each went cannot be told.";
inline constexpr const char* kTableNotRead =
    "This statement has no running balance beside its transactions, and Quillomere could not read one of its "
    "tables into rows, so its rows cannot be checked against its balances.";
inline constexpr const char* kTooManyMoneyColumns =
    "This statement has no running balance beside its transactions, and as Quillomere read it, it has more than "
    "two money columns, so which way each went cannot be told.";
inline constexpr const char* kAgainstItsHeadings =
    "This statement has no running balance beside its transactions, and as Quillomere read its amounts, they "
    "cannot go the way the headings over its columns say they went.";
inline constexpr const char* kRowsAgainstItsHeadings =
    "As Quillomere read it, some of its rows lead to the balances beside them only going the other way from what "
    "the headings over their columns say.";
inline constexpr const char* kRowsAgainstTheirMarkers =
    "As Quillomere read it, some of its rows lead to the balances beside them only going the other way from what "
    "the markers printed after their amounts say.";
inline constexpr const char* kRowsAgainstTheirSigns =
    "As Quillomere read it, some of its amounts printed below zero would raise the balances beside them, so which "
    "way its balances stand cannot be told.";
inline constexpr const char* kSeveralStatements =
    "As Quillomere read it, this file holds more than one statement (it prints more than one opening or closing "
    "balance, or more than one period), and each statement is kept from a file of its own.";
inline constexpr const char* kRowsAfterItsDate =
    "As Quillomere read them, some of its rows are dated after the day the statement ends, so they may belong to "
    "another statement.";
inline constexpr const char* kEndsNotReached =
    "As Quillomere read it, it prints an opening or closing balance that the balances beside its rows do not "
    "start or end at, so a row may be missing.";
inline constexpr const char* kDatesEitherWay =
    "As Quillomere read it, its dates can be read day first or month first and nothing printed on it says which, "
    "so which is right cannot be told.";
inline constexpr const char* kSumsTooLarge =
    "The sums of this statement's figures are too large for Quillomere to read.";

StatementVerdict decide_verdict(const StatementTables& read);

// The verdict over every reading proposed of one statement, the plain
// reading first: the one reading that is kept where all those kept agree on
// every fact; not understood where two are kept and differ; else the plain
// reading's verdict, whose reasons say why it was not kept. The plain
// reading's figures are never told to disagree where another reading's rows
// add up: that reading's refusal is given instead, which names what else
// kept it back, or kReadTwoWays where it was kept with a weaker proof.
StatementVerdict decide_verdict(const std::vector<StatementTables>& readings);

// The verdict on a statement whose figures print no cents, read once as
// printed (`as_printed`) and once in whole units (`in_whole_units`,
// figures_without_cents.h): the whole-units reading's, but where it finds no
// table at all the first verdict says more; and read two ways where it is
// kept though the page does not settle whether its marks group thousands or
// stand before decimals (`marks_settled`).
StatementVerdict decide_in_whole_units(StatementVerdict as_printed, StatementVerdict in_whole_units,
                                       bool marks_settled);

inline constexpr const char* kFeeLeftOut =
    "As Quillomere read it, a fee it prints under its fee heading is not in the balance beside its row, so that "
    "row's amount cannot be checked.";
inline constexpr const char* kDaysDisagree =
    "As Quillomere read it, a balance it lists for the end of a day is not the balance its rows reach by then, so a "
    "row may be missing or misread.";
inline constexpr const char* kReadTwoWays =
    "As Quillomere read it, its figures add up read in two ways that give different rows, so which is right cannot "
    "be told.";

// "1,234.56", "-1,234.56": cents as the reasons print them.
std::string figure_text(int64_t cents);

}  // namespace quill
