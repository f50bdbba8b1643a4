/*
 * Checks what is left of a document once its file is deleted from the trash for good, the trash is
 * emptied, or a record without a file is forgotten. A typical test puts a file into the library,
 * adds its record, moves the file to the trash and hands the id it gets back to the deletion.
 * Forgetting takes the path within the library instead and works only where no file is left. The
 * results are read from the tables, the folder, the action log and the change events, since one
 * deletion has to keep them in step.
 */
#include "library/forget.h"

#include <gtest/gtest.h>

#include "db/compat.h"
#include "hazards.h"
#include "library/import.h"
#include "library/listing.h"
#include "library/trash.h"
#include "library_fixture.h"

namespace quill::testing {
namespace {

// Compared with the event as a whole JSON array, so the order of the topics counts as well as
// their names.
const nlohmann::json kTopics = {"files", "documents", "accounts", "sharing"};

// Adds to the library fixture the things that hang on a document record: its text, a transaction
// and a reminder. Deleting treats these differently: text and transactions go with the record, a
// reminder stays.
class LibraryForgetTest : public LibraryTest {
 protected:
  // The transaction's id is made from the document's, so rows of different documents do not clash.
  // A failed ASSERT in a helper leaves only the helper, and the calling test goes on.
  void add_text_and_row(const std::string& doc_id) {
    ASSERT_TRUE(conn()
                    .execute("INSERT INTO document_text (document_id, text, created_at, updated_at) "
                             "VALUES (?1, 'text', 'now', 'now')",
                             {doc_id})
                    .ok());
    auto r = conn().execute(
        "INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, created_at, "
        "updated_at) VALUES (?1, ?2, 1, 100, 'out', 0, 'now', 'now')",
        {doc_id + "-t", doc_id});
    ASSERT_TRUE(r.ok()) << r.error();
  }
  void add_reminder(const std::string& doc_id) {
    auto r = conn().execute(
        "INSERT INTO reminders (id, document_id, title, due_at, created_at, updated_at) "
        "VALUES ('rem-1', ?1, 'pay', '2026-03-01T00:00:00Z', 'now', 'now')",
        {doc_id});
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // Returns the id the file has inside the trash, which the deletion needs in place of its path. A
  // function with a result cannot use ASSERT, so a failure is recorded and an empty id returned.
  std::string trash(const std::string& relative) {
    auto r = library_trash(app(), db(), relative);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : "";
  }
};

TEST_F(LibraryForgetTest, DeletingKeepingFiguresLeavesALiveRecordWithoutFile) {
  put("stmt.pdf");
  add_document("stmt.pdf");
  const std::string id = trash("stmt.pdf");
  auto r = library_trash_delete(app(), db(), id, true);
  ASSERT_TRUE(r.ok()) << r.error();
  // The answer is the path the file had in the library, not its id in the trash.
  EXPECT_EQ(*r, "stmt.pdf");
  EXPECT_FALSE(exists(".trash/" + id));
  // A record kept for its figures is told by two columns together: deleted_at is empty, so it
  // counts as live, and file_deleted_at is set, so it is known to have no file.
  EXPECT_FALSE(doc_text("deleted_at", "stmt.pdf").has_value());
  EXPECT_TRUE(doc_text("file_deleted_at", "stmt.pdf").has_value());
  EXPECT_EQ(log_rows().back().detail, "file deleted for good; the figures read from it were kept");
  EXPECT_EQ(changes().back(), kTopics);
}

// The request to keep the figures, the last argument, does not hold for an attachment: its record
// goes with the file.
TEST_F(LibraryForgetTest, DeletingAnAttachmentKeepingFiguresRemovesItsRecord) {
  put("receipt.pdf");
  add_document("receipt.pdf", "", std::nullopt, std::nullopt, "attachment");
  ASSERT_TRUE(library_trash_delete(app(), db(), trash("receipt.pdf"), true).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
}

// With the last argument false nothing is kept. The text and the transaction have to go with the
// record, or they would point at a document that no longer exists.
TEST_F(LibraryForgetTest, DeletingForGoodForgetsTheRecordAndWhatHangsOnIt) {
  put("stmt.pdf");
  const std::string doc = add_document("stmt.pdf");
  add_text_and_row(doc);
  ASSERT_TRUE(library_trash_delete(app(), db(), trash("stmt.pdf"), false).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM document_text"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(log_rows().back().detail, "deleted for good from the library");
}

TEST_F(LibraryForgetTest, DeletingSomethingNotInTheTrashChangesNothing) {
  // Another file lies in the trash, so the error is about the missing id and not about a missing
  // trash folder.
  put(".trash/1__a.pdf");
  auto r = library_trash_delete(app(), db(), "nothing.pdf", false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "path does not exist");
  EXPECT_TRUE(changes().empty());
}

TEST_F(LibraryForgetTest, DeletingALinkInTheTrashKeepsItsTarget) {
  put("keep.pdf", "keep");
  fs::create_directories(lib / ".trash");
  // The link is made directly in the trash and has no record. Deleting has to remove the link
  // itself; following it would destroy a file that is still in the library.
  fs::create_symlink(lib / "keep.pdf", lib / ".trash" / "1__link.pdf");
  auto r = library_trash_delete(app(), db(), "1__link.pdf", false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read("keep.pdf"), "keep");
}

TEST_F(LibraryForgetTest, EmptyingDeletesEverythingAndKeepsTheTrashFolder) {
  put("a.pdf");
  put("Bills/b.pdf");
  add_document("a.pdf");
  add_document("Bills/b.pdf");
  trash("a.pdf");
  trash("Bills/b.pdf");
  auto n = library_trash_empty(app(), db());
  ASSERT_TRUE(n.ok()) << n.error();
  // The count is of files, including the one that came from a subfolder. The trash folder itself
  // stays behind, empty.
  EXPECT_EQ(*n, 2);
  EXPECT_TRUE(fs::is_directory(lib / ".trash"));
  EXPECT_TRUE(fs::is_empty(lib / ".trash"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
  EXPECT_EQ(log_rows().back().detail, "emptied the trash: 2 deleted for good");
  EXPECT_EQ(changes().back(), kTopics);
}

// Nothing was ever trashed here. That is a success with 0, not an error; no log row is written,
// but the change event is still sent once.
TEST_F(LibraryForgetTest, EmptyingAnEmptyTrashAnswersZeroAndStillAnnounces) {
  auto n = library_trash_empty(app(), db());
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 0);
  EXPECT_TRUE(log_rows().empty());
  EXPECT_EQ(changes().size(), 1u);
}

TEST_F(LibraryForgetTest, ForgetAnswers) {
  put("present.pdf");
  add_document("present.pdf");
  // This record has no file, yet forgetting it is refused with the sentence for a document that
  // still has one: a path with ".." in it is not taken as proof that the file is gone.
  add_document("a/../b.pdf");
  struct Case {
    const char* relative;
    const char* error;
  } cases[] = {
      {"present.pdf", "that document still has a file, so it goes to the trash"},
      {"nothing.pdf", "there is no such document in your library"},
      {"a/../b.pdf", "that document still has a file, so it goes to the trash"},
  };
  for (const Case& c : cases) {
    Status s = library_forget(app(), db(), c.relative);
    ASSERT_FALSE(s.ok()) << c.relative;
    EXPECT_EQ(s.error(), c.error) << c.relative;
  }
  EXPECT_TRUE(log_rows().empty());
}

// Neither document has a file, and both records go. Only the log tells them apart: one file was
// missing, the other had been deleted earlier while its figures were kept.
TEST_F(LibraryForgetTest, ForgettingMissingAndKeptDocuments) {
  add_document("missing.pdf");
  add_document("kept.pdf", "", "2026-01-01T00:00:00Z");
  ASSERT_TRUE(library_forget(app(), db(), "missing.pdf").ok());
  ASSERT_TRUE(library_forget(app(), db(), "kept.pdf").ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
  auto log = log_rows();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].detail, "figures deleted for good; the file was missing from the library");
  EXPECT_EQ(log[1].detail, "figures deleted for good; the file was already gone");
  EXPECT_EQ(changes().back(), kTopics);
}

TEST_F(LibraryForgetTest, ForgettingADocumentAReminderNamesKeepsTheReminder) {
  const std::string doc = add_document("due.pdf");
  add_reminder(doc);
  ASSERT_TRUE(library_forget(app(), db(), "due.pdf").ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
  // The reminder loses its link to the document but keeps its title, so forgetting a document does
  // not silently drop something still to be done.
  EXPECT_EQ(count("SELECT COUNT(*) FROM reminders WHERE document_id IS NULL AND title = 'pay'"), 1);
}

TEST_F(LockedLibraryTest, ForgetNeedsTheDatabase) {
  Status s = library_forget(app(), db(), "x.pdf");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), kLockedSentence);
}

TEST_F(LibraryForgetTest, ForgettingAlsoReachesThePreUpgradeCopy) {
  const std::string doc = add_document("old.pdf");
  add_text_and_row(doc);
  const fs::path copy = t.data_dir() / "quillomere.backup";
  // The copy is made while the record still exists, so the zero found in it below can only come
  // from the forgetting, not from an export that never held the document.
  ASSERT_TRUE(export_copy(conn(), copy).ok());
  ASSERT_TRUE(library_forget(app(), db(), "old.pdf").ok());
  auto copy_conn = Connection::open(copy);
  ASSERT_TRUE(copy_conn.ok());
  EXPECT_EQ(*copy_conn->query_int64("SELECT COUNT(*) FROM documents"), 0);
}

// After a replacing import the record at that path stands for the new file
// (its figures, its rows); deleting the replaced file from the trash in any of
// the three ways acts on that file's own record only, and there is none.
TEST_F(LibraryForgetTest, DeletingAReplacedFileLeavesTheLiveRecordAlone) {
  const fs::path source = t.dir.path() / "incoming" / "stmt.pdf";
  write_file(source, "the new statement");
  // The three ways take the same argument so that one loop can run them; emptying the trash has no
  // use for the id.
  struct Case {
    const char* name;
    std::function<bool(const std::string& id)> remove;
  } cases[] = {
      {"emptying the trash", [&](const std::string&) { return library_trash_empty(app(), db()).ok(); }},
      {"deleting for good", [&](const std::string& id) { return library_trash_delete(app(), db(), id, false).ok(); }},
      {"deleting keeping the figures",
       [&](const std::string& id) { return library_trash_delete(app(), db(), id, true).ok(); }},
  };
  // Each round starts over with fresh records, trash and file. Only documents are deleted by hand
  // here: the count of one transaction below relies on a document's rows going with it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(conn().exec("DELETE FROM documents").ok());
    fs::remove_all(lib / ".trash");
    put("stmt.pdf", "the old statement");
    add_text_and_row(add_document("stmt.pdf"));
    auto imported = library_import_file(app(), db(), source.string(), OnConflict::Replace, true);
    ASSERT_TRUE(imported.ok()) << imported.error();
    auto trashed = library_trash_list(app());
    // Exactly one item may be in the trash, the statement the import replaced; its id is the one
    // passed on below.
    ASSERT_TRUE(trashed.ok() && trashed->size() == 1u);
    ASSERT_TRUE(c.remove((*trashed)[0].id));
    // A record marked as deleted, or as having lost its file, would mean that the deletion reached
    // the new file's record through the path the two files share.
    EXPECT_EQ(count("SELECT COUNT(*) FROM documents WHERE path = 'stmt.pdf' AND deleted_at IS NULL "
                    "AND file_deleted_at IS NULL"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
    auto rows = library_list_files(app(), db());
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 1u) << "the file is listed once";
    EXPECT_FALSE((*rows)[0].file_deleted_at.has_value());
    EXPECT_EQ(read("stmt.pdf"), "the new statement");
  }
}

// A file trashed while the database was locked left its record live; with no
// file at its path since, deleting the file forgets that record.
TEST_F(LibraryForgetTest, DeletingAFileTrashedWhileLockedForgetsItsRecord) {
  put("stmt.pdf");
  add_document("stmt.pdf");
  auto folder = library_folder(app());
  // Moves the file without going through library_trash, so the database hears nothing of it and
  // the record stays live, as after trashing while locked.
  auto id = move_to_trash(*folder, lib / "stmt.pdf");
  ASSERT_TRUE(id.ok()) << id.error();
  ASSERT_TRUE(library_trash_delete(app(), db(), *id, false).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
}

}  // namespace
}  // namespace quill::testing
