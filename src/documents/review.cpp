// Statement review: confirming, discarding and correcting rows that wait for a person; see review.h. Apart from
// filing, since every change here is the person's and keeps the rows in order.
#include "documents/review.h"

#include <functional>
#include <nlohmann/json.hpp>

#include "app/change_events.h"
#include "banking/check.h"
#include "banking/shapes.h"
#include "banking/statement.h"
#include "base/time_text.h"
#include "db/action_log.h"
#include "db/sqlite.h"
#include "documents/filing.h"
#include "documents/library_access.h"
#include "documents/pdf_reading.h"
#include "documents/text_forms.h"
#include "documents/twins.h"

namespace quill {
namespace {

// Lets a person settle a statement whose rows were read but not proved. Confirm, discard, edit and
// remove all go through change_waiting_statement, which loads the balances, opens a transaction,
// runs the command's own step and commits it with a log row. Edits and removals end in
// renumber_statement_rows, so positions and running balances are rebuilt after each one, and
// confirming compares the rows' sum with the closing balance. Restoring takes its own path,
// because it starts from a discarded statement and reads the file between two separate holds of
// the lock.
constexpr const char* kNothingWaiting = "This statement has nothing waiting to be checked.";
constexpr const char* kRowNotThere = "That row is not on this statement.";
constexpr const char* kTooLargeSum = "These rows add up to more than a balance can hold.";

// Gives no value for text that is not shaped like money, which load_review_state treats the same
// as a missing balance.
std::optional<int64_t> money_of(const std::string& text) {
  TokenShape shape = classify_token(text);
  if (!is_money(shape)) return std::nullopt;
  return money_cents(shape);
}

// Writes the action-log row inside the unit, so that it commits or rolls back
// with the change it records, then commits and announces the change.
Status commit_logged(App& app, Connection& conn, Transaction& unit, const std::string& relative, const char* detail) {
  log_action(conn, ActionKind::Write, relative, detail);
  if (Status s = unit.commit(); !s.ok()) return s;
  // Sent after the commit, so whoever reads again on this event finds the new rows; a failed
  // commit returns above and announces nothing.
  emit_changed(app, {ChangeTopic::Documents, ChangeTopic::Accounts, ChangeTopic::Sharing});
  return Status::Ok();
}

// What every change to a waiting statement begins and ends with: the lock, the
// statement found waiting before anything of the change is looked at, one unit
// for the change, and the action-log row `detail` committed with it. A refusal
// of `change` rolls the unit back.
Status change_waiting_statement(App& app, Database& db, const std::string& relative, const char* detail,
                                const std::function<Status(Connection&, const ReviewState&)>& change) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  // Loaded before the transaction begins, yet it cannot go stale: the guard taken above is held
  // until the function returns.
  auto state = load_review_state(conn, relative);
  if (!state.ok()) return state.failure();
  auto unit = Transaction::begin(conn);
  if (!unit.ok()) return unit.failure();
  if (Status s = change(conn, *state); !s.ok()) return s;
  return commit_logged(app, conn, *unit, relative, detail);
}

}  // namespace

Result<ReviewState> load_review_state(Connection& conn, const std::string& relative) {
  auto stmt =
      conn.prepare("SELECT id, review, checks, closing_balance FROM documents WHERE path = ?1 AND deleted_at IS NULL");
  if (!stmt.ok()) return stmt.failure();
  if (Status s = stmt->bind(1, relative); !s.ok()) return s.failure();
  auto found = stmt->step();
  if (!found.ok()) return found.failure();
  if (!*found) return fail("That document is not in the library.");
  ReviewState state;
  state.id = stmt->column_text(0);
  const auto review = stmt->column_optional_text(1);
  const std::string checks = stmt->column_text(2);
  const auto closing = stmt->column_optional_text(3);
  // NULL, confirmed and discarded are all refused here, so the commands built on this state act on
  // an unchecked statement only.
  if (!review || *review != "unchecked") return fail(kNothingWaiting);
  std::optional<int64_t> opening;
  // Exceptions are switched off for this parse: malformed text yields a discarded value, and the
  // caller gets the refusal about the opening balance instead of a throw.
  auto parsed = nlohmann::json::parse(checks, nullptr, false);
  if (!parsed.is_discarded() && parsed.is_object()) {
    auto entry = parsed.find("opening_balance");
    if (entry != parsed.end() && entry->is_object()) {
      auto value = entry->find("value");
      // The opening balance has no column of its own in this query; it is taken from the checks
      // record, and only when stored as a string. A JSON number there counts as no opening
      // balance.
      if (value != entry->end() && value->is_string()) opening = money_of(value->get<std::string>());
    }
  }
  if (!opening) return fail("This statement has no opening balance to check its rows against.");
  std::optional<int64_t> closing_cents;
  if (closing) closing_cents = money_of(*closing);
  if (!closing_cents) return fail("This statement has no closing balance to check its rows against.");
  state.opening = *opening;
  state.closing = *closing_cents;
  state.day_by_day = checked_day_by_day(checks);
  return state;
}

Result<int64_t> statement_row_sum(Connection& conn, const ReviewState& state) {
  // Amounts are stored without a sign and the direction supplies it. With an opening of 10000
  // cents, 2500 in and 4000 out, the query gives -1500 and the total is 8500. COALESCE covers a
  // statement without rows, where SUM is NULL and the total must equal the opening balance.
  auto sum = conn.query_int64(
      "SELECT COALESCE(SUM(CASE WHEN direction = 'in' THEN amount ELSE -amount END), 0) FROM transactions "
      "WHERE document_id = ?1 AND deleted_at IS NULL",
      {state.id});
  if (!sum.ok()) return sum.failure();
  int64_t total = 0;
  // The opening balance is added here rather than in the SQL, so that an overflow becomes a
  // refusal the person can read.
  if (!add_cents(state.opening, *sum, total)) return fail(kTooLargeSum);
  return total;
}

Result<bool> statement_adds_up(Connection& conn, const std::string& relative) {
  auto state = load_review_state(conn, relative);
  if (!state.ok()) return state.failure();
  auto sum = statement_row_sum(conn, *state);
  if (!sum.ok()) return sum.failure();
  // Both sides are whole cents, so the comparison is exact and a difference of one cent counts as
  // not adding up.
  return *sum == state->closing;
}

Status set_document_check(Connection& conn, const std::string& id, const std::string& status,
                          const std::vector<std::string>& reasons, std::optional<std::string_view> outcome) {
  auto checks = conn.query_text("SELECT checks FROM documents WHERE id = ?1", {id});
  if (!checks.ok()) return checks.failure();
  // The starting point when the stored record is absent, malformed or not an object. Otherwise the
  // parsed record replaces it, and its other entries, such as opening_balance, survive the
  // rewrite. An ordered object is used because the plain JSON type would sort the keys.
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  if (checks->has_value()) {
    auto parsed = nlohmann::ordered_json::parse(**checks, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) record = std::move(parsed);
  }
  record["document"] = document_check_entry(status, reasons, outcome);
  auto written = conn.execute("UPDATE documents SET checks = ?2 WHERE id = ?1", {id, record.dump()});
  if (!written.ok()) return written.failure();
  return Status::Ok();
}

Status renumber_statement_rows(Connection& conn, const ReviewState& state) {
  struct Row {
    std::string id;
    int64_t amount;
    bool in;
  };
  // The rows are copied out and the reading statement is closed at the end of the block, before
  // the same table is updated.
  std::vector<Row> rows;
  {
    // The first sort term is 0 for a dated row and 1 for an undated one, so undated rows go last.
    // Within one day the old position decides, which keeps the order the rows already had.
    auto stmt = conn.prepare(
        "SELECT id, amount, direction FROM transactions WHERE document_id = ?1 AND deleted_at IS NULL "
        "ORDER BY occurred_on IS NULL, occurred_on, position");
    if (!stmt.ok()) return stmt.failure();
    if (Status s = stmt->bind(1, state.id); !s.ok()) return s;
    for (;;) {
      auto step = stmt->step();
      if (!step.ok()) return step.failure();
      if (!*step) break;
      rows.push_back({stmt->column_text(0), stmt->column_int64(1), stmt->column_text(2) == "in"});
    }
  }
  // Move every row out of the way first, so the new numbers cannot collide
  // with old ones under UNIQUE(document_id, position) while they are written.
  auto moved = conn.execute("UPDATE transactions SET position = -1 - position WHERE document_id = ?1", {state.id});
  if (!moved.ok()) return moved.failure();
  const std::string now = now_text();
  // All three run through the loop together. From an opening of 10000, a row of 2500 in gives
  // balance 12500 and credits 2500; a row of 4000 out then gives balance 8500 and debits 4000. The
  // last balance is the total that statement_row_sum finds.
  int64_t balance = state.opening, debits = 0, credits = 0;
  auto update =
      conn.prepare("UPDATE transactions SET position = ?2, balance_after = ?3, updated_at = ?4 WHERE id = ?1");
  if (!update.ok()) return update.failure();
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    bool fits = r.in ? add_cents(balance, r.amount, balance) && add_cents(credits, r.amount, credits)
                     : sub_cents(balance, r.amount, balance) && add_cents(debits, r.amount, debits);
    // By now the positions are negative and some rows may already be rewritten, so this return
    // relies on the caller's transaction being rolled back.
    if (!fits) return fail(kTooLargeSum);
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so this has
    // to come before the bind in each round.
    update->reset();
    if (Status s = update->bind_all({r.id, static_cast<int64_t>(i), balance, now}); !s.ok()) return s;
    if (Status s = update->run(); !s.ok()) return s;
  }
  auto totals =
      conn.execute("UPDATE documents SET total_debits = ?2, total_credits = ?3, updated_at = ?4 WHERE id = ?1",
                   {state.id, money_text(debits), money_text(credits), now});
  if (!totals.ok()) return totals.failure();
  // Comes last, when the rows have their final positions and balances; its failure is returned, so
  // the caller's transaction does not commit without it.
  return keep_twin_rows(conn, state.id);
}

Status documents_confirm(App& app, Database& db, const std::string& relative) {
  return change_waiting_statement(
      app, db, relative, "confirmed the rows of a statement", [](Connection& conn, const ReviewState& state) {
        // Summed again from the stored rows at this moment, so corrections made since the
        // statement was filed count.
        auto sum = statement_row_sum(conn, state);
        if (!sum.ok()) return Status(sum.failure());
        // The refusal leaves the statement unchecked, so its rows can still be corrected and
        // confirming tried again.
        if (*sum != state.closing)
          return Status(fail("The rows do not add up to the closing balance, so they cannot be confirmed yet."));
        auto updated =
            conn.execute("UPDATE documents SET verified = 1, review = 'confirmed', updated_at = ?2 WHERE id = ?1",
                         {state.id, now_text()});
        if (!updated.ok()) return Status(updated.failure());
        std::vector<std::string> reasons;
        std::optional<std::string_view> outcome;
        if (state.day_by_day) {
          reasons.push_back(kBalanceOncePerDay);
          outcome = kOutcomeDayByDay;
        }
        return set_document_check(conn, state.id, "confirmed", reasons, outcome);
      });
}

Status documents_discard(App& app, Database& db, const std::string& relative) {
  return change_waiting_statement(
      app, db, relative, "discarded the rows read from a statement", [](Connection& conn, const ReviewState& state) {
        // The rows are really deleted, not marked with deleted_at; getting them back takes a new
        // reading of the file through documents_restore.
        auto deleted = conn.execute("DELETE FROM transactions WHERE document_id = ?1", {state.id});
        if (!deleted.ok()) return Status(deleted.failure());
        // The closing balance and the totals came from the reading being thrown away, so they go
        // with the rows. The document row itself stays, and its 'discarded' mark is what
        // documents_restore looks for.
        auto updated = conn.execute(
            "UPDATE documents SET verified = 0, review = 'discarded', closing_balance = NULL, total_debits = NULL, "
            "total_credits = NULL, updated_at = ?2 WHERE id = ?1",
            {state.id, now_text()});
        if (!updated.ok()) return Status(updated.failure());
        return set_document_check(conn, state.id, "discarded", {"you discarded what was read from this statement"});
      });
}

Result<FiledDocument> documents_restore(App& app, Database& db, const std::string& relative) {
  auto resolved = resolve_in_library(app, relative);
  if (!resolved.ok()) return resolved.failure();
  // The database is asked by this key, not by the path as the caller wrote it.
  auto key = document_key(relative);
  if (!key.ok()) return key.failure();
  {
    auto guard = with_database(db);
    if (!guard.ok()) return guard.failure();
    // An early check under a short hold of the lock, so that no file is read for a statement that
    // was never discarded. It proves nothing about later, since the lock is released before the
    // reading; the conditional update further down decides.
    auto discarded = guard->connection().query_int64(
        "SELECT COUNT(*) FROM documents WHERE path = ?1 AND review = 'discarded' AND deleted_at IS NULL", {*key});
    if (!discarded.ok()) return discarded.failure();
    if (*discarded == 0) return fail("This statement was not discarded.");
  }
  // Read first, without the database lock: a file that cannot be read now
  // leaves the statement as it was, discarded and restorable, rather than
  // neither discarded nor read.
  auto reading = read_pdf(resolved->string(), std::nullopt);
  if (!reading.ok()) return reading.failure();
  // Done before the lock is taken again, like the reading, so other commands can use the database
  // meanwhile.
  ProvedReading proved = prove_reading(std::move(*reading));
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto unit = Transaction::begin(conn);
  if (!unit.ok()) return unit.failure();
  // Clears the mark in the same transaction that files the reading. If filing fails, the rollback
  // brings 'discarded' back along with the rest.
  auto cleared = conn.execute(
      "UPDATE documents SET review = NULL WHERE path = ?1 AND review = 'discarded' AND deleted_at IS NULL", {*key});
  if (!cleared.ok()) return cleared.failure();
  // Restored by another command while the file was being read.
  if (*cleared == 0) return fail("This statement was not discarded.");
  log_action(conn, ActionKind::Write, *key, "read a discarded statement again");
  auto filed = file_document(conn, app.state<Neighbours>(), *key, std::move(proved));
  if (!filed.ok()) return filed.failure();
  if (Status s = unit->commit(); !s.ok()) return s.failure();
  emit_changed(app, {ChangeTopic::Documents, ChangeTopic::Accounts, ChangeTopic::Sharing});
  return filed;
}

// Checks the shape before the numbers. "2026-6-30" fails on its length of nine, while "2026-02-30"
// passes the shape and fails because February 2026 has 28 days.
bool valid_typed_date(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // Needed before std::stoi, which would accept a leading space or sign and stop quietly at the
  // first character that is not a digit.
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  // Tested before the day, so days_in_month is only asked about months 1 to 12.
  if (month < 1 || month > 12) return false;
  return day >= 1 && static_cast<unsigned>(day) <= days_in_month(year, static_cast<unsigned>(month));
}

Status documents_edit_row(App& app, Database& db, const std::string& relative, int64_t position,
                          const std::optional<std::string>& occurred_on, const std::optional<std::string>& description,
                          int64_t amount, const std::string& direction) {
  // Looked at before the lock, unlike the other values: those are checked inside the change, so a
  // statement with nothing waiting is refused before a bad amount or date is mentioned.
  if (direction != "in" && direction != "out") return fail("A row is money in or money out.");
  return change_waiting_statement(
      app, db, relative, "corrected a row on a statement", [&](Connection& conn, const ReviewState& state) {
        // A negative amount would turn the direction round in the sums: -500 marked as out would
        // raise the balance.
        if (amount < 0) return Status(fail("An amount is never below zero; money out is set by its direction."));
        // This bounds one row only. Many rows at the limit can still exceed 64 bits together, so
        // the sums keep their own overflow checks.
        if (amount > kLargestStatementCents)
          return Status(fail("An amount has at most fifteen digits before the point."));
        if (occurred_on && !valid_typed_date(*occurred_on))
          return Status(fail("A date is written as year-month-day, like 2026-06-30."));
        // The edit replaces all four values. A date left out therefore clears the stored one, and
        // the row moves behind the dated rows when they are renumbered.
        SqlValue date = nullptr;
        if (occurred_on) date = *occurred_on;
        SqlValue text = nullptr;
        if (description) {
          std::string trimmed(trim_white_space(*description));
          // A description of nothing but white space is stored as NULL, the same as one left out.
          if (!trimmed.empty()) text = std::move(trimmed);
        }
        // The position is the row's number as of the last renumbering. A new date can change it:
        // if row 0 of three gets the latest date it becomes row 2 and the others move up, so
        // positions held from before the edit no longer fit.
        auto changed = conn.execute(
            "UPDATE transactions SET occurred_on = ?3, description = ?4, amount = ?5, direction = ?6 "
            "WHERE document_id = ?1 AND position = ?2",
            {state.id, position, date, text, amount, direction});
        if (!changed.ok()) return Status(changed.failure());
        if (*changed == 0) return Status(fail(kRowNotThere));
        return renumber_statement_rows(conn, state);
      });
}

Status documents_remove_row(App& app, Database& db, const std::string& relative, int64_t position) {
  return change_waiting_statement(
      app, db, relative, "removed a row from a statement", [position](Connection& conn, const ReviewState& state) {
        // The rows behind the removed one move up. After row 1 of 0, 1, 2 is removed, the old row
        // 2 is row 1, so repeating the call removes a different row.
        auto deleted =
            conn.execute("DELETE FROM transactions WHERE document_id = ?1 AND position = ?2", {state.id, position});
        if (!deleted.ok()) return Status(deleted.failure());
        if (*deleted == 0) return Status(fail(kRowNotThere));
        // Also right when the last row is gone: the loop does nothing, both totals are written as
        // zero, and the statement can be confirmed only if its opening and closing balances are
        // equal.
        return renumber_statement_rows(conn, state);
      });
}

}  // namespace quill
