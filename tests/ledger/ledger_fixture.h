// A ledger test: the documents fixture (a real database, the command table)
// with the category-rules hook installed as start-up installs it, and small
// writers of statements, rows and categories, so each test shows only the
// rows its case is about.
#pragma once

#include <string>
#include <vector>

#include "db/action_log.h"
#include "documents/documents_fixture.h"

namespace quill::testing {

// `s` written `n` times.
inline std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class LedgerTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    add_document({.id = "s1", .path = "bank/s1.pdf", .doc_date = "2026-03-31"});
  }

  // A row of statement s1 with `description` (none: printed without one).
  void row(const std::string& id, std::optional<std::string> description, int64_t amount = 100,
           const std::string& direction = "out") {
    add_row("s1", next_position_++, amount, direction, 0, "2026-03-01", std::move(description), id);
  }
  void hand_filed(const std::string& id, std::optional<std::string> category) {
    SqlValue c = nullptr;
    if (category) c = *category;
    exec("UPDATE transactions SET category_id = ?2, category_by_hand = 1 WHERE id = ?1", {id, c});
  }
  std::string category(const std::string& name, bool shared = true) {
    auto made = run_ok("categories_create", {{"name", name}, {"shared", shared}});
    return made.is_object() ? made["id"].get<std::string>() : std::string();
  }
  std::string rule(const std::string& phrase, const std::string& category_id) {
    run_ok("rules_create", {{"phrase", phrase}, {"categoryId", category_id}});
    return text("SELECT id FROM rules WHERE phrase = ?1", {phrase}).value_or("");
  }
  // "category|flag" of a row, "-" for no category.
  std::string filed(const std::string& id) {
    return text("SELECT COALESCE(category_id, '-') || '|' || category_by_hand FROM transactions WHERE id = ?1", {id})
        .value_or("no row");
  }
  // The reply's JSON text as sent, keys in the order the page receives them.
  std::string run_text(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    Answer a = run(name, std::move(args));
    EXPECT_EQ(a.kind, CommandReply::Kind::Json) << name << ": " << a.text;
    return a.text;
  }
  std::vector<std::string> log_details() {
    std::vector<std::string> out;
    auto guard = with_database(*db);
    auto stmt = guard->connection().prepare("SELECT COALESCE(detail, '') FROM action_log ORDER BY rowid");
    while (stmt->step().value()) out.push_back(stmt->column_text(0));
    return out;
  }
  // The log rows written since the last call.
  std::vector<std::string> new_log_details() {
    auto all = log_details();
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_log_, all.size())),
                                   all.end());
    seen_log_ = all.size();
    return fresh;
  }
  // Topic lists of the "data://changed" events sent so far.
  std::vector<std::string> changes() {
    std::vector<std::string> out;
    for (const auto& e : t.platform->events())
      if (e.name == "data://changed") out.push_back(e.payload.dump());
    return out;
  }
  // Makes every change of one row's category fail, as a broken disk would.
  void fail_updates_of(const std::string& id) {
    exec("CREATE TRIGGER broken BEFORE UPDATE ON transactions WHEN OLD.id = '" + id +
         "' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  }

  int64_t next_position_ = 0;
  size_t seen_log_ = 0;
};

}  // namespace quill::testing
