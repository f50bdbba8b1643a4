// Categories and their commands: see categories.h.
#include "ledger/categories.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "app/change_events.h"
#include "banking/unicode_text.h"
#include "base/clock.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "db/action_log.h"
#include "db/one_transaction.h"
#include "ledger/rules.h"

namespace quill {
namespace {

// Worded to follow a category's name or stand in brackets, since the log uses it both ways.
std::string sharing_phrase(bool shared) {
  return shared ? "may be shared with an AI" : "never shared with an AI";
}

// Used by the check before a write and by write_failure after one, so both routes give the same
// message.
std::string name_taken(const std::string& name) {
  return "there is already a category called " + name + ". Two with one name would be one bucket read as two.";
}

// Counting in a subquery keeps empty categories in the list with a count of 0. NOCASE ignores case
// for ASCII letters only, which affects the order here but not the uniqueness test in
// check_name_free.
Result<std::vector<CategoryRow>> list_categories(Connection& conn) {
  std::vector<CategoryRow> rows;
  Status read = conn.each_row(
      "SELECT c.id, c.name, c.shared, c.shipped,\n"
      "(SELECT COUNT(*) FROM transactions t\n"
      "WHERE t.category_id = c.id AND t.deleted_at IS NULL)\n"
      "FROM categories c\n"
      "WHERE c.deleted_at IS NULL\n"
      "ORDER BY c.name COLLATE NOCASE",
      {}, [&](const Statement& row) {
        rows.push_back(CategoryRow{row.column_text(0), row.column_text(1), row.column_int64(2) == 1,
                                   row.column_int64(3) == 1, row.column_int64(4)});
      });
  if (!read.ok()) return read.failure();
  return rows;
}

// Reads the full list and picks one row, so the answer has the same shape and transaction count as
// categories_list gives.
Result<CategoryRow> read_back(Connection& conn, const std::string& id) {
  auto rows = list_categories(conn);
  if (!rows.ok()) return rows.failure();
  for (CategoryRow& row : *rows) {
    if (row.id == id) return std::move(row);
  }
  return fail(kCategoryGone);
}

// Refuses `name` when a live category other than `except_id` has the same
// folded name.
Status check_name_free(Connection& conn, const std::string& name, const std::string& except_id) {
  // Names are folded in code because SQLite's NOCASE would treat "CAFÉ" and "café" as different.
  // Removed categories are not read, so their names can be used again.
  const std::string folded = fold_category_name(name);
  bool taken = false;
  Status read =
      conn.each_row("SELECT id, name FROM categories WHERE deleted_at IS NULL", {}, [&](const Statement& row) {
        // Skipping the category's own row allows a change of case only, such as "Food" to "food".
        if (row.column_text(0) != except_id && fold_category_name(row.column_text(1)) == folded) taken = true;
      });
  if (!read.ok()) return read.failure();
  if (taken) return fail(name_taken(name));
  return Status::Ok();
}

// A broken constraint on these writes is, in practice, the unique name index.
Failure write_failure(const Failure& error, const std::string& name) {
  // check_name_free normally catches duplicates first; this translates the ones the database
  // itself rejects. Other failures keep just their message.
  if (error.code == ErrorCode::conflict) return fail(name_taken(name));
  return fail(error.message);
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const CategoryRow& c) {
  j = nlohmann::ordered_json{
      {"id", c.id}, {"name", c.name}, {"shared", c.shared}, {"shipped", c.shipped}, {"transactions", c.transactions}};
}

Result<std::string> normalize_category_name(std::string_view typed) {
  // Trimming comes first, so a name of spaces alone counts as empty and outer spaces don't use up
  // the length.
  const std::string name(trim_white(typed));
  if (name.empty()) return fail("give the category a name, so you can find it again");
  // Length is in code points, not bytes, so an "é" stored as two bytes counts once. A name of
  // exactly the maximum passes.
  if (count_code_points(name) > kMaxCategoryNameChars)
    return fail("that name is too long to read in a list. Keep it under " + std::to_string(kMaxCategoryNameChars) +
                " characters.");
  // The person's capitals are kept; folding is left to the comparison.
  return name;
}

// Goes through UTF-16 for ICU's full case folding, which can change the length: "Straße" and
// "STRASSE" both become "strasse". The result is for comparing names, not for display.
std::string fold_category_name(std::string_view name) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  u.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Opens no transaction and sends no event; categories_assign supplies both. A caller that needs
// the filing and its log row to stand or fall together must do the same.
Result<uint64_t> file_transactions(Connection& conn, const std::vector<std::string>& ids,
                                   const std::optional<std::string>& category_id) {
  // Returns before the category is looked up, so an empty request writes no log row and doesn't
  // notice a removed category.
  if (ids.empty()) return uint64_t{0};
  std::optional<std::string> name;
  // The category must be live before anything is filed under it. Without one, `name` stays empty,
  // which later selects the wording for taking rows out.
  if (category_id) {
    auto live = live_category_name(conn, *category_id);
    if (!live.ok()) return live.failure();
    name = std::move(*live);
  }
  auto count = file_by_hand(conn, ids, category_id);
  if (!count.ok()) return count.failure();
  log_action(conn, ActionKind::Write, std::nullopt,
             name ? "categorized " + std::to_string(*count) + " transactions as " + *name
                  : "took " + std::to_string(*count) + " transactions out of their category");
  return count;
}

Result<std::vector<CategoryRow>> categories_list(Database& db) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  return list_categories(guard->connection());
}

Result<CategoryRow> categories_create(App& app, Database& db, const std::string& typed_name, bool shared) {
  // The lock is held from the name check through the insert to the event, so no other command can
  // take the name in between.
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto name = normalize_category_name(typed_name);
  if (!name.ok()) return name.failure();
  if (Status s = check_name_free(conn, *name, {}); !s.ok()) return s.failure();
  const std::string id = uuid_v4();
  // One time value fills both timestamps, and shipped is fixed at 0 for categories made through
  // this command.
  auto inserted = conn.execute(
      "INSERT INTO categories (id, name, shared, shipped, created_at, updated_at)\n"
      "VALUES (?1, ?2, ?3, 0, ?4, ?4)",
      {id, *name, int64_t{shared ? 1 : 0}, now_text()});
  if (!inserted.ok()) return write_failure(inserted.failure(), *name);
  log_action(conn, ActionKind::Write, std::nullopt,
             "added the category " + *name + " (" + sharing_phrase(shared) + ")");
  auto row = read_back(conn, id);
  if (!row.ok()) return row.failure();
  emit_changed(app, {ChangeTopic::Documents});
  return row;
}

Result<CategoryRow> categories_update(App& app, Database& db, const std::string& id, const std::string& typed_name,
                                      bool shared) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  auto name = normalize_category_name(typed_name);
  if (!name.ok()) return name.failure();
  // Does two jobs: it stays empty when no live row was found, and otherwise holds the old flag to
  // compare with the new one.
  std::optional<bool> was_shared;
  Status read = conn.each_row("SELECT name, shared FROM categories WHERE id = ?1 AND deleted_at IS NULL", {id},
                              [&](const Statement& row) { was_shared = row.column_int64(1) == 1; });
  // A failed read gets the same answer as a missing category.
  if (!read.ok() || !was_shared) return fail(kCategoryGone);
  if (Status s = check_name_free(conn, *name, id); !s.ok()) return s.failure();
  auto updated = conn.execute(
      "UPDATE categories SET name = ?2, shared = ?3, updated_at = ?4\n"
      "WHERE id = ?1 AND deleted_at IS NULL",
      {id, *name, int64_t{shared ? 1 : 0}, now_text()});
  if (!updated.ok()) return write_failure(updated.failure(), *name);
  // Only a change in sharing is logged; a plain rename leaves no log row.
  if (*was_shared != shared) log_action(conn, ActionKind::Write, std::nullopt, *name + " " + sharing_phrase(shared));
  auto row = read_back(conn, id);
  if (!row.ok()) return row.failure();
  // The sharing topic is sent on every successful update, even if the flag stayed the same.
  emit_changed(app, {ChangeTopic::Documents, ChangeTopic::Sharing});
  return row;
}

Status categories_remove(App& app, Database& db, const std::string& id) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  // Marking the category, deleting its rules and logging share one transaction, so a failure in
  // the rules doesn't leave a half-removed category.
  auto removed = in_one_transaction(conn, [&]() -> Result<uint64_t> {
    // Has to run before the row is marked, because the query sees only live categories and the log
    // text needs the name.
    auto name = conn.query_text("SELECT name FROM categories WHERE id = ?1 AND deleted_at IS NULL", {id});
    if (!name.ok() || !name->has_value()) return fail(kCategoryGone);
    // The row stays in the table with deleted_at set; queries for live categories pass over it.
    auto marked =
        conn.execute("UPDATE categories SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1", {id, now_text()});
    if (!marked.ok()) return marked.failure();
    auto refiled = delete_category_rules(conn, id);
    if (!refiled.ok()) return refiled.failure();
    log_action(conn, ActionKind::Write, std::nullopt,
               "removed the category " + **name + "; the transactions in it now have none");
    // This count only fills the lambda's result type; the command itself reports success or
    // failure.
    return refiled;
  });
  if (!removed.ok()) return removed.failure();
  emit_changed(app, {ChangeTopic::Documents, ChangeTopic::Sharing});
  return Status::Ok();
}

Result<uint64_t> categories_assign(App& app, Database& db, const std::vector<std::string>& ids,
                                   const std::optional<std::string>& category_id) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  // An empty `category_id` takes the rows out of their category. With no ids the result is 0, and
  // the event below is still sent.
  auto filed = in_one_transaction(conn, [&] { return file_transactions(conn, ids, category_id); });
  if (!filed.ok()) return filed.failure();
  emit_changed(app, {ChangeTopic::Documents, ChangeTopic::Sharing});
  return filed;
}

}  // namespace quill
