// Document records: money text, type keys, the row written by filing (revived
// in place, content hash cleared, the person's account kept) and stored keys.
#include "documents/records.h"

#include "documents_fixture.h"

namespace quill {
namespace {

using testing::DocumentsTest;

TEST(MoneyText, EdgeValues) {
  const struct {
    int64_t cents;
    const char* text;
  } kCases[] = {{0, "0.00"},
                {5, "0.05"},
                {-5, "-0.05"},
                {-120, "-1.20"},
                {100000, "1000.00"},
                {123456, "1234.56"},
                {-100, "-1.00"},
                {INT64_MAX, "92233720368547758.07"},
                {INT64_MIN, "-92233720368547758.08"}};
  for (const auto& c : kCases) EXPECT_EQ(money_text(c.cents), c.text) << c.cents;
}

TEST(DocTypes, ParseTrimsAndFoldsCase) {
  EXPECT_EQ(parse_doc_type("  BANK_statement "), DocType::BankStatement);
  EXPECT_EQ(parse_doc_type("note"), DocType::Note);
  EXPECT_EQ(parse_doc_type("bill"), DocType::Unknown);
  EXPECT_EQ(parse_doc_type(""), DocType::Unknown);
  auto types = document_types();
  ASSERT_EQ(types.size(), 4u);
  EXPECT_EQ(types[0].doc_type, "bank_statement");
  EXPECT_TRUE(types[0].readable);
  EXPECT_EQ(types[3].label, "Unsorted");
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(types[i].readable);
}

TEST(DocumentKey, NormalisesAndRefusesOutsidePaths) {
  const struct {
    const char* given;
    const char* key;  // nullptr: refused
  } kCases[] = {{"a/b.pdf", "a/b.pdf"},
                {"./a//b.pdf", "a/b.pdf"},
                {"a/./b.pdf/", "a/b.pdf"},
                {"/etc/passwd", nullptr},
                {"../x.pdf", nullptr},
                {"a/../../x.pdf", nullptr},
                {"", nullptr},
                {".", nullptr}};
  for (const auto& c : kCases) {
    auto key = document_key(c.given);
    if (c.key) {
      ASSERT_TRUE(key.ok()) << c.given;
      EXPECT_EQ(*key, c.key);
    } else {
      ASSERT_FALSE(key.ok()) << c.given;
      EXPECT_EQ(key.error(), "path is outside the granted folder");
    }
  }
}

TEST(CheckEntries, Shapes) {
  EXPECT_EQ(proven_check_entry(-5, "rows", std::nullopt).dump(),
            R"({"value":"-0.05","state":"proven","source":"rows","line":null})");
  EXPECT_EQ(read_check_entry(3, "12-34").dump(), R"({"value":"12-34","state":"read","source":"printed","line":3})");
}

class InsertDocumentTest : public DocumentsTest {};

TEST_F(InsertDocumentTest, RevivesTheSameRowAndKeepsWhatFilingNeverWrites) {
  add_account("acc", "Main");
  add_document({.id = "d1", .path = "s.pdf", .account_id = "acc", .created_at = "2020-01-01T00:00:00Z"});
  exec(
      "UPDATE documents SET deleted_at = '2021-01-01T00:00:00Z', content_hash = 'abc', "
      "file_deleted_at = '2021-02-02T00:00:00Z' WHERE id = 'd1'");
  auto guard = with_database(*db);
  DocumentWrite w;
  w.path = "s.pdf";
  w.doc_type = DocType::Note;
  w.figures = DocumentFigures{123456, 5, 0};
  auto id = insert_document(guard->connection(), w);
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(*id, "d1");
  auto row = guard->connection().prepare(
      "SELECT doc_type, closing_balance, total_debits, deleted_at, content_hash, account_id, file_deleted_at, "
      "created_at, checks FROM documents WHERE id = 'd1'");
  ASSERT_TRUE(row->step().value());
  EXPECT_EQ(row->column_text(0), "note");
  EXPECT_EQ(row->column_text(1), "1234.56");
  EXPECT_EQ(row->column_text(2), "0.05");
  EXPECT_TRUE(row->column_is_null(3));
  EXPECT_TRUE(row->column_is_null(4));
  EXPECT_EQ(row->column_text(5), "acc");
  EXPECT_EQ(row->column_text(6), "2021-02-02T00:00:00Z");
  EXPECT_EQ(row->column_text(7), "2020-01-01T00:00:00Z");
  EXPECT_EQ(row->column_text(8), "{}");
}

}  // namespace
}  // namespace quill
