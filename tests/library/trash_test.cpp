/*
 * Follows files from the library into its .trash folder and back, and checks the listing and final
 * deletion of what lies there. Trashing answers an id, the entry's path below .trash, which
 * restore and delete take and from which the original path can be derived. The id carries a stamp
 * that keeps equal names apart and orders the listing, either as a prefix of the name or, for
 * names too long for that, as a folder around it. Document records stay in the database and are
 * hidden or shown again through deleted_at.
 */
#include "library/trash.h"

#include <gtest/gtest.h>

#include <set>

#include "base/clock.h"
#include "library/forget.h"
#include "library_fixture.h"
#include "support/long_names.h"

namespace quill::testing {
namespace {

// Compared as a JSON array, so the order of the topics counts as well as their names.
const nlohmann::json kTrashTopics = {"files", "documents", "accounts", "sharing"};

TEST_F(LibraryTest, TrashingMovesTheFileHidesTheRecordAndLogs) {
  put("top.pdf", "top");
  put("Bills/march.pdf", "march");
  add_document("Bills/march.pdf");
  auto top = library_trash(app(), db(), "top.pdf");
  ASSERT_TRUE(top.ok()) << top.error();
  // An entry from the top of the library lies directly in the trash, while one from a folder keeps
  // that folder in its id, as the Bills case below shows.
  EXPECT_EQ(top->find('/'), std::string::npos);
  EXPECT_TRUE(top->ends_with("__top.pdf"));

  auto march = library_trash(app(), db(), "Bills/march.pdf");
  ASSERT_TRUE(march.ok()) << march.error();
  EXPECT_TRUE(march->starts_with("Bills/"));
  EXPECT_TRUE(march->ends_with("__march.pdf"));
  EXPECT_EQ(read(".trash/" + *march), "march");
  EXPECT_FALSE(exists("Bills/march.pdf"));
  // The record stays under its original path; only deleted_at marks it as hidden, which is what
  // lets a restore bring it back.
  EXPECT_TRUE(doc_text("deleted_at", "Bills/march.pdf").has_value());
  auto log = log_rows();
  // top.pdf has no document record and is logged all the same, so the row for march.pdf is the
  // second.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].action, "trash");
  EXPECT_EQ(log[1].target, "Bills/march.pdf");
  EXPECT_EQ(log[1].detail, "moved to the trash");
  EXPECT_EQ(changes().back(), kTrashTopics);
}

TEST_F(LibraryTest, TrashingAKeptFiguresDocumentWithoutFileHidesIt) {
  // No file is put on disk. The timestamp in the third argument is what makes this succeed: the
  // next test adds a document without one, and trashing that fails.
  add_document("old.pdf", "", "2026-01-05T00:00:00Z");
  auto r = library_trash(app(), db(), "old.pdf");
  ASSERT_TRUE(r.ok()) << r.error();
  // Nothing was moved, so there is no entry to name: the id is empty and the listing stays empty.
  EXPECT_EQ(*r, "");
  EXPECT_TRUE(doc_text("deleted_at", "old.pdf").has_value());
  auto listed = library_trash_list(app());
  EXPECT_TRUE(listed->empty());
}

TEST_F(LibraryTest, TrashingNothingChangesNothing) {
  add_document("gone.pdf");
  auto r = library_trash(app(), db(), "gone.pdf");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "path does not exist");
  EXPECT_FALSE(doc_text("deleted_at", "gone.pdf").has_value());
  EXPECT_TRUE(log_rows().empty());
  EXPECT_TRUE(changes().empty());
}

TEST_F(LockedLibraryTest, TrashingWhileLockedStillMovesTheFile) {
  put("a.pdf");
  auto r = library_trash(app(), db(), "a.pdf");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(exists("a.pdf"));
  EXPECT_EQ(changes().size(), 1u);
}

TEST_F(LibraryTest, FilesTrashedInTheSameMillisecondAllSurvive) {
  // The same name is trashed many times in a tight loop, so several rounds can fall into one
  // millisecond. Distinct ids alone would not prove that nothing was overwritten, so the contents
  // are counted too.
  constexpr int kTimes = 30;
  std::set<std::string> ids;
  for (int i = 0; i < kTimes; ++i) {
    put("dup.pdf", "version " + std::to_string(i));
    auto r = library_trash(app(), db(), "dup.pdf");
    ASSERT_TRUE(r.ok()) << r.error();
    ids.insert(*r);
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kTimes));
  std::set<std::string> contents;
  for (const auto& id : ids) contents.insert(read(".trash/" + id));
  EXPECT_EQ(contents.size(), static_cast<size_t>(kTimes));
}

TEST_F(LibraryTest, TrashingAFolderListsEveryFileInside) {
  put("box/a.pdf");
  put("box/in/b.pdf");
  auto r = library_trash(app(), db(), "box");
  ASSERT_TRUE(r.ok()) << r.error();
  auto listed = library_trash_list(app());
  ASSERT_EQ(listed->size(), 2u);
  // The folder moves as one entry and gets a single stamp, on its own name. Only the last part of
  // a path is stripped of a stamp, so the original names listed for the files inside still begin
  // with the stamped folder.
  for (const auto& e : *listed) {
    EXPECT_TRUE(e.id.starts_with(*r + "/")) << e.id;
    EXPECT_TRUE(e.original_name.starts_with(*r + "/")) << e.original_name;
  }
}

TEST_F(LibraryTest, TrashingALinkMovesTheLinkOnly) {
  put("real.pdf", "real");
  fs::create_symlink(lib / "real.pdf", lib / "alias.pdf");
  auto r = library_trash(app(), db(), "alias.pdf");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read("real.pdf"), "real");
  EXPECT_TRUE(fs::is_symlink(lib / ".trash" / *r));
}

TEST_F(LibraryTest, RestorePutsTheFileBackAndUnhidesTheRecord) {
  put("Bills/march.pdf", "march");
  add_document("Bills/march.pdf");
  auto id = library_trash(app(), db(), "Bills/march.pdf");
  // With the original folder gone, the restore has to create Bills again before it can move the
  // file back.
  fs::remove_all(lib / "Bills");
  auto r = library_restore(app(), db(), *id);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Bills/march.pdf");
  EXPECT_EQ(read("Bills/march.pdf"), "march");
  EXPECT_FALSE(doc_text("deleted_at", "Bills/march.pdf").has_value());
  auto log = log_rows();
  EXPECT_EQ(log.back().action, "restore");
  EXPECT_EQ(log.back().detail, "restored from the trash");
  EXPECT_EQ(changes().back(), kTrashTopics);
}

TEST_F(LibraryTest, RestoreNeverReplacesWhatIsThere) {
  put("a.pdf", "first");
  auto id = library_trash(app(), db(), "a.pdf");
  // A new file takes the old name while the first one is in the trash. The refused restore must
  // leave both copies as they are.
  put("a.pdf", "second");
  auto r = library_restore(app(), db(), *id);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "\"a.pdf\" already exists in your library");
  EXPECT_EQ(read("a.pdf"), "second");
  EXPECT_EQ(read(".trash/" + *id), "first");
}

TEST_F(LibraryTest, TrashIdsThatNameNothingInTheTrash) {
  struct Case {
    const char* id;
    const char* error;
  } without_trash[] = {{"", "path does not exist"}, {"1__a.pdf", "path does not exist"}};
  // There is no .trash folder yet, so even the empty id answers that the path does not exist; once
  // the folder is there, the same id gets a different error.
  for (const Case& c : without_trash) {
    auto r = library_restore(app(), db(), c.id);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error) << c.id;
  }
  put("a.pdf");
  put(".trash/sub/1__b.pdf");
  // The empty id stands for the trash folder itself, sub is a folder without a stamp, and ../a.pdf
  // is a real library file outside the trash. Only ../../outside leaves the library as a whole,
  // hence its own error.
  Case cases[] = {
      {"", "that is not something in the trash"},
      {"sub", "that is not something in the trash"},
      {"../a.pdf", "that is not something in the trash"},
      {"none.pdf", "path does not exist"},
      {"../../outside", "path is outside the granted folder"},
  };
  for (const Case& c : cases) {
    auto r = library_restore(app(), db(), c.id);
    ASSERT_FALSE(r.ok()) << c.id;
    EXPECT_EQ(r.error(), c.error) << c.id;
  }
  EXPECT_TRUE(exists("a.pdf"));
}

// Stamps compare as text, so "1__x" ("1_") sorts above "10__b" ("10").
TEST_F(LibraryTest, TrashListingIsNewestFirstAndNamesSources) {
  // A library that never had a trash folder lists as empty, not as an error.
  EXPECT_TRUE(library_trash_list(app())->empty());
  put(".trash/9__a.pdf");
  put(".trash/10__b.pdf");
  put(".trash/Bills/5__c.pdf");
  put(".trash/plain.pdf");
  put(".trash/1__x__y.pdf");
  auto listed = library_trash_list(app());
  ASSERT_TRUE(listed.ok());
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& e : *listed) got.emplace_back(e.id, e.original_name);
  // The folder plays no part in the order: Bills/5__c.pdf sorts by its 5, between 9 and 1, though
  // its whole path would compare above 9__a.pdf. The name is cut at the first "__", so 1__x__y.pdf
  // came from x__y.pdf.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"plain.pdf", "plain.pdf"},
                                                                   {"9__a.pdf", "a.pdf"},
                                                                   {"Bills/5__c.pdf", "Bills/c.pdf"},
                                                                   {"1__x__y.pdf", "x__y.pdf"},
                                                                   {"10__b.pdf", "b.pdf"}}));
  // ordered_json keeps the order of insertion, so the dumped text also pins id before
  // original_name.
  nlohmann::ordered_json j = (*listed)[2];
  EXPECT_EQ(j.dump(), R"({"id":"Bills/5__c.pdf","original_name":"Bills/c.pdf"})");
}

using testing::long_name;

struct LongName {
  size_t bytes;
  bool cjk;
};
// 240 bytes is the longest name that fits beside the 13-digit stamp and "__"
// in 255; from 241 on the entry needs its stamp folder; 255 is the longest name.
const LongName kLongNames[] = {{240, false}, {241, false}, {250, false}, {255, false},
                               {240, true},  {241, true},  {250, true},  {255, true}};

TEST_F(LibraryTest, NamesUpTo255BytesGoToTheTrashAndComeBack) {
  for (const LongName& n : kLongNames) {
    const std::string name = long_name(n.bytes, n.cjk);
    ASSERT_EQ(name.size(), n.bytes);
    // Each name is tried at the top and inside a folder, since the stamp folder has to sit below
    // Bills in the second case.
    for (const std::string& relative : {name, "Bills/" + name}) {
      SCOPED_TRACE(std::to_string(n.bytes) + (n.cjk ? " CJK " : " ASCII ") + relative.substr(0, 6));
      put(relative, "bytes of " + relative);
      add_document(relative);
      auto id = library_trash(app(), db(), relative);
      ASSERT_TRUE(id.ok()) << id.error();
      EXPECT_FALSE(exists(relative));
      EXPECT_EQ(read(".trash/" + *id), "bytes of " + relative);
      // The original path has to follow from the id alone, whichever of the two forms the stamp
      // took.
      EXPECT_EQ(trash_source_path(*id), relative);
      auto listed = library_trash_list(app());
      ASSERT_TRUE(listed.ok()) << listed.error();
      ASSERT_EQ(listed->size(), 1u);
      EXPECT_EQ(listed->front().id, *id);
      EXPECT_EQ(listed->front().original_name, relative);
      EXPECT_TRUE(doc_text("deleted_at", relative).has_value());

      auto back = library_restore(app(), db(), *id);
      ASSERT_TRUE(back.ok()) << back.error();
      EXPECT_EQ(*back, relative);
      EXPECT_EQ(read(relative), "bytes of " + relative);
      EXPECT_FALSE(doc_text("deleted_at", relative).has_value());
      // The stamp folder goes with the file it held.
      EXPECT_TRUE(library_trash_list(app())->empty());
      // The search is recursive because a stamp folder for a Bills entry would lie one level down,
      // where a look at .trash alone would miss it.
      for (const auto& e : fs::recursive_directory_iterator(lib / ".trash"))
        EXPECT_FALSE(is_trash_stamp_folder(e.path().filename().string())) << e.path();
      // Clears the restored file away.
      fs::remove(lib / relative);
    }
  }
}

TEST_F(LibraryTest, LongNamesTrashedInOneMillisecondAllSurviveAndSortByStamp) {
  const std::string name = long_name(250, true);
  std::set<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    put(name, "version " + std::to_string(i));
    auto r = library_trash(app(), db(), name);
    ASSERT_TRUE(r.ok()) << r.error();
    ids.insert(*r);
  }
  put("short.pdf", "short");
  auto last = library_trash(app(), db(), "short.pdf");
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(ids.size(), 20u);
  auto listed = library_trash_list(app());
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 21u);
  // The short name was trashed last, so it is on top, whatever the form.
  EXPECT_EQ(listed->front().id, *last);
  // The long ones follow newest first, by the stamps of their folders.
  for (size_t i = 1; i < listed->size(); ++i) {
    EXPECT_EQ((*listed)[i].original_name, name);
    // Position 1 holds the last long file, version 19, and position 20 the first, version 0. This
    // fails if two files trashed in one millisecond share a stamp.
    EXPECT_EQ(read(".trash/" + (*listed)[i].id), "version " + std::to_string(20 - i)) << i;
  }
}

// Stamps never go backwards: a file whose name met earlier ones in the trash
// takes a stamp past the clock, and whatever is trashed after it, however
// soon, still lists above it. The stamps taken here run most of a second
// ahead of the clock, so the test does not rest on how fast it runs.
TEST_F(LibraryTest, ATrashingAfterAStampPushedPastTheClockListsAboveIt) {
  const uint64_t now = unix_millis_now();
  // Occupies a.pdf under every stamp from now to now + 899, so the next a.pdf must go past them.
  // b.pdf and c.pdf meet no such clash; taking the plain clock time would list them below a.pdf.
  for (uint64_t stamp = now; stamp < now + 900; ++stamp) put(".trash/" + std::to_string(stamp) + "__a.pdf", "earlier");
  put("a.pdf", "pushed");
  put("b.pdf", "next");
  put("Bills/c.pdf", "after that");
  auto a = library_trash(app(), db(), "a.pdf");
  ASSERT_TRUE(a.ok()) << a.error();
  auto b = library_trash(app(), db(), "b.pdf");
  ASSERT_TRUE(b.ok()) << b.error();
  auto c = library_trash(app(), db(), "Bills/c.pdf");
  ASSERT_TRUE(c.ok()) << c.error();
  auto listed = library_trash_list(app());
  ASSERT_TRUE(listed.ok()) << listed.error();
  // The 900 files placed by hand and the three trashed here.
  ASSERT_EQ(listed->size(), 903u);
  EXPECT_EQ((*listed)[0].id, *c);
  EXPECT_EQ((*listed)[1].id, *b);
  EXPECT_EQ((*listed)[2].id, *a);
  EXPECT_EQ(read(".trash/" + *a), "pushed");
}

TEST_F(LibraryTest, DeletingALongNamedEntryTakesItsStampFolder) {
  const std::string name = long_name(255, false);
  put(name);
  auto id = library_trash(app(), db(), name);
  ASSERT_TRUE(id.ok()) << id.error();
  auto deleted = library_trash_delete(app(), db(), *id, false);
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_EQ(*deleted, name);
  // A stamp folder left behind would keep .trash from being empty, even with the file gone.
  EXPECT_TRUE(fs::is_empty(lib / ".trash"));
}

TEST(LibraryTrashNames, DisplayAndSource) {
  EXPECT_EQ(trash_display_name("123__a.pdf"), "a.pdf");
  EXPECT_EQ(trash_display_name("a.pdf"), "a.pdf");
  EXPECT_EQ(trash_source_path("x/y/1__z.pdf"), "x/y/z.pdf");
  EXPECT_EQ(trash_source_path("1__box/in/2__b.pdf"), "1__box/in/b.pdf");
  // A stamp folder holds the name as it was, "__" and all.
  EXPECT_EQ(trash_source_path(".123/a__b.pdf"), "a__b.pdf");
  EXPECT_EQ(trash_source_path("x/y/.123/a__b.pdf"), "x/y/a__b.pdf");
  // .1a is not a dot followed by digits alone, so it counts as an ordinary folder and the stamp on
  // the file name is stripped instead.
  EXPECT_EQ(trash_source_path("x/.1a/2__b.pdf"), "x/.1a/b.pdf");
  EXPECT_TRUE(is_trash_stamp_folder(".1798132833647"));
  for (const char* no : {".", "", "123", ".12a", "..1"}) EXPECT_FALSE(is_trash_stamp_folder(no)) << no;
}

}  // namespace
}  // namespace quill::testing
