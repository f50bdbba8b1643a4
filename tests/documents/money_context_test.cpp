// The money context: only rows of verified bank statements with an account
// count; a private or removed category reads exactly like none.
#include "documents/money_context.h"

#include "documents_fixture.h"

namespace quill {
namespace {

// Each test fills its database through the fixture's helpers, runs the money_context command and
// checks the JSON reply by index, so the order of the rows is part of what is checked.
class MoneyContextTest : public testing::DocumentsTest {};

// Comparing the whole object also fixes the shape of an empty reply: an empty array and zero
// counts, with no further keys.
TEST_F(MoneyContextTest, EmptyLibrary) {
  EXPECT_EQ(run_ok("money_context"),
            (nlohmann::json{{"transactions", nlohmann::json::array()}, {"accounts", 0}, {"excluded_documents", 0}}));
}

TEST_F(MoneyContextTest, RowsAndCounts) {
  add_account("X", "Main", "EUR");
  // Shared is set to 1, so only deleted_at can be the reason this category is hidden.
  exec("INSERT INTO categories (id, name, shared, created_at, updated_at) VALUES ('gone', 'Old', 1, 'x', 'x')");
  exec("UPDATE categories SET deleted_at = 'x' WHERE id = 'gone'");
  add_document({.id = "b", .path = "b.pdf", .doc_date = "2024-02-29", .account_id = "X"});
  add_document({.id = "a", .path = "a.pdf", .doc_date = std::nullopt, .account_id = "X", .review = "confirmed"});
  add_document({.id = "noacc", .path = "c.pdf", .doc_date = "2024-01-31"});
  add_document({.id = "unver", .path = "d.pdf", .account_id = "X", .verified = 0, .review = "unchecked"});
  add_document({.id = "note", .path = "e.pdf", .doc_type = "note", .account_id = "X"});
  add_document({.id = "empty", .path = "f.pdf", .account_id = "X"});
  // Left unverified on purpose: if its deletion were ignored, it would look like 'unver' and could
  // raise the excluded count.
  add_document({.id = "trash", .path = "g.pdf", .verified = 0});
  exec("UPDATE documents SET deleted_at = 'x' WHERE id = 'trash'");
  add_row("b", 0, 500, "out", 100, "2024-02-01", "Shop");
  add_row("b", 1, 200, "in", 300, "2024-02-02", "Pay");
  add_row("b", 2, 200, "in", 500, "2024-02-03", "Removed");
  add_row("a", 0, 100, "in", 100);
  add_row("noacc", 0, 1, "in", 1);
  add_row("note", 0, 1, "in", 1);
  // Row ids are the document id and the position, so 'b-2' is the row described as Removed;
  // counting it would make four rows instead of three.
  exec("UPDATE transactions SET deleted_at = 'x' WHERE id = 'b-2'");
  exec("UPDATE transactions SET category_id = 'shipped-dining' WHERE id = 'b-0'");
  // Unlike Dining on b-0, this category must come back as null, just like the deleted one on a-0.
  exec("UPDATE transactions SET category_id = 'shipped-health' WHERE id = 'b-1'");
  exec("UPDATE transactions SET category_id = 'gone' WHERE id = 'a-0'");
  auto ctx = run_ok("money_context");
  // An ASSERT, since the lines below index up to row 2 and must not run on a shorter list.
  ASSERT_EQ(ctx["transactions"].size(), 3u);
  EXPECT_EQ(ctx["accounts"], 1);
  // Two fits 'noacc', which has no account, and 'unver', which is not verified; the note, the
  // statement without rows and the deleted document add nothing.
  EXPECT_EQ(ctx["excluded_documents"], 2);
  // Statement 'a' has no date and comes before the dated 'b', so the order is a-0, b-0, b-1.
  const auto& first = ctx["transactions"][0];
  EXPECT_EQ(first["document_id"], "a");
  EXPECT_EQ(first["confirmed"], true);
  EXPECT_EQ(first["category"], nullptr);
  EXPECT_EQ(ctx["transactions"][1]["category"], "Dining");
  EXPECT_EQ(ctx["transactions"][2]["category"], nullptr);
  EXPECT_EQ(ctx["transactions"][1]["amount_cents"], 500);
  EXPECT_EQ(ctx["transactions"][1]["direction"], "out");
  EXPECT_EQ(ctx["transactions"][1]["currency"], "EUR");
}

// Rows are listed by statement date, then position; two statements of one date
// interleave by position, the one with the smaller id first at a shared
// position, however the rows were written.
// The reply is written as text straight from the context; the page must
// receive exactly what writing the context as a tree gives.
TEST_F(MoneyContextTest, TextIsTheTreeDumpOfTheContext) {
  add_account("X", "Main", "EUR");
  add_document({.id = "b", .path = "b.pdf", .doc_date = "2024-02-29", .account_id = "X"});
  add_document({.id = "a", .path = "a.pdf", .doc_date = std::nullopt, .account_id = "X", .review = "confirmed"});
  // Quotes, a backslash, a tab and multi-byte UTF-8 are where hand-written JSON text would most
  // easily differ from the library's escaping.
  add_row("b", 0, 500, "out", -100, "2024-02-01", "say \"hi\" \\ \t caf\xc3\xa9 \xe2\x82\xac");
  add_row("b", 1, 200, "in", 300, "2024-02-02", "Pay");
  add_row("a", 0, 100, "in", 100);
  exec("UPDATE transactions SET category_id = 'shipped-dining' WHERE id = 'b-0'");
  Answer a = run("money_context");
  ASSERT_EQ(a.kind, CommandReply::Kind::Json) << a.text;
  // The guard stays in scope to the end of the test, as money_rows reads through its connection.
  auto guard = with_database(*db);
  auto context = money_rows(guard->connection());
  ASSERT_TRUE(context.ok());
  // Without this, two empty contexts would match and prove nothing about how rows are written.
  ASSERT_EQ(context->transactions.size(), 3u);
  // ordered_json keeps keys in insertion order where plain json sorts them, so the order of the
  // keys is compared too.
  EXPECT_EQ(nlohmann::ordered_json(*context).dump(), a.text);
}

TEST_F(MoneyContextTest, RowsInStatementDateThenPositionOrder) {
  add_account("X", "Main", "EUR");
  add_account("Y", "Other", "USD");
  // The latest statement is added first, and m2 before m1, so insertion order cannot pass for the
  // right one.
  add_document({.id = "late", .path = "late.pdf", .doc_date = "2024-03-31", .account_id = "X"});
  add_document({.id = "m2", .path = "m2.pdf", .doc_date = "2024-02-29", .account_id = "Y"});
  add_document({.id = "m1", .path = "m1.pdf", .doc_date = "2024-02-29", .account_id = "X"});
  add_row("late", 0, 1, "in", 1, "2024-03-01", "L0");
  add_row("m2", 1, 1, "in", 1, "2024-02-02", "B1");
  add_row("m1", 1, 1, "in", 1, "2024-02-02", "A1");
  add_row("m2", 0, 1, "in", 1, "2024-02-01", "B0");
  // A row without a date of its own still takes its place by position: A2 lands at index 4, after
  // B1 and before L0.
  add_row("m1", 2, 1, "out", 1, std::nullopt, "A2");
  add_row("m1", 0, 1, "in", 1, "2024-02-01", "A0");
  auto ctx = run_ok("money_context");
  std::vector<std::string> order;
  for (const auto& row : ctx["transactions"]) order.push_back(row["description"]);
  // Position 0 of both February statements comes first (A0, B0), then position 1 (A1, B1), then
  // A2; m1 leads each pair by its smaller id, and March follows.
  EXPECT_EQ(order, (std::vector<std::string>{"A0", "B0", "A1", "B1", "A2", "L0"}));
  EXPECT_EQ(ctx["accounts"], 2);
  EXPECT_EQ(ctx["transactions"][4]["occurred_on"], nullptr);
  // Index 1 is B0 from m2, so label and currency must come from account Y although its neighbours
  // belong to X.
  EXPECT_EQ(ctx["transactions"][1]["account_label"], "Other");
  EXPECT_EQ(ctx["transactions"][1]["currency"], "USD");
  EXPECT_EQ(ctx["transactions"][1]["doc_date"], "2024-02-29");
}

}  // namespace
}  // namespace quill
