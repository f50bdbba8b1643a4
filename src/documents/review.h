// Statement review: a statement that prints no running balance but whose rows
// add up to one pair of printed balances waits for a person ('unchecked'): its
// rows count for nothing until they are confirmed (they add up to the closing
// balance from the opening one), or discarded (thrown away; the file can be
// read again later). While it waits, single rows can be corrected or removed;
// after each change the rows are put back in date order, renumbered, their
// running balances rebuilt from the opening balance and the totals rewritten.
//
// Review states (the `review` column):
//
//   NULL --filing, rows only add up--> unchecked --confirm--> confirmed
//                                         |   ^
//                          discard        |   | row corrections
//                                         v   |
//                                      discarded --restore--> NULL, then as filed
//
// A proven re-reading of the file replaces any state (filing decides that).
//
// Thread safety: the commands take the database lock and hold it to the end,
// the change event included; the shared operations run under the caller's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"
#include "documents/records.h"

namespace quill {

// The largest amount a statement can print: fifteen digits of whole units and
// two of cents, as the statement reader reads money.
inline constexpr int64_t kLargestStatementCents = 99'999'999'999'999'999;

struct ReviewState {
  std::string id;
  int64_t opening = 0;
  int64_t closing = 0;
  // Its rows were checked day by day against a balance printed once per day.
  bool day_by_day = false;
};

// The live statement at `relative` that waits for review, with its opening and
// closing balances in cents. Refusals: "That document is not in the library.",
// "This statement has nothing waiting to be checked.", "This statement has no
// opening balance to check its rows against.", "This statement has no closing
// balance to check its rows against.", or the database error's text.
Result<ReviewState> load_review_state(Connection& conn, const std::string& relative);

// The opening balance plus the signed sum of the statement's live rows.
Result<int64_t> statement_row_sum(Connection& conn, const ReviewState& state);

// Whether the rows of the statement waiting for review add up to its closing balance.
Result<bool> statement_adds_up(Connection& conn, const std::string& relative);

// Sets the "document" entry of the row's checks record to {status, reasons}
// (and `outcome` when given), in its old place, or last when there was none.
Status set_document_check(Connection& conn, const std::string& id, const std::string& status,
                          const std::vector<std::string>& reasons,
                          std::optional<std::string_view> outcome = std::nullopt);

// Puts the statement's live rows in date order, numbers them from 0, rebuilds
// their balances from the opening balance and rewrites the two totals.
// REQUIRES: runs inside the caller's transaction.
Status renumber_statement_rows(Connection& conn, const ReviewState& state);

// Confirming keeps the once-per-day reason and outcome of a statement checked
// day by day, so that its page can still say how its rows were checked; any
// other confirmed statement has no reasons.
Status documents_confirm(App& app, Database& db, const std::string& relative);
Status documents_discard(App& app, Database& db, const std::string& relative);

// Reads a discarded statement again. The file is read before anything is
// changed, and clearing the review, filing the reading and the log row are one
// unit: when reading or filing fails the statement stays discarded and can be
// restored again.
Result<FiledDocument> documents_restore(App& app, Database& db, const std::string& relative);

// A date as the person types it: YYYY-MM-DD, a real calendar date.
bool valid_typed_date(const std::string& text);

Status documents_edit_row(App& app, Database& db, const std::string& relative, int64_t position,
                          const std::optional<std::string>& occurred_on, const std::optional<std::string>& description,
                          int64_t amount, const std::string& direction);
Status documents_remove_row(App& app, Database& db, const std::string& relative, int64_t position);

}  // namespace quill
