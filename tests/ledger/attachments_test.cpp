// Attachments: the file check as a table, linking many to many with the
// checks before any write, the stored canonical path, totals per currency
// that refuse to overflow, unlinking, and the bounded image preview.
#include "ledger/attachments.h"

#include <filesystem>
#include <limits>

#include "ledger_fixture.h"

namespace quill {
namespace {

using testing::LedgerTest;

// One row of the file table. `refusal` is the whole sentence expected back, built from the same
// name and size the row passes in.
struct FileCase {
  std::string name;
  uint64_t size;
  std::string refusal;  // empty: accepted
};

// Prints the name and size in failures, since several rows share the name big.pdf and differ by
// size alone.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name << " of " << c.size << " bytes";
}

class CheckAttachmentFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(CheckAttachmentFile, ExtensionThenSize) {
  const FileCase& c = GetParam();
  // No refusal is an empty optional, and value_or("") turns it into the empty string an accepted
  // row carries. The second argument is true for all rows, so the table says nothing about false.
  EXPECT_EQ(check_attachment_file(c.name, true, c.size).value_or(""), c.refusal);
}

// The limit is 25 × 1,048,576 = 26,214,400 bytes, itself accepted. Refusals round the size up: one
// byte more reads as 26 MB, and 30,000,000 bytes (28.6) as 29 MB. The largest uint64_t must give
// 2^44 MB, so rounding up by first adding to the size would wrap round and fail here. A leading
// dot is no extension (".pdf"), nor is a dot in a folder's name ("dir.pdf/scan").
INSTANTIATE_TEST_SUITE_P(
    Files, CheckAttachmentFile,
    ::testing::Values(FileCase{"scan.PDF", 10, ""}, FileCase{"a/b/photo.JpEg", 10, ""}, FileCase{"x.png", 10, ""},
                      FileCase{"scan.tiff", 10, "scan.tiff can't be attached. Use a PDF, PNG or JPG."},
                      FileCase{"scan", 10, "scan can't be attached. Use a PDF, PNG or JPG."},
                      FileCase{".pdf", 10, ".pdf can't be attached. Use a PDF, PNG or JPG."},
                      FileCase{"dir.pdf/scan", 10, "dir.pdf/scan can't be attached. Use a PDF, PNG or JPG."},
                      FileCase{"big.pdf", 26'214'400, ""},
                      FileCase{"big.pdf", 26'214'401, "big.pdf is 26 MB. Attachments can be up to 25 MB."},
                      FileCase{"big.jpg", 30'000'000, "big.jpg is 29 MB. Attachments can be up to 25 MB."},
                      FileCase{"huge.jpg", std::numeric_limits<uint64_t>::max(),
                               "huge.jpg is 17592186044416 MB. Attachments can be up to 25 MB."}));

// Adds a library folder on disk and three live transactions to the ledger fixture. Tests put files
// in the library with file(), then run the link command through link() when it should succeed or
// link_error() when it should be refused.
class AttachmentsTest : public LedgerTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the library folder and the rows below build on it.
    LedgerTest::SetUp();
    root = library();
    // t1 goes out and t2 comes in, so a total over both has to subtract: 1250 - 500 = 750.
    row("t1", "SHOP", 1250, "out");
    row("t2", "REFUND", 500, "in");
    row("t3", "OTHER", 100, "out");
  }
  // Writes to the disk alone and adds no document row, so a test can tell what linking itself
  // records. Parent folders are made as needed.
  void file(const std::string& relative, const std::string& bytes = "x") {
    std::filesystem::create_directories((root / relative).parent_path());
    testing::write_file(root / relative, bytes);
  }
  // Returns the number of links that are new. A braced list such as {"t1", "t2"} arrives as a JSON
  // array.
  nlohmann::json link(const nlohmann::json& relatives, const nlohmann::json& ids) {
    return run_ok("attachments_link", {{"relatives", relatives}, {"transactionIds", ids}});
  }
  std::string link_error(const nlohmann::json& relatives, const nlohmann::json& ids) {
    return run_error("attachments_link", {{"relatives", relatives}, {"transactionIds", ids}});
  }
  std::filesystem::path root;
};

TEST_F(AttachmentsTest, LinksManyToManyOnce) {
  file("receipts/r.pdf");
  new_log_details();
  // One file times two transactions makes 2 links. The same call again finds both pairs in place
  // and adds 0.
  EXPECT_EQ(link({"receipts/r.pdf"}, {"t1", "t2"}), 2);
  EXPECT_EQ(link({"receipts/r.pdf"}, {"t1", "t2"}), 0);
  // "moved to Attachments" is logged once, when the file first becomes an attachment. The second
  // call logs "attached to 2 transactions" though it added nothing: that number is the
  // transactions asked for, not the new links.
  EXPECT_EQ(new_log_details(), (std::vector<std::string>{"moved to Attachments", "attached to 2 transactions",
                                                         "attached to 2 transactions"}));
  file("receipts/s.png");
  // Two files are sent, but r.pdf is already on t1, so just s.png counts. The log still gets an
  // "attached" row for each file.
  EXPECT_EQ(link({"receipts/s.png", "receipts/r.pdf"}, {"t1"}), 1);
  EXPECT_EQ(new_log_details(), (std::vector<std::string>{"moved to Attachments", "attached to 1 transaction",
                                                         "attached to 1 transaction"}));
  EXPECT_EQ(number("SELECT COUNT(*) FROM attachment_links WHERE transaction_id = 't1'"), 2);
  EXPECT_EQ(text("SELECT doc_type FROM documents WHERE path = 'receipts/s.png'"), "attachment");
  // The inner query sorts the paths before they are joined, so the result doesn't hang on the
  // order the links were made in.
  EXPECT_EQ(text("SELECT GROUP_CONCAT(path) FROM (SELECT f.path FROM attachment_links l JOIN documents f ON f.id = "
                 "l.attachment_id WHERE l.transaction_id = 't1' ORDER BY f.path)"),
            "receipts/r.pdf,receipts/s.png");
}

TEST_F(AttachmentsTest, EmptyListLinksNothingButAnnounces) {
  file("r.pdf");
  new_log_details();
  t.platform->clear_events();
  // An empty list has to be spelled json::array(), because plain {} would become JSON null.
  EXPECT_EQ(link({"r.pdf"}, nlohmann::json::array()), 0);
  EXPECT_TRUE(new_log_details().empty());
  EXPECT_EQ(changes(), (std::vector<std::string>{R"(["documents"])"}));
}

TEST_F(AttachmentsTest, UnsortedFileBecomesAnAttachmentAndStatementsAreRefused) {
  file("notes/n.pdf");
  // The file has to exist, so that the refusal below comes from the document's type and not from a
  // missing path.
  file("bank/s1.pdf");
  add_document({.id = "u", .path = "notes/n.pdf", .doc_type = "unknown"});
  // The document row already there is changed in place: the query below finds it by its old id
  // "u".
  EXPECT_EQ(link({"notes/n.pdf"}, {"t1"}), 1);
  EXPECT_EQ(text("SELECT doc_type FROM documents WHERE id = 'u'"), "attachment");
  EXPECT_EQ(link_error({"bank/s1.pdf"}, {"t1"}), "bank/s1.pdf is a bank statement, so it cannot be attached.");
}

// In each call a good item comes first and the bad one last. Code that checked and wrote item by
// item would already have stored something for the good one, and the counts at the end would not
// be 0.
TEST_F(AttachmentsTest, EveryCheckRunsBeforeAnythingIsWritten) {
  file("r.pdf");
  file("q.pdf");
  // A transaction marked deleted gets the same sentence as an id that was never there.
  exec("UPDATE transactions SET deleted_at = 'x' WHERE id = 't3'");
  new_log_details();
  EXPECT_EQ(link_error({"r.pdf"}, {"t1", "t3"}), "That transaction is no longer in your Ledger.");
  EXPECT_EQ(link_error({"r.pdf"}, {"t1", "none"}), "That transaction is no longer in your Ledger.");
  EXPECT_EQ(link_error({"r.pdf", "gone.pdf"}, {"t1"}), "path does not exist");
  file("r.txt");
  EXPECT_EQ(link_error({"q.pdf", "r.txt"}, {"t1"}), "r.txt can't be attached. Use a PDF, PNG or JPG.");
  EXPECT_EQ(number("SELECT COUNT(*) FROM attachment_links"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents WHERE doc_type = 'attachment'"), 0);
  EXPECT_TRUE(new_log_details().empty());
}

TEST_F(AttachmentsTest, PathsOutsideTheLibraryOrHiddenAreRefused) {
  testing::write_file(root.parent_path() / "outside.pdf", "x");
  file(".trash/old.pdf");
  file("sub/.hidden/h.pdf");
  // a.pdf is really there, so "./a.pdf" and "sub/../a.pdf" are refused for their dot parts and not
  // because nothing is found.
  file("a.pdf");
  // The link sits inside the library but leads out of it, so looking at the typed path alone would
  // let it through.
  std::filesystem::create_symlink(root.parent_path() / "outside.pdf", root / "link.pdf");
  const std::string outside = "path is outside the granted folder";
  for (const std::string& relative :
       std::vector<std::string>{"../outside.pdf", (root.parent_path() / "outside.pdf").string(), ".trash/old.pdf",
                                "sub/.hidden/h.pdf", "./a.pdf", "sub/../a.pdf", "link.pdf"})
    EXPECT_EQ(link_error({relative}, {"t1"}), outside) << relative;
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents WHERE doc_type = 'attachment'"), 0);
}

TEST_F(AttachmentsTest, StoresTheCanonicalLibraryPath) {
  file("receipts/r.pdf");
  std::filesystem::create_symlink(root / "receipts" / "r.pdf", root / "alias.pdf");
  // The doubled slash is accepted, unlike the dot parts in the test above, and is stored as a
  // single one.
  EXPECT_EQ(link({"receipts//r.pdf"}, {"t1"}), 1);
  // A symlink that stays inside the library and the file's absolute path both resolve to the
  // stored receipts/r.pdf. No link is new, and no second document row appears.
  EXPECT_EQ(link({"alias.pdf", (root / "receipts" / "r.pdf").string()}, {"t1"}), 0);
  EXPECT_EQ(text("SELECT GROUP_CONCAT(path) FROM documents WHERE doc_type = 'attachment'"), "receipts/r.pdf");
}

TEST_F(AttachmentsTest, LinkedRowsWithTotalsPerCurrency) {
  const std::string usd = run_ok(
      "accounts_create", {{"label", "Card"}, {"bank", nullptr}, {"accountNumber", nullptr}, {"currency", "USD"}})["id"];
  // Just s1 gets an account. s2 keeps none, so its row u1 has a null currency and forms a total of
  // its own.
  exec("UPDATE documents SET account_id = ?1 WHERE id = 's1'", {usd});
  add_document({.id = "s2", .path = "bank/s2.pdf", .doc_date = "2026-04-30"});
  add_row("s2", 0, 300, "out", 0, std::nullopt, "CASH", "u1");
  file("r.pdf");
  link({"r.pdf"}, {"t1", "t2", "u1"});
  // Totals are money out less money in: USD is 1250 - 500 = 750, and the rows without a currency
  // give 300. The group with no currency comes first.
  EXPECT_EQ(
      run_text("attachments_linked", {{"relative", "r.pdf"}}),
      R"({"transactions":[{"id":"t1","statement":"bank/s1.pdf","occurred_on":"2026-03-01","description":"SHOP","amount":1250,)"
      R"("direction":"out","currency":"USD","account_label":"Card"},)"
      R"({"id":"t2","statement":"bank/s1.pdf","occurred_on":"2026-03-01","description":"REFUND","amount":500,)"
      R"("direction":"in","currency":"USD","account_label":"Card"},)"
      R"({"id":"u1","statement":"bank/s2.pdf","occurred_on":null,"description":"CASH","amount":300,)"
      R"("direction":"out","currency":null,"account_label":null}],)"
      R"("totals":[{"currency":null,"cents":300},{"currency":"USD","cents":750}]})");
  // A removed account's rows add up with the rows that have none.
  run_ok("accounts_remove", {{"id", usd}});
  // With the account gone, all three rows fall into one group: 1250 - 500 + 300 = 1050.
  EXPECT_EQ(run_ok("attachments_linked", {{"relative", "r.pdf"}})["totals"].dump(),
            R"([{"cents":1050,"currency":null}])");
}

TEST(CurrencyTotals, RefuseToOverflow) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  LinkedTransaction out{"a", "s", {}, {}, max, "out", "USD", {}};
  LinkedTransaction in{"b", "s", {}, {}, max, "in", "USD", {}};
  // The largest amount out and the same amount in cancel to 0, so big amounts are fine as long as
  // the sum fits.
  auto balanced = currency_totals({out, in});
  ASSERT_TRUE(balanced.ok());
  EXPECT_EQ((*balanced)[0].cents, 0);
  // Twice the largest int64_t doesn't fit, and the answer is an error in place of a wrapped total.
  auto over = currency_totals({out, out});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "these amounts are too large to add up. Check the statements they come from.");
  in.amount = max;
  // The same limit holds downwards: money in is subtracted, so the second row already passes the
  // smallest int64_t.
  EXPECT_FALSE(currency_totals({in, in, in}).ok());
  // The rows go in as USD, EUR, none and come out as none, EUR, USD, so the order is by currency
  // and not by arrival. The 3 coming in gives -3.
  auto ordered = currency_totals({LinkedTransaction{"x", "s", {}, {}, 1, "out", "USD", {}},
                                  LinkedTransaction{"y", "s", {}, {}, 2, "out", "EUR", {}},
                                  LinkedTransaction{"z", "s", {}, {}, 3, "in", std::nullopt, {}}});
  ASSERT_TRUE(ordered.ok());
  ASSERT_EQ(ordered->size(), 3u);
  EXPECT_EQ((*ordered)[0].currency, std::nullopt);
  EXPECT_EQ((*ordered)[0].cents, -3);
  EXPECT_EQ((*ordered)[1].currency, "EUR");
}

TEST_F(AttachmentsTest, LinkToAFileThatLeftTheLibrary) {
  file("r.pdf");
  file("p.png");
  link({"r.pdf", "p.png"}, {"t1"});
  // The document row and its link stay, but a preview needs the file on disk.
  std::filesystem::remove(root / "p.png");
  EXPECT_EQ(run_error("attachments_preview", {{"relative", "p.png"}}), "path does not exist");
  std::filesystem::remove(root / "r.pdf");
  exec("UPDATE documents SET deleted_at = 'x' WHERE path = 'r.pdf'");
  // Its links still answer by path; linking it again says the path is gone.
  EXPECT_EQ(run_ok("attachments_linked", {{"relative", "r.pdf"}})["transactions"].size(), 1u);
  EXPECT_EQ(link_error({"r.pdf"}, {"t2"}), "path does not exist");
}

TEST_F(AttachmentsTest, UnlinkTwice) {
  file("r.pdf");
  link({"r.pdf"}, {"t1"});
  new_log_details();
  // A successful unlink replies with null. The second one finds no link to remove, is refused and
  // adds no log row.
  EXPECT_TRUE(run_ok("attachments_unlink", {{"relative", "r.pdf"}, {"transactionId", "t1"}}).is_null());
  EXPECT_EQ(run_error("attachments_unlink", {{"relative", "r.pdf"}, {"transactionId", "t1"}}),
            "That file is not attached to this transaction.");
  EXPECT_EQ(new_log_details(), (std::vector<std::string>{"taken off a transaction"}));
}

TEST_F(AttachmentsTest, PreviewReturnsImageBytesOnly) {
  // The length 9 is passed because of the zero byte after "PNG"; without it the string would stop
  // after four bytes. The comparison below uses sizes too, so a reply cut at the zero would fail.
  file("p.png", std::string("\x89PNG\0data", 9));
  Answer a = run("attachments_preview", {{"relative", "p.png"}});
  ASSERT_EQ(a.kind, CommandReply::Kind::Bytes) << a.text;
  EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.end()), std::string("\x89PNG\0data", 9));
  file("d.pdf");
  // A PDF can be attached but not previewed, so this is a narrower check than the one for linking.
  EXPECT_EQ(run_error("attachments_preview", {{"relative", "d.pdf"}}),
            "Only images are shown here. Open the file to see it.");
  EXPECT_EQ(run_error("attachments_preview", {{"relative", "gone.jpg"}}), "path does not exist");
  // No such file exists, yet the answer is about the folder: where the path leads is judged before
  // whether something is there.
  EXPECT_EQ(run_error("attachments_preview", {{"relative", "../x.jpg"}}), "path is outside the granted folder");
  // A sparse 30 MB file: refused from its size, never read.
  file("big.jpg");
  std::filesystem::resize_file(root / "big.jpg", 30'000'000);
  EXPECT_EQ(run_error("attachments_preview", {{"relative", "big.jpg"}}),
            "big.jpg is 29 MB. Attachments can be up to 25 MB.");
  // Works while the application is locked.
  lock_database();
  // The preview still answers with bytes here, although this test locked the database on the line
  // before.
  EXPECT_EQ(run("attachments_preview", {{"relative", "p.png"}}).kind, CommandReply::Kind::Bytes);
}

TEST_F(AttachmentsTest, CheckLooksAtFilesAnywhere) {
  // Both files lie beside the library, not in it, where linking would refuse them. This command
  // takes absolute paths and looks at the file itself.
  testing::write_file(root.parent_path() / "scan.PDF", "x");
  testing::write_file(root.parent_path() / "scan.tiff", "x");
  EXPECT_TRUE(run_ok("attachments_check", {{"sources", {(root.parent_path() / "scan.PDF").string()}}}).is_null());
  // The sentence names the file alone, without the folders of the path that was sent.
  EXPECT_EQ(run_error("attachments_check", {{"sources", {(root.parent_path() / "scan.tiff").string()}}}),
            "scan.tiff can't be attached. Use a PDF, PNG or JPG.");
  // A missing source gets the system's own error text, not the "path does not exist" used for
  // library paths.
  EXPECT_EQ(run_error("attachments_check", {{"sources", {(root.parent_path() / "missing.pdf").string()}}}),
            "No such file or directory");
}

}  // namespace
}  // namespace quill
