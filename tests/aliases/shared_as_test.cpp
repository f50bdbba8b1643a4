// The shared-as lookups and the ledger list: what each description is shared
// as, on the open database and on an attached copy, and the ledger list's rows
// with the fixed number of queries it costs however long it is.
#include "aliases/shared_as.h"

#include <sqlite3.h>

#include <map>

#include "aliases/contact_tidy.h"
#include "aliases_fixture.h"
#include "backup/restore_carry.h"
#include "ledger/ledger_list.h"
#include "root/area_hooks.h"

namespace quill {
namespace {

class SharedAsTest : public testing::AliasesTest {
 protected:
  // Descriptions: named by a rule (with a nickname), named by hand, kept unnamed, no line.
  void names() {
    statement_with({"GRAB KL", "GRAB TAXI", "ACME LTD", "NOBODY"});
    share({}, "grab");
    run_ok("contacts_nickname", {{"contact", contact_id("Contact 1")}, {"nickname", "Rides"}});
    share({"acme ltd"});
    run_ok("contacts_unname", {{"descriptions", {"GRAB TAXI"}}});
  }
  struct Lookups {
    SharedAsMap names, nicknames, rules;
  };
  Lookups look_up(const std::vector<std::string>& descriptions, std::string_view schema = "main") {
    auto guard = with_database(*db);
    Lookups out;
    auto n = shared_as_names(guard->connection(), descriptions, schema);
    auto k = shared_as_nicknames(guard->connection(), descriptions, schema);
    auto r = shared_as_rules(guard->connection(), descriptions, schema);
    EXPECT_TRUE(n.ok() && k.ok() && r.ok());
    if (n.ok() && k.ok() && r.ok()) out = {*n, *k, *r};
    return out;
  }
};

TEST_F(SharedAsTest, LookupsPerKindOfLine) {
  names();
  auto found = look_up({"GRAB KL", "grab  kl", "GRAB KL", "GRAB TAXI", "ACME  LTD", "NOBODY"});
  EXPECT_EQ(found.names,
            (SharedAsMap{{"GRAB KL", "Contact 1"}, {"grab  kl", "Contact 1"}, {"ACME  LTD", "Contact 2"}}));
  EXPECT_EQ(found.nicknames, (SharedAsMap{{"GRAB KL", "Rides"}, {"grab  kl", "Rides"}}));
  EXPECT_EQ(found.rules, (SharedAsMap{{"GRAB KL", "grab"}, {"grab  kl", "grab"}}));
  EXPECT_TRUE(look_up({}).names.empty());
}

TEST_F(SharedAsTest, LookupsReadTheSchemaTheyAreGiven) {
  names();
  // A copy with other names, attached as a restore attaches it.
  auto copy = open_and_migrate_at(t.dir / "copy.db", nullptr, build_area_hooks().tidy);
  ASSERT_TRUE(copy.ok());
  ASSERT_TRUE(copy->exec(R"sql(
    INSERT INTO contacts (id, number, name, nickname, created_at) VALUES ('c', 7, 'Contact 7', 'Shop', 't');
    INSERT INTO contact_lines (key, description, contact, by_rule, created_at) VALUES ('grab kl', 'GRAB KL', 'c', 1, 't');
    INSERT INTO rules (id, phrase, key, contact_id, created_at) VALUES ('r', 'GRAB K', 'grab k', 'c', 't');
  )sql")
                  .ok());
  copy->close();
  exec("ATTACH DATABASE ?1 AS incoming", {(t.dir / "copy.db").string()});
  auto incoming = look_up({"GRAB KL", "ACME LTD"}, "incoming");
  EXPECT_EQ(incoming.names, (SharedAsMap{{"GRAB KL", "Contact 7"}}));
  EXPECT_EQ(incoming.nicknames, (SharedAsMap{{"GRAB KL", "Shop"}}));
  EXPECT_EQ(incoming.rules, (SharedAsMap{{"GRAB KL", "GRAB K"}}));
  EXPECT_EQ(look_up({"GRAB KL"}, "main").names, (SharedAsMap{{"GRAB KL", "Contact 1"}}));

  // A restore keeps the higher of the two numbers in the restored database.
  exec("UPDATE settings SET value = '9' WHERE key = 'contacts.highest'");
  {
    auto guard = with_database(*db);
    ASSERT_TRUE(carry_contacts_highest(guard->connection(), "main", "incoming").ok());
  }
  EXPECT_EQ(text("SELECT value FROM incoming.settings WHERE key = 'contacts.highest'"), "9");
  // The App's restore carry is this one.
  exec("UPDATE settings SET value = '11' WHERE key = 'contacts.highest'");
  {
    auto guard = with_database(*db);
    ASSERT_TRUE(app().state<RestoreCarry>()(guard->connection(), "main", "incoming").ok());
  }
  EXPECT_EQ(text("SELECT value FROM incoming.settings WHERE key = 'contacts.highest'"), "11");

  auto guard = with_database(*db);
  EXPECT_THROW((void)shared_as_names(guard->connection(), {"x"}, "main; DROP TABLE contacts"), FatalFault);
}

// Counts each statement run on the connection, by its SQL text.
int count_statement(unsigned kind, void* context, void* statement, void*) {
  if (kind == SQLITE_TRACE_STMT) {
    auto* runs = static_cast<std::map<std::string, int>*>(context);
    ++(*runs)[sqlite3_sql(static_cast<sqlite3_stmt*>(statement))];
  }
  return 0;
}

class LedgerListTest : public SharedAsTest {
 protected:
  // Names, an account, category rules, a removed category, attachments and a
  // row without a description or date.
  void varied_ledger() {
    names();
    add_account("acc", "Main", "EUR");
    exec("UPDATE documents SET account_id = 'acc', review = 'unchecked', verified = 0");
    exec(
        "INSERT INTO rules (id, phrase, key, category_id, created_at) "
        "VALUES ('cr', 'Grab', 'grab', 'shipped-transport', 't')");
    exec(
        "UPDATE transactions SET category_id = 'shipped-transport', category_by_hand = 0 "
        "WHERE description = 'GRAB KL'");
    exec(
        "UPDATE transactions SET category_id = 'shipped-transport', category_by_hand = 1 "
        "WHERE description = 'GRAB TAXI'");
    exec("UPDATE transactions SET category_id = 'shipped-cash' WHERE description = 'ACME LTD'");
    exec("UPDATE categories SET deleted_at = 'x' WHERE id = 'shipped-cash'");
    add_document({.id = "b", .path = "b.pdf", .doc_type = "attachment"});
    add_document({.id = "a", .path = "a.pdf", .doc_type = "attachment"});
    add_document({.id = "z", .path = "z.pdf", .doc_type = "attachment"});
    exec("UPDATE documents SET deleted_at = 'x' WHERE id = 'z'");
    exec("INSERT INTO attachment_links VALUES ('b', 's-0', 't'), ('a', 's-0', 't'), ('z', 's-0', 't')");
    add_row("s", 9, 5, "in", 7, std::nullopt, std::nullopt);
  }
};

TEST_F(LedgerListTest, EmptyWithoutStatements) {
  EXPECT_EQ(run_ok("ledger_list"), nlohmann::json::array());
}

TEST_F(LedgerListTest, RowsCarryTheirStatementAccountCategoryNamesAndFiles) {
  varied_ledger();
  auto rows = run_ok("ledger_list");
  ASSERT_EQ(rows.size(), 5u);
  std::map<std::string, nlohmann::json> by_id;
  for (const auto& r : rows) by_id[r["id"].get<std::string>()] = r;
  const auto& grab = by_id["s-0"];
  EXPECT_EQ(grab["shared_as"], "Contact 1");
  EXPECT_EQ(grab["nickname"], "Rides");
  EXPECT_EQ(grab["shared_rule"], "grab");
  EXPECT_EQ(grab["rule"], "Grab");
  EXPECT_EQ(grab["category_name"], "Transport");
  EXPECT_EQ(grab["account_label"], "Main");
  EXPECT_EQ(grab["currency"], "EUR");
  EXPECT_EQ(grab["verified"], false);
  EXPECT_EQ(grab["review"], "unchecked");
  EXPECT_EQ(grab["attachments"], nlohmann::json({"a.pdf", "b.pdf"}));
  EXPECT_EQ(by_id["s-1"]["rule"], nullptr);  // filed by hand
  EXPECT_EQ(by_id["s-1"]["shared_as"], nullptr);
  EXPECT_EQ(by_id["s-2"]["category_id"], nullptr);  // its category was removed
  EXPECT_EQ(by_id["s-2"]["shared_as"], "Contact 2");
  EXPECT_EQ(by_id["s-2"]["shared_rule"], nullptr);
  EXPECT_EQ(by_id["s-9"]["description"], nullptr);
  EXPECT_EQ(by_id["s-9"]["attachments"], nlohmann::json::array());
  // The undated row sorts by its statement's date, which is after every row's own date.
  EXPECT_EQ(rows[0]["id"], "s-9");
  EXPECT_EQ(rows[1]["id"], "s-3");
}

// The list is written as text while the query steps; the page must receive
// exactly what writing the same values as a tree gives.
TEST_F(LedgerListTest, TextIsTheTreeDumpOfItsRows) {
  varied_ledger();
  add_row("s", 20, 3, "out", -4, "2026-03-02", "say \"hi\" \\ \t\x01 caf\xc3\xa9 \xe2\x82\xac");
  Answer a = run("ledger_list");
  ASSERT_EQ(a.kind, CommandReply::Kind::Json) << a.text;
  const auto tree = nlohmann::ordered_json::parse(a.text);
  EXPECT_EQ(tree.dump(), a.text);
  ASSERT_EQ(tree.size(), 6u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : tree[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id",          "document_id",        "relative",   "doc_date",      "verified",
                      "review",      "checked_day_by_day", "account_id", "account_label", "currency",
                      "occurred_on", "description",        "shared_as",  "nickname",      "amount",
                      "direction",   "balance_after",      "position",   "category_id",   "category_name",
                      "rule",        "shared_rule",        "attachments"}));
  bool found = false;
  for (const auto& row : tree) {
    if (row["id"] != "s-20") continue;
    found = true;
    EXPECT_EQ(row["description"], "say \"hi\" \\ \t\x01 caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_EQ(row["balance_after"], -4);
  }
  EXPECT_TRUE(found);
}

// A row tells how its statement was checked as the statement's page does:
// rows checked day by day against the balance printed each day are never
// called unchecked, whether they wait for the person or were confirmed.
TEST_F(LedgerListTest, RowsSayWhetherTheirStatementWasCheckedDayByDay) {
  const std::string day_by_day = R"({"document":{"status":"unchecked","reasons":["x"],"outcome":"day_by_day"}})";
  const struct {
    const char* id;
    int64_t verified;
    std::optional<std::string> review;
    std::string checks;
    bool checked_day_by_day;
  } cases[] = {
      {"days", 0, "unchecked", day_by_day, true},
      {"days-confirmed", 1, "confirmed", day_by_day, true},
      {"pair", 0, "unchecked", R"({"document":{"status":"unchecked","reasons":["x"]}})", false},
      {"proven", 1, std::nullopt, "{}", false},
      // Only a reviewed statement can have been checked day by day.
      {"stray", 1, std::nullopt, day_by_day, false},
  };
  for (const auto& c : cases) {
    add_document({.id = c.id,
                  .path = std::string(c.id) + ".pdf",
                  .verified = c.verified,
                  .review = c.review,
                  .checks = c.checks});
    add_row(c.id, 0, 100, "in", 100, "2026-01-02", "X");
  }
  std::map<std::string, bool> listed;
  for (const auto& r : run_ok("ledger_list")) listed[r["document_id"]] = r["checked_day_by_day"];
  for (const auto& c : cases) EXPECT_EQ(listed[c.id], c.checked_day_by_day) << c.id;
}

TEST_F(LedgerListTest, TextThatIsNotUtf8RefusesTheListAsTheTreeDid) {
  statement_with({"GRAB KL", "BAD \xff BYTE"});
  Answer a = run("ledger_list");
  EXPECT_EQ(a.kind, CommandReply::Kind::Error);
  EXPECT_EQ(a.text, "path contains invalid UTF-8 characters");
  EXPECT_EQ(a.code, ErrorCode::invalid);
}

TEST_F(LedgerListTest, OrderNewestFirstByRowDateThenStatementDateThenPosition) {
  add_document({.id = "old", .path = "old.pdf", .doc_date = "2026-01-31"});
  add_document({.id = "new", .path = "new.pdf", .doc_date = "2026-02-28"});
  add_row("old", 1, 1, "out", 0, "2026-01-15", "A");
  add_row("old", 2, 1, "out", 0, "2026-01-15", "B");
  add_row("new", 1, 1, "out", 0, "2026-01-15", "C");
  add_row("new", 2, 1, "out", 0, "2026-02-01", "D");
  std::vector<std::string> ids;
  for (const auto& r : run_ok("ledger_list")) ids.push_back(r["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"new-2", "new-1", "old-2", "old-1"}));
}

// The list joins and sorts its rows itself; it must give the rows the one
// query gives, field by field and in its order: undated rows and statements,
// removed statements, accounts and categories, rows stored in no date order.
TEST_F(LedgerListTest, RowsAreThoseOfTheOneQueryInItsOrder) {
  varied_ledger();
  add_account("gone-acc", "Closed", "USD");
  add_document({.id = "mar", .path = "mar.pdf", .doc_date = "2026-03-31"});
  add_document({.id = "feb", .path = "feb.pdf", .doc_date = "2026-02-28"});
  add_document({.id = "undated", .path = "undated.pdf"});
  add_document({.id = "gone", .path = "gone.pdf", .doc_date = "2026-04-30"});
  exec("UPDATE documents SET deleted_at = 'x' WHERE id = 'gone'");
  exec("UPDATE documents SET account_id = 'gone-acc', verified = 1, review = 'confirmed' WHERE id = 'feb'");
  exec("UPDATE accounts SET deleted_at = 'x' WHERE id = 'gone-acc'");
  add_document({.id = "receipt", .path = "receipt.pdf", .doc_type = "attachment", .doc_date = "2026-05-01"});
  const std::optional<std::string> dates[] = {"2026-02-03", std::nullopt, "2026-03-01", "2026-02-28", std::nullopt};
  const char* docs[] = {"undated", "feb", "mar", "gone", "receipt"};
  for (int i = 0; i < 60; ++i) {
    // Positions stored out of order, so the rowids follow no date.
    add_row(docs[i % 5], (i * 37) % 61, 1, "out", 0, dates[(i / 5) % 5], i % 3 ? "GRAB KL" : "ACME LTD");
  }
  exec("UPDATE transactions SET deleted_at = 'x' WHERE position % 9 = 0");
  exec("UPDATE transactions SET category_id = 'shipped-transport' WHERE document_id = 'mar'");

  nlohmann::json queried = nlohmann::json::array();
  {
    auto guard = with_database(*db);
    auto stmt = guard->connection().prepare(kLedgerQuery);
    ASSERT_TRUE(stmt.ok());
    auto text = [&](int col) {
      return stmt->column_is_null(col) ? nlohmann::json() : nlohmann::json(stmt->column_text(col));
    };
    for (;;) {
      auto step = stmt->step();
      ASSERT_TRUE(step.ok());
      if (!*step) break;
      queried.push_back({{"document_id", text(0)},
                         {"relative", text(1)},
                         {"doc_date", text(2)},
                         {"verified", stmt->column_int64(3) != 0},
                         {"account_id", text(4)},
                         {"account_label", text(5)},
                         {"currency", text(6)},
                         {"occurred_on", text(7)},
                         {"description", text(8)},
                         {"amount", stmt->column_int64(9)},
                         {"direction", text(10)},
                         {"balance_after", stmt->column_int64(11)},
                         {"position", stmt->column_int64(12)},
                         {"review", text(13)},
                         {"id", text(14)},
                         {"category_id", text(15)},
                         {"category_name", text(16)}});
    }
  }
  nlohmann::json listed = nlohmann::json::array();
  for (const auto& r : run_ok("ledger_list")) {
    nlohmann::json fields;
    for (const auto& [key, value] : queried.front().items()) fields[key] = r[key];
    listed.push_back(fields);
  }
  ASSERT_GT(queried.size(), 30u);
  EXPECT_EQ(listed, queried);
  // Rows with neither date come last.
  EXPECT_EQ(listed.back()["document_id"], "undated");
  EXPECT_EQ(listed.back()["occurred_on"], nullptr);
}

// Rowids only grow as statements are read again: a library whose highest
// rowid is far above its row count still lists its few rows.
TEST_F(LedgerListTest, FewRowsUnderAHighRowidAreListed) {
  statement_with({"GRAB KL", "ACME LTD"});
  exec("UPDATE transactions SET rowid = rowid + 1099511627776 WHERE description = 'GRAB KL'");
  auto rows = run_ok("ledger_list");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["description"], "ACME LTD");
  EXPECT_EQ(rows[1]["description"], "GRAB KL");
}

// The answer is kept while nothing could have changed it: after every kind of
// write the list shows, by a command, by hand, by another connection or undone,
// the command answers what building the list afresh answers.
TEST_F(LedgerListTest, KeptAnswerIsForgottenByEveryWriteItCouldShow) {
  varied_ledger();
  auto built = [&] {
    auto guard = with_database(*db);
    auto text = ledger_list_text(guard->connection());
    EXPECT_TRUE(text.ok());
    return text.ok() ? text->text : "";
  };
  auto answered = [&] {
    Answer a = run("ledger_list");
    EXPECT_EQ(a.kind, CommandReply::Kind::Json) << a.text;
    return a.text;
  };
  std::string before = answered();
  ASSERT_EQ(before, built());
  ASSERT_EQ(answered(), before);
  auto other = Connection::open(t.data_dir() / "quillomere.db");
  ASSERT_TRUE(other.ok()) << other.error();
  const struct {
    const char* name;
    std::function<void()> write;
  } kWrites[] = {
      {"a row's amount", [&] { exec("UPDATE transactions SET amount = 7 WHERE id = 's-0'"); }},
      {"a statement's review", [&] { exec("UPDATE documents SET review = 'confirmed', verified = 1"); }},
      {"an account's label",
       [&] {
         run_ok(
             "accounts_update",
             {{"id", "acc"}, {"label", "Joint"}, {"bank", nullptr}, {"accountNumber", nullptr}, {"currency", "EUR"}});
       }},
      {"a category's name", [&] { exec("UPDATE categories SET name = 'Rides' WHERE id = 'shipped-transport'"); }},
      {"a category rule", [&] { exec("UPDATE rules SET phrase = 'GRAB' WHERE id = 'cr'"); }},
      {"a nickname",
       [&] {
         run_ok("contacts_nickname", {{"contact", contact_id("Contact 1")}, {"nickname", "Cabs"}});
       }},
      {"a file linked", [&] { exec("DELETE FROM attachment_links WHERE attachment_id = 'b'"); }},
      {"a row removed", [&] { exec("UPDATE transactions SET deleted_at = 'x' WHERE id = 's-2'"); }},
      {"another connection's write",
       [&] { ASSERT_TRUE(other->exec("UPDATE transactions SET description = 'ACME' WHERE id = 's-3'").ok()); }},
  };
  for (const auto& w : kWrites) {
    w.write();
    const std::string after = answered();
    EXPECT_NE(after, before) << w.name;
    EXPECT_EQ(after, built()) << w.name;
    EXPECT_EQ(answered(), after) << w.name;
    before = after;
  }

  // A list read inside a transaction is not kept for after it is undone.
  exec("BEGIN");
  exec("UPDATE transactions SET amount = 9 WHERE id = 's-1'");
  EXPECT_NE(answered(), before);
  exec("ROLLBACK");
  EXPECT_EQ(answered(), before);
  EXPECT_EQ(built(), before);
}

TEST_F(LedgerListTest, OneQueryEachHoweverLongTheList) {
  names();
  for (int i = 0; i < 40; ++i) add_row("s", 10 + i, 1, "out", 0, std::nullopt, i % 2 ? "GRAB KL" : "ACME LTD");
  std::map<std::string, int> runs;
  {
    auto guard = with_database(*db);
    sqlite3_trace_v2(guard->connection().get(), SQLITE_TRACE_STMT, count_statement, &runs);
  }
  auto rows = run_ok("ledger_list");
  {
    auto guard = with_database(*db);
    sqlite3_trace_v2(guard->connection().get(), 0, nullptr, nullptr);
  }
  EXPECT_EQ(rows.size(), 44u);
  int ledger = 0, rule_lists = 0, attachment = 0, line_reads = 0;
  for (const auto& [sql, n] : runs) {
    if (sql.find("FROM transactions t") != std::string::npos) ledger += n;
    if (sql.find("ORDER BY r.key") != std::string::npos) rule_lists += n;
    if (sql.find("attachment_links") != std::string::npos) attachment += n;
    if (sql.find("contact_lines") != std::string::npos) line_reads += n;
  }
  EXPECT_EQ(ledger, 1);
  EXPECT_EQ(rule_lists, 2);  // the category rules, and the contact rules of the rule lookup
  EXPECT_EQ(attachment, 1);
  EXPECT_EQ(line_reads, 1);  // every line at once, however many descriptions
}

}  // namespace
}  // namespace quill
