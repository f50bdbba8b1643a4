// The action-log row of a library command is part of the change it records:
// the record update and the row are committed together, never one without
// the other.
#include <gtest/gtest.h>

#include <functional>

#include "hazards.h"
#include "library/forget.h"
#include "library/import.h"
#include "library/listing.h"
#include "library/trash.h"
#include "library_fixture.h"

namespace quill::testing {
namespace {

// Declared ahead because the case struct takes the fixture in its functions, while the fixture is
// defined with the case struct as its parameter.
class LibraryLoggedChangeTest;

struct LoggedCase {
  const char* name;
  // Prepares the library and the records; answers what the command acts on.
  std::function<std::string(LibraryLoggedChangeTest&)> prepare;
  // Gets the string that prepare returned and answers whether the command succeeded.
  std::function<bool(LibraryLoggedChangeTest&, const std::string&)> act;
};

// The using lines make the fixture's members public, because the cases and helpers below are
// outside the class and reach them through a reference.
class LibraryLoggedChangeTest : public LibraryTest, public ::testing::WithParamInterface<LoggedCase> {
 public:
  using LibraryTest::add_document;
  using LibraryTest::app;
  using LibraryTest::db;
  using LibraryTest::lib;
  using LibraryTest::put;
};

TEST_P(LibraryLoggedChangeTest, TheRecordAndItsLogRowCommitTogether) {
  const std::string subject = GetParam().prepare(*this);
  // Made after prepare, so that only the commits of the command under test are recorded. Several
  // cases trash a file while preparing, which writes records and a log row of its own.
  CommitRecorder recorder(conn());
  ASSERT_TRUE(GetParam().act(*this, subject));
  recorder.expect_logged_with("documents");
}

// Uses a non-fatal check because a fatal one cannot stand in a function that returns a value. On
// failure it answers an empty id.
std::string trashed(LibraryLoggedChangeTest& t, const std::string& relative) {
  auto id = library_trash(t.app(), t.db(), relative);
  EXPECT_TRUE(id.ok()) << id.error();
  return id.ok() ? *id : "";
}

// A document's file, with its record, moved to the trash; answers its trash id.
std::string trashed_document(LibraryLoggedChangeTest& t) {
  t.put("a.pdf");
  t.add_document("a.pdf");
  return trashed(t, "a.pdf");
}

// Each name becomes part of a test's name, so it must be unique and hold only letters, digits or
// underscores.
const LoggedCase kCases[] = {
    {"Trashing",
     [](LibraryLoggedChangeTest& t) {
       t.put("a.pdf");
       t.add_document("a.pdf");
       return std::string("a.pdf");
     },
     [](LibraryLoggedChangeTest& t, const std::string& s) { return library_trash(t.app(), t.db(), s).ok(); }},
    {"Restoring", trashed_document,
     [](LibraryLoggedChangeTest& t, const std::string& s) { return library_restore(t.app(), t.db(), s).ok(); }},
    {"DeletingKeepingFigures", trashed_document,
     [](LibraryLoggedChangeTest& t, const std::string& s) {
       // True keeps the document's figures after the file is deleted; the next case passes false.
       return library_trash_delete(t.app(), t.db(), s, true).ok();
     }},
    {"DeletingForGood", trashed_document,
     [](LibraryLoggedChangeTest& t, const std::string& s) {
       return library_trash_delete(t.app(), t.db(), s, false).ok();
     }},
    {"EmptyingTheTrash",
     [](LibraryLoggedChangeTest& t) {
       t.put("a.pdf");
       t.put("b.pdf");
       t.add_document("a.pdf");
       t.add_document("b.pdf");
       trashed(t, "a.pdf");
       trashed(t, "b.pdf");
       // The command acts on the whole trash, so there is no subject to hand over.
       return std::string();
     },
     [](LibraryLoggedChangeTest& t, const std::string&) { return library_trash_empty(t.app(), t.db()).ok(); }},
    {"Forgetting",
     [](LibraryLoggedChangeTest& t) {
       // No file is put, so this is a document whose file is missing.
       t.add_document("gone.pdf");
       return std::string("gone.pdf");
     },
     [](LibraryLoggedChangeTest& t, const std::string& s) { return library_forget(t.app(), t.db(), s).ok(); }},
    {"ReplacingByImport",
     [](LibraryLoggedChangeTest& t) {
       t.put("a.pdf", "old");
       t.add_document("a.pdf", "0123");
       // Lies beside the library folder, not in it, under the name of a file the library already
       // has. That clash is what makes the import replace something.
       const fs::path source = t.lib.parent_path() / "incoming" / "a.pdf";
       write_file(source, "new");
       return source.string();
     },
     [](LibraryLoggedChangeTest& t, const std::string& s) {
       return library_import_file(t.app(), t.db(), s, OnConflict::Replace, true).ok();
     }},
    {"RelinkingAMovedFile",
     [](LibraryLoggedChangeTest& t) {
       t.put("inv.pdf", "invoice");
       // The hash is stored before the rename, so the listing in act finds a missing document and
       // one file with its content. Without a re-link there would be no logged change to check.
       t.add_document("inv.pdf", *file_content_hash(t.lib / "inv.pdf"));
       fs::rename(t.lib / "inv.pdf", t.lib / "invoice.pdf");
       return std::string();
     },
     [](LibraryLoggedChangeTest& t, const std::string&) { return library_list_files(t.app(), t.db()).ok(); }},
};

INSTANTIATE_TEST_SUITE_P(LibraryCommands, LibraryLoggedChangeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoggedCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quill::testing
