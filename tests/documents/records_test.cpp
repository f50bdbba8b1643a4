// Document records: money text, type keys, the row written by filing (revived
// in place, content hash cleared, the person's account kept), stored keys, the
// outcome a checks record keeps (read from its field, or from the sentence an
// earlier version stored) and what became of reading a file.
#include "documents/records.h"

#include "banking/check.h"
#include "documents_fixture.h"

namespace quill {
namespace {

using testing::DocumentsTest;

// Each amount is given in cents and compared as text, so the sign, the zero padding and both ends
// of the range are pinned exactly. -5 is the telling small case: -5 / 100 is 0 in integer
// division, which loses the sign, so "-0.05" comes out only if the sign is handled apart from the
// whole part.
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
  // INT64_MIN has no positive counterpart in int64_t, so negating it before splitting off the
  // cents would overflow. The row ending in 58.08 holds money_text to the full range.
  for (const auto& c : kCases) EXPECT_EQ(money_text(c.cents), c.text) << c.cents;
}

TEST(DocTypes, ParseTrimsAndFoldsCase) {
  // Spaces around the key and the case of its letters do not matter, but the word itself must
  // match a known key. "bill" and the empty string give Unknown rather than an error.
  EXPECT_EQ(parse_doc_type("  BANK_statement "), DocType::BankStatement);
  EXPECT_EQ(parse_doc_type("note"), DocType::Note);
  EXPECT_EQ(parse_doc_type("bill"), DocType::Unknown);
  EXPECT_EQ(parse_doc_type(""), DocType::Unknown);
  auto types = document_types();
  // The size is asserted first because the lines below index up to types[3].
  ASSERT_EQ(types.size(), 4u);
  EXPECT_EQ(types[0].doc_type, "bank_statement");
  EXPECT_TRUE(types[0].readable);
  EXPECT_EQ(types[3].label, "Unsorted");
  // Only the first type, bank_statement, is marked readable; the loop starts at 1 to check that
  // the other three are not.
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(types[i].readable);
}

// Accepted paths come back in one plain form, with "." segments, doubled slashes and a trailing
// slash dropped, so different spellings of a path give the same key. In "a/../../x.pdf" the first
// ".." cancels "a" and the second climbs above the folder, so it is refused. The empty path and
// "." name no file below the folder and get the same refusal.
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
    // A null key in the table picks the refusal branch, where the exact sentence is checked as
    // well.
    if (c.key) {
      // This has to be an ASSERT: the next line dereferences the result, which holds a key only
      // when ok.
      ASSERT_TRUE(key.ok()) << c.given;
      EXPECT_EQ(*key, c.key);
    } else {
      ASSERT_FALSE(key.ok()) << c.given;
      EXPECT_EQ(key.error(), "path is outside the granted folder");
    }
  }
}

TEST(CheckEntries, Shapes) {
  // Comparing the dumped text pins the order of the keys as well as their values. A missing line
  // number is written as null, not left out, and the cents pass through as money text, so -5
  // becomes "-0.05".
  EXPECT_EQ(proven_check_entry(-5, "rows", std::nullopt).dump(),
            R"({"value":"-0.05","state":"proven","source":"rows","line":null})");
  // A read entry keeps the printed text as given: "12-34" is no valid amount, yet it is stored
  // unchanged beside its line number.
  EXPECT_EQ(read_check_entry(3, "12-34").dump(), R"({"value":"12-34","state":"read","source":"printed","line":3})");
}

// The sentence earlier versions stored with a statement checked day by day,
// word for word: stored files rely on it whatever the reason reads today.
constexpr const char* kStoredDayByDay =
    "this statement prints its balance once per day, not beside each transaction, so its rows were checked day by day";

TEST(DocumentOutcome, TheFieldDecidesAndOldRecordsReadByTheirStoredSentence) {
  // Builds a record with the stored sentence and no outcome field, so only the wording can
  // identify it.
  const std::string stored_day =
      std::string(R"({"document":{"status":"unchecked","reasons":[")") + kStoredDayByDay + R"("]}})";
  // A text outcome field decides by itself, whatever the status or reasons say. Without it, a
  // known sentence is looked for in the reasons. The no-table sentence counts when it stands
  // alone: with "page 2: x" beside it there is no outcome. A field of the wrong type, such as 7,
  // an empty object, an array and text that is not JSON all give nullopt instead of failing.
  const struct {
    std::string checks;
    std::optional<std::string> outcome;
  } kCases[] = {
      {R"({"document":{"status":"unchecked","reasons":["reworded"],"outcome":"day_by_day"}})", "day_by_day"},
      {R"({"document":{"status":"confirmed","reasons":[],"outcome":"day_by_day"}})", "day_by_day"},
      {stored_day, "day_by_day"},
      {std::string(R"({"document":{"status":"confirmed","reasons":[")") + kStoredDayByDay + R"("]}})", "day_by_day"},
      // The field wins over any sentence beside it.
      {std::string(R"({"document":{"status":"unchecked","reasons":[")") + kStoredDayByDay + R"("],"outcome":"other"}})",
       "other"},
      {R"({"document":{"status":"unchecked","reasons":["this statement has no running balance"]}})", std::nullopt},
      {R"({"document":{"status":"unresolved","reasons":["no table of transactions was found"],"outcome":"no_table"}})",
       "no_table"},
      {R"({"document":{"status":"unresolved","reasons":["no table of transactions was found"]}})", "no_table"},
      {R"({"document":{"status":"unresolved","reasons":["no table of transactions was found","page 2: x"]}})",
       std::nullopt},
      {R"({"document":{"status":"unresolved","reasons":["nothing was recognised"],"outcome":"no_table"}})", "no_table"},
      {R"({"document":{"status":"scan","reasons":["no text"]}})", std::nullopt},
      {R"({"document":{"status":"unchecked","reasons":[],"outcome":7}})", std::nullopt},
      {"{}", std::nullopt},
      {"[]", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(document_outcome(c.checks), c.outcome) << c.checks;
    // Comparing an optional with a string is false when the optional is empty, so the rows
    // expecting nullopt also expect checked_day_by_day to be false.
    EXPECT_EQ(checked_day_by_day(c.checks), c.outcome == "day_by_day") << c.checks;
  }
  // Today's reason, whatever its words, is written with the field.
  EXPECT_EQ(document_check_entry("unchecked", {kBalanceOncePerDay}, kOutcomeDayByDay).dump(),
            nlohmann::ordered_json({{"status", "unchecked"},
                                    {"reasons", nlohmann::ordered_json::array({kBalanceOncePerDay})},
                                    {"outcome", "day_by_day"}})
                .dump());
  // With no third argument the outcome key is left out altogether, not written as null.
  EXPECT_EQ(document_check_entry("scan", {"x"}).dump(), R"({"status":"scan","reasons":["x"]})");
}

TEST(ReadingOutcome, SaysWhatBecameOfAFileFromWhichNoFiguresCame) {
  // The type is passed as its stored text, and none stands for a document with no type at all,
  // which the table expects to be treated like "unknown".
  const std::optional<std::string> statement = "bank_statement", unknown = "unknown", attachment = "attachment";
  const std::optional<std::string> none;
  // Several inputs can point different ways, and the table fixes which one wins. A scan status
  // holds even when has_text is true. With "{}" and an unknown type, has_text separates "no_table"
  // from "not_read". An unresolved record without an outcome is "no_table" only for that one
  // sentence; other reasons, or none, give "figures_disagree".
  const struct {
    std::optional<std::string> doc_type;
    const char* checks;
    // Tells a file whose text was extracted from one that nothing has been read from yet; with
    // "{}" as checks it is the only sign of that.
    bool has_text;
    bool verified;
    // A review value means rows were read from the statement, so both "unchecked" and "discarded"
    // expect no outcome even though verified is false.
    std::optional<std::string> review;
    std::optional<std::string> outcome;
  } kCases[] = {
      {statement, R"({"document":{"status":"scan","reasons":["r"]}})", false, false, none, "scan"},
      {unknown, R"({"document":{"status":"scan","reasons":["r"]}})", true, false, none, "scan"},
      {statement, R"({"document":{"status":"locked","reasons":["r"]}})", false, false, none, "locked"},
      {statement, R"({"document":{"status":"unreadable","reasons":["r"]}})", false, false, none, "unreadable"},
      {statement, R"({"document":{"status":"unresolved","reasons":["r"],"outcome":"no_table"}})", true, false, none,
       "no_table"},
      {statement, R"({"document":{"status":"unresolved","reasons":["no table of transactions was found"]}})", true,
       false, none, "no_table"},
      // Read, but which way its rows went could not be told: never checked.
      {statement, R"({"document":{"status":"unresolved","reasons":["r"],"outcome":"undecided"}})", true, false, none,
       "undecided"},
      // Read, and the figures did not add up: as recorded now, and as earlier
      // versions recorded it, with no outcome.
      {statement, R"({"document":{"status":"unresolved","reasons":["r"],"outcome":"figures_disagree"}})", true, false,
       none, "figures_disagree"},
      {statement, R"({"document":{"status":"unresolved","reasons":["page 1: x"]}})", true, false, none,
       "figures_disagree"},
      {statement, R"({"document":{"status":"unresolved","reasons":[]}})", true, false, none, "figures_disagree"},
      // A layout the reader could not read.
      {statement, R"({"document":{"status":"unresolved","reasons":["r"],"outcome":"not_understood"}})", true, false,
       none, "not_understood"},
      // A PDF with text that filing sorted as Unsorted held no table.
      {unknown, "{}", true, false, none, "no_table"},
      {none, "{}", true, false, none, "no_table"},
      // Moved into a folder, nothing read yet.
      {statement, "{}", false, false, none, "not_read"},
      {unknown, "{}", false, false, none, "not_read"},
      // Figures were read.
      {statement, "{}", true, true, none, none},
      {statement, R"({"document":{"status":"unchecked","reasons":["r"]}})", true, false, "unchecked", none},
      {statement, R"({"document":{"status":"discarded","reasons":["r"]}})", true, false, "discarded", none},
      // Not read into figures at all.
      {attachment, "{}", false, false, none, none},
      {"note", "{}", true, false, none, none},
      {statement, "not json", false, false, none, "not_read"},
  };
  // The type, checks and text flag are streamed on failure because many rows differ in just one of
  // them. value_or keeps the message printable when the type is empty.
  for (const auto& c : kCases)
    EXPECT_EQ(reading_outcome(c.doc_type, c.checks, c.has_text, c.verified, c.review), c.outcome)
        << c.doc_type.value_or("null") << " " << c.checks << " text " << c.has_text;
}

// A statement checked day by day keeps reading as one, whether an earlier
// version stored it (with only its sentence) or this one (with the field and
// a reason whose words may change), before and after it is confirmed.
TEST_F(DocumentsTest, ADayByDayStatementReadsAsOneFromItsFieldOrItsStoredSentence) {
  // Confirming needs an opening balance to add the rows to, so each record carries one: 100.00
  // plus the single row of 50.00 gives the closing 150.00.
  const std::string opening = R"("opening_balance":{"value":"100.00","status":"printed"})";
  // The third case is the control: it has a reworded reason and no field, so nothing marks it as
  // checked day by day.
  const struct {
    const char* path;
    std::string document;
    bool day_by_day;
  } kCases[] = {
      {"old.pdf", std::string(R"({"status":"unchecked","reasons":[")") + kStoredDayByDay + R"("]})", true},
      {"new.pdf", R"({"status":"unchecked","reasons":["reworded in a later version"],"outcome":"day_by_day"})", true},
      {"pair.pdf", R"({"status":"unchecked","reasons":["reworded in a later version"]})", false},
  };
  for (const auto& c : kCases) {
    // The path doubles as the id, which lets add_row below attach its row with the same value.
    add_document({.id = c.path,
                  .path = c.path,
                  .closing_balance = "150.00",
                  .verified = 0,
                  .review = "unchecked",
                  .checks = R"({"document":)" + c.document + "," + opening + "}"});
    // 5000 cents in on top of 10000 gives 15000, matching the closing balance; any other amount
    // would make documents_confirm refuse.
    add_row(c.path, 0, 5000, "in", 15000);
  }
  // The first pass reads the statements as unchecked and confirms each one after its checks. The
  // second reads the same statements again, now confirmed, and expects the same day-by-day answer.
  for (const char* review : {"unchecked", "confirmed"}) {
    // The list is fetched before the inner loop, so the confirmations made in this pass do not
    // show in it.
    const auto list = run_ok("documents_list");
    for (const auto& c : kCases) {
      const auto detail = run_ok("documents_detail", {{"relative", c.path}});
      EXPECT_EQ(detail["review"], review) << c.path;
      EXPECT_EQ(detail["checked_day_by_day"], c.day_by_day) << c.path << " " << review;
      // Figures were read from these statements, so there is no failed reading to report, before
      // or after confirming.
      EXPECT_EQ(detail["reading"], nullptr) << c.path;
      for (const auto& row : list)
        if (row["path"] == c.path) EXPECT_EQ(row["checked_day_by_day"], c.day_by_day) << c.path << " " << review;
      // Confirming belongs to the first pass only, since a statement that is already confirmed is
      // refused a second time.
      if (std::string(review) == "unchecked") EXPECT_EQ(run_ok("documents_confirm", {{"relative", c.path}}), nullptr);
    }
  }
  // Confirming records the outcome, so the old record no longer needs its sentence.
  const auto old = nlohmann::json::parse(*text("SELECT checks FROM documents WHERE path = 'old.pdf'"));
  EXPECT_EQ(old["document"]["outcome"], "day_by_day");
  EXPECT_EQ(old["document"]["status"], "confirmed");
  const auto pair = nlohmann::json::parse(*text("SELECT checks FROM documents WHERE path = 'pair.pdf'"));
  // The whole object is compared, which also proves that no outcome key was added: confirming
  // empties the reasons but does not invent an outcome for a record that had none.
  EXPECT_EQ(pair["document"], nlohmann::json({{"status", "confirmed"}, {"reasons", nlohmann::json::array()}}));
}

class InsertDocumentTest : public DocumentsTest {};

TEST_F(InsertDocumentTest, RevivesTheSameRowAndKeepsWhatFilingNeverWrites) {
  add_account("acc", "Main");
  add_document({.id = "d1", .path = "s.pdf", .account_id = "acc", .created_at = "2020-01-01T00:00:00Z"});
  // Puts the row in the state of a removed document, with a hash and a file deletion time, so the
  // test can tell columns that are cleared from columns that are left alone.
  exec(
      "UPDATE documents SET deleted_at = '2021-01-01T00:00:00Z', content_hash = 'abc', "
      "file_deleted_at = '2021-02-02T00:00:00Z' WHERE id = 'd1'");
  auto guard = with_database(*db);
  // Only the path, type and figures are set. The path is what ties this write to the existing row.
  DocumentWrite w;
  w.path = "s.pdf";
  w.doc_type = DocType::Note;
  // The figures are in cents: 123456 is read back below as the closing balance "1234.56" and 5 as
  // total debits "0.05".
  w.figures = DocumentFigures{123456, 5, 0};
  auto id = insert_document(guard->connection(), w);
  ASSERT_TRUE(id.ok()) << id.error();
  // Getting the old id back shows that the row was reused, so whatever refers to "d1" still finds
  // it.
  EXPECT_EQ(*id, "d1");
  auto row = guard->connection().prepare(
      "SELECT doc_type, closing_balance, total_debits, deleted_at, content_hash, account_id, file_deleted_at, "
      "created_at, checks FROM documents WHERE id = 'd1'");
  ASSERT_TRUE(row->step().value());
  EXPECT_EQ(row->column_text(0), "note");
  EXPECT_EQ(row->column_text(1), "1234.56");
  EXPECT_EQ(row->column_text(2), "0.05");
  // deleted_at must be null for the document to count as present again, and the hash goes with it
  // because it described the earlier content.
  EXPECT_TRUE(row->column_is_null(3));
  EXPECT_TRUE(row->column_is_null(4));
  // The account, the file deletion time and the creation time were not part of the write and keep
  // their old values.
  EXPECT_EQ(row->column_text(5), "acc");
  EXPECT_EQ(row->column_text(6), "2021-02-02T00:00:00Z");
  EXPECT_EQ(row->column_text(7), "2020-01-01T00:00:00Z");
  // The write set no checks, and the column reads as an empty JSON object rather than null, so it
  // can still be parsed.
  EXPECT_EQ(row->column_text(8), "{}");
}

TEST_F(InsertDocumentTest, TheSameTextIsLeftAsItIsAndAnotherReplacesIt) {
  add_document({.id = "d1", .path = "s.pdf"});
  // The guard ends with each call, so it is not held while the test runs its own queries. Both
  // steps must succeed for the helper to return true.
  auto store = [&](const char* text) {
    auto guard = with_database(*db);
    return guard.ok() && store_document_text(guard->connection(), "d1", text).ok();
  };
  ASSERT_TRUE(store("first text"));
  // A marker no clock would produce: it survives only if storing the same text leaves the row
  // untouched.
  exec("UPDATE document_text SET updated_at = 'then' WHERE document_id = 'd1'");
  const struct {
    const char* text;
    const char* updated;  // null: a time of now
  } kCases[] = {{"first text", "then"}, {"second text", nullptr}, {"", nullptr}};
  // The cases run in order on one row, each compared with what the last one left. "first text"
  // matches and keeps the marker, "second text" replaces it, and the empty string counts as
  // another text to store, not as a request to delete.
  for (const auto& c : kCases) {
    ASSERT_TRUE(store(c.text)) << c.text;
    EXPECT_EQ(*text("SELECT text FROM document_text WHERE document_id = 'd1'"), c.text);
    const std::string updated = *text("SELECT updated_at FROM document_text WHERE document_id = 'd1'");
    if (c.updated) {
      EXPECT_EQ(updated, c.updated) << c.text;
    } else {
      EXPECT_NE(updated, "then") << c.text;
    }
    // The row is replaced in place: one document has one text row, even when that text is empty.
    EXPECT_EQ(number("SELECT COUNT(*) FROM document_text"), 1) << c.text;
  }
}

}  // namespace
}  // namespace quill
