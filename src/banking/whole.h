// Whether a reading covers the whole statement. A file may hold part of a
// statement (page 1 of 2, pages 1–5 of 10, the last page alone), or more
// than the rows the walk proved: rows the walk could not place before the
// first balance it could check, pending rows outside the balance, a second
// account printed after the first. Each looks, to the arithmetic, like a
// statement that adds up; only what the page prints besides its rows tells.
// This gathers that evidence:
//
//   (1) the page numbers printed ("Page 2 of 4", "Seite 1 von 2", "1 / 2")
//       against the pages the file holds: a count of pages larger than the
//       file's, or a first page numbered after 1;
//   (2) where no page numbers are printed, a balance brought forward at the
//       top of the file's first page, in a statement that carries its
//       balance from page to page, where that page prints none of the
//       figures a statement's first page sums up, unless it is dated as
//       the balance at the period's start (as in (10));
//   (3) where no page numbers are printed, a balance carried forward at the
//       end of the file's last page that is not the closing or balance the
//       statement prints outside its tables;
//   (4) a row printed before the first balance the walk reached, in the
//       first running table or in a table before it the walk could not read
//       with a balance, unless the statement names the opening it starts
//       from: the walk never placed it;
//   (5) a total printed in a running table that is not what its proven rows
//       come to (its page's, the pages' up to it, or the account's);
//   (6) a heading of pending rows ("Pending", "Vorgemerkt", "En attente")
//       over rows of a table the reading took;
//   (7) a second opening printed inside the tables, of another figure than
//       the statement's own: a second account, one after the other;
//   (8) where no page numbers are printed, a file whose last line is a row
//       of a running table, where nothing the statement prints names the
//       balance that row reaches as its closing: nothing after the rows
//       ends the statement (no closing, total or notice), so its rows may
//       go on over a page the file does not hold; it counts where the
//       statement's own date (its period's end) runs on past that row
//       into a later month (verdict.h weighs it); a balance carried
//       forward as the file's last figure is no more an end than a row,
//       the lines of words under it (a page's foot) notwithstanding;
//   (9) a second account's number heading rows after the first's: a
//       number printed outside the tables after rows of a running table,
//       with rows of one after it, that is not a number printed before the
//       first row (the statement's own account, repeated over each page);
//  (10) where no page numbers are printed, a file whose first figure is a
//       balance brought forward at the top of a running table that nothing
//       the statement prints names as its opening: nothing before the rows
//       starts the statement, so rows may come before it on a page the
//       file does not hold; it counts where the first row falls more than
//       a week after the start of the period the statement prints
//       (verdict.h weighs it), the mirror of (8), unless that balance is
//       dated the period's first day or the day before it, and the later
//       pages' balances brought forward print another date or none: the
//       balance at the period's start, which a later page, bringing the
//       balance the rows before it left, does not carry.
//
// What it decides: the facts above, as a StatementWhole. What it never
// decides: the verdict (verdict.h refuses a kept reading where any of them
// holds, with a sentence naming what was found).
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "banking/vocabulary.h"

namespace quill {

struct TextLine;
struct StatementTable;
struct StatementTables;
enum class FigureLabel;

struct StatementWhole {
  // Page numbers printed in the file, where some of the pages they count
  // are not in it: the numbers printed (ascending, distinct) and the count
  // they are "of". Empty where the file holds every page it numbers.
  std::vector<uint32_t> pages_held;
  uint32_t pages_counted = 0;
  // Whether the file prints its pages' numbers at all: where it does, they
  // and not its forward lines tell which pages it holds.
  bool pages_numbered = false;
  // The page of a balance brought forward at the top of the file's first
  // page from a page it does not hold, and of one carried forward at the end
  // of its last page to such a page.
  std::optional<uint32_t> brought_from_missing_page;
  std::optional<uint32_t> carried_to_missing_page;
  // The page of a row printed before the first balance the walk reached,
  // which the walk never placed.
  std::optional<uint32_t> unplaced_row_page;
  // The page of a total printed in a running table ("Total", "Summe") that
  // is not what the proven rows of its page, of the pages up to it or of the
  // account come to.
  std::optional<uint32_t> total_not_reached_page;
  // The page of a heading of pending rows over rows the reading kept.
  std::optional<uint32_t> pending_page;
  // The page of a second opening inside the tables, of another figure than
  // the first: a second account.
  std::optional<uint32_t> second_opening_page;
  // The page of the row the file ends on, where nothing names the balance
  // it reaches as the statement's closing (verdict.h weighs it against the
  // date the statement gives itself).
  std::optional<uint32_t> ends_on_a_row_page;
  // Whether that last line is a balance carried forward, not a row.
  bool ends_carried_forward = false;
  // The page of a second account's number heading rows after the first's.
  std::optional<uint32_t> second_account_page;
  // The page of the balance brought forward the file opens on, where
  // nothing names it as the statement's opening (verdict.h weighs it
  // against the period the statement prints).
  std::optional<uint32_t> opens_brought_forward_page;
  // The date printed on the balance brought forward that either of the
  // two pages above names, where the file brings a balance forward again
  // on later lines and none of them prints that date: the day whose
  // balance it states (verdict.h weighs it against the start of the period
  // the statement prints).
  std::optional<std::string> brought_forward_date;

  // Whether none of the above was found.
  bool whole() const {
    return pages_held.empty() && !brought_from_missing_page && !carried_to_missing_page && !unplaced_row_page &&
           !total_not_reached_page && !pending_page && !second_opening_page && !ends_on_a_row_page &&
           !second_account_page && !opens_brought_forward_page;
  }
};

// What the lines print that the facts above are told by, which no reading
// of the tables changes: every proposed reading of a statement asks the
// same of the same lines, so they are read once per layout
// (read_whole_lines) and each reading only weighs them against its walk.
struct WholeLines {
  struct Line {
    // The terms of the line's words (its figures and dates left out), where
    // they are nothing but a label (label_terms); read for a table's line of
    // money and a line of words over one on its page.
    std::optional<TermSet> label;
    // For a table's line of money: what those words call its figure, and
    // whether they carry a balance forward.
    FigureLabel figure{};
    bool forward = false;
    // For a line outside the tables: the digits of the account number it
    // prints after a word naming an account (account_digits), or nothing.
    std::optional<std::string> account;
  };
  std::vector<Line> lines;  // beside the layout's lines
  // The page numbers printed: pages_held, pages_counted and pages_numbered
  // of every reading.
  StatementWhole pages;
};
WholeLines read_whole_lines(const std::vector<TextLine>& lines, const std::vector<StatementTable>& tables);

// What the statement's lines and tables print of its pages, pending rows and
// openings, beside what the walk (`read`: its sections and tables) took.
// REQUIRES: `said` is read_whole_lines(lines, tables).
StatementWhole find_what_is_missing(const std::vector<TextLine>& lines, const WholeLines& said,
                                    const std::vector<StatementTable>& tables, const StatementTables& read);

}  // namespace quill
