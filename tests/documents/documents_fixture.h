// A test with an open database, the reading queue's state and the command
// table, plus small writers of accounts, documents and rows, so each test
// shows only the rows its case is about.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "db/database.h"
#include "db/open.h"
#include "documents/library_access.h"
#include "documents/reading_queue.h"
#include "library/library_root.h"
#include "support/fake_platform.h"

namespace quill::testing {

// The App inside t owns the Database and the Reader; db and reader just point at them. The SQL
// helpers take the database lock anew on each call, so a test that keeps a guard of its own works
// through that guard's connection instead.
class DocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = open_and_migrate(*t.app, nullptr);
    ASSERT_TRUE(conn.ok()) << conn.error();
    // The connection is moved into the App's Database, so conn holds nothing usable after this
    // line.
    db = &t.app->manage<Database>(std::move(*conn));
    reader = &t.app->manage<Reader>();
    table = build_command_table();
    // The default library folder, as a first run that kept it would have made it.
    auto root = default_library_root(*t.app);
    ASSERT_TRUE(root.ok()) << root.error();
    // A folder that already exists is fine here; a real failure throws and fails the test.
    std::filesystem::create_directories(*root);
  }
  // GoogleTest calls this before the fixture's members are destroyed, so the reader is waited for
  // while the App and its Database still exist.
  void TearDown() override { reader->TEST_wait_stopped(); }

  App& app() { return *t.app; }

  // Runs SQL under the database lock.
  int64_t exec(const std::string& sql, const std::vector<SqlValue>& params = {}) {
    auto guard = with_database(*db);
    EXPECT_TRUE(guard.ok());
    auto n = guard->connection().execute(sql, params);
    EXPECT_TRUE(n.ok()) << sql << ": " << (n.ok() ? "" : n.error());
    // The -1 goes back after the expectation above has already failed the test, so a caller need
    // not check it.
    return n.ok() ? *n : -1;
  }
  // A stored NULL gives nullopt. A failed query gives nullopt too, but also fails the test.
  std::optional<std::string> text(const std::string& sql, const std::vector<SqlValue>& params = {}) {
    auto guard = with_database(*db);
    auto v = guard->connection().query_text(sql, params);
    EXPECT_TRUE(v.ok()) << sql;
    return v.ok() ? *v : std::nullopt;
  }
  int64_t number(const std::string& sql, const std::vector<SqlValue>& params = {}) {
    auto guard = with_database(*db);
    auto v = guard->connection().query_int64(sql, params);
    EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error());
    return v.ok() ? *v : -1;
  }

  void add_account(const std::string& id, const std::string& label, const std::string& currency = "EUR",
                   std::optional<std::string> number = std::nullopt) {
    // A missing number is bound as SQL NULL, not as an empty string.
    SqlValue n = nullptr;
    if (number) n = *number;
    exec(
        "INSERT INTO accounts (id, label, currency, account_number, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
        {id, label, currency, n});
  }

  // A document row; only the columns given are set.
  struct Doc {
    // Tests fill this struct with designated initialisers, which C++20 accepts only in declaration
    // order, so moving a field breaks them.
    std::string id;
    std::string path;
    // A document is a bank statement unless the test says otherwise; attachments and notes must
    // set their type.
    std::optional<std::string> doc_type = "bank_statement";
    std::optional<std::string> doc_date = std::nullopt;
    std::optional<std::string> account_id = std::nullopt;
    std::optional<std::string> account_number = std::nullopt;
    std::optional<std::string> closing_balance = std::nullopt;
    std::optional<std::string> total_debits = std::nullopt;
    std::optional<std::string> total_credits = std::nullopt;
    // Verified by default, so a test about an unread or unproven document has to set 0.
    int64_t verified = 1;
    std::optional<std::string> review = std::nullopt;
    std::string checks = "{}";
    std::string created_at = "2026-01-01T00:00:00Z";
  };
  void add_document(const Doc& d) {
    auto opt = [](const std::optional<std::string>& v) -> SqlValue {
      if (v) return *v;
      return nullptr;
    };
    // Parameter 13 is used twice: updated_at starts equal to created_at.
    exec(
        "INSERT INTO documents (id, path, doc_type, doc_date, account_id, account_number, closing_balance, "
        "total_debits, total_credits, verified, review, checks, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13)",
        {d.id, d.path, opt(d.doc_type), opt(d.doc_date), opt(d.account_id), opt(d.account_number),
         opt(d.closing_balance), opt(d.total_debits), opt(d.total_credits), d.verified, opt(d.review), d.checks,
         d.created_at});
  }
  // Amount and balance are whole hundredths, so 1000 means 10.00. Without an id the row is named
  // after its document and position, such as "d-0", so a second row at the same position needs an
  // id of its own.
  void add_row(const std::string& doc, int64_t position, int64_t amount, const std::string& direction, int64_t balance,
               std::optional<std::string> date = std::nullopt, std::optional<std::string> description = std::nullopt,
               const std::string& id = "") {
    SqlValue dt = nullptr, ds = nullptr;
    if (date) dt = *date;
    if (description) ds = *description;
    exec(
        "INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, "
        "description, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, '2026-01-01T00:00:00Z', "
        "'2026-01-01T00:00:00Z')",
        {id.empty() ? doc + "-" + std::to_string(position) : id, doc, position, amount, direction, balance, dt, ds});
  }

  // Calls a command through the real table.
  Answer run(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    Answer out;
    // The callback writes into a local by reference, so a command run this way has to answer
    // before dispatch_command returns.
    EXPECT_TRUE(dispatch_command(app(), table, name, std::move(args), [&](Answer a) { out = std::move(a); }));
    return out;
  }
  // A null answer and a failed call both return JSON null, but the failed call has already failed
  // the test.
  nlohmann::json run_ok(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    Answer a = run(name, std::move(args));
    EXPECT_EQ(a.kind, CommandReply::Kind::Json) << name << ": " << a.text;
    if (a.kind != CommandReply::Kind::Json) return nullptr;
    return nlohmann::json::parse(a.text);
  }
  std::string run_error(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    Answer a = run(name, std::move(args));
    EXPECT_EQ(a.kind, CommandReply::Kind::Error) << name << ": " << a.text;
    return a.text;
  }

  // Names of the events sent so far, in order.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& e : t.platform->events()) names.push_back(e.name);
    return names;
  }

  // Empties the Database slot, as locking the vault does.
  void lock_database() { ASSERT_TRUE(set_connection(*db, std::nullopt).ok()); }

  std::filesystem::path library() {
    auto root = documents_library_root(app());
    EXPECT_TRUE(root.ok());
    return root.ok() ? *root : std::filesystem::path();
  }

  // Declared first and therefore destroyed last, after the command table.
  TestApp t;
  Database* db = nullptr;
  Reader* reader = nullptr;
  CommandTable table;
};

}  // namespace quill::testing
