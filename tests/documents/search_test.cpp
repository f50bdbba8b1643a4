// Search: words and word beginnings over descriptions, document paths and
// notes, pages of 60.
#include "documents/search.h"

#include <sys/stat.h>

#include "../library/failing_readdir.h"  // defines readdir for this test program: included here only
#include "../library/hazards.h"
#include "documents_fixture.h"

namespace quill {
namespace {

TEST(WordsMatch, WordsAndBeginnings) {
  const struct {
    const char* text;
    const char* query;
    bool match;
  } kCases[] = {
      {"SALARY MARCH", "sal", true}, {"Sal. payment", "salary", true},
      {"SALARY", "ary", false},      {"rent and food", "xyz food", true},
      {"ab cd", "ab", false},        {"éa", "éab", true},
      {"Ärger", "ärg", true},        {"2024 statement", "2024", true},
      {"12 items", "12", false},     {"", "abc", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(words_match(c.text, c.query), c.match) << c.text << " / " << c.query;
}

TEST(FileStem, LastShortExtensionOnly) {
  EXPECT_EQ(file_stem("archive.tar.gz"), "archive.tar");
  EXPECT_EQ(file_stem("data.backup"), "data.backup");
  EXPECT_EQ(file_stem("notes."), "notes.");
  EXPECT_EQ(file_stem(".md"), "");
}

class SearchTest : public testing::DocumentsTest {};

TEST_F(SearchTest, ShortQueriesDoNotRunEvenWhenLocked) {
  lock_database();
  for (const char* q : {" a ", "ab", "a b c", "12", "!!"}) {
    auto r = run_ok("documents_search", {{"query", q}});
    EXPECT_EQ(r["ran"], false) << q;
    EXPECT_EQ(r["transactions"]["total"], 0);
  }
  EXPECT_EQ(run_ok("documents_search", {{"query", nullptr}})["ran"], false);
  EXPECT_EQ(run_error("documents_search", {{"query", "2024"}}), kLockedSentence);
}

TEST_F(SearchTest, TransactionsDocumentsAndNotes) {
  add_account("X", "Main", "EUR");
  add_document({.id = "s", .path = "statements/2024/march.pdf", .doc_date = "2024-03-31", .account_id = "X"});
  add_document({.id = "u", .path = "backup.tar.gz", .doc_type = std::nullopt, .verified = 0});
  add_document({.id = "gone", .path = "gone/march.pdf"});
  exec("UPDATE documents SET deleted_at = 'x' WHERE id = 'gone'");
  add_row("s", 0, 100, "out", 0, "2024-03-01", "Salary early");
  add_row("s", 1, 100, "in", 0, "2024-03-05", "SALARY MARCH");
  add_row("s", 2, 100, "in", 0, std::nullopt, std::nullopt);
  add_row("gone", 0, 100, "in", 0, "2024-03-09", "salary gone");

  auto r = run_ok("documents_search", {{"query", " salary "}});
  EXPECT_EQ(r["ran"], true);
  ASSERT_EQ(r["transactions"]["total"], 2);
  EXPECT_EQ(r["transactions"]["items"][0]["description"], "SALARY MARCH");
  EXPECT_EQ(r["transactions"]["items"][0]["account_label"], "Main");
  EXPECT_EQ(r["transactions"]["items"][0]["relative"], "statements/2024/march.pdf");

  for (const char* q : {"statem", "2024", "march"}) {
    auto d = run_ok("documents_search", {{"query", q}});
    ASSERT_EQ(d["documents"]["total"], 1) << q;
    EXPECT_EQ(d["documents"]["items"][0]["kind"], "bank_statement");
  }
  EXPECT_EQ(run_ok("documents_search", {{"query", "pdf"}})["documents"]["total"], 0);
  auto tar = run_ok("documents_search", {{"query", "tar"}});
  ASSERT_EQ(tar["documents"]["total"], 1);
  EXPECT_EQ(tar["documents"]["items"][0]["kind"], "unsorted");

  const auto root = library();
  std::filesystem::create_directories(root / "notes" / "deep");
  std::filesystem::create_directories(root / ".trash");
  testing::write_file(root / "Groceries.MD", "nothing to see");
  testing::write_file(root / ".trash" / "grocer.md", "grocer");
  testing::write_file(root / "notes" / "deep" / "list.md", "first\r\n   buy groceries today  \nlast groceries\n");
  testing::write_file(root / "notes" / "long.md", std::string(200, 'x') + " grocer\n");
  testing::write_file(root / "notes" / "bad.md", "grocer \xff\xfe");
  testing::write_file(root.parent_path() / "outside.md", "grocer secrets");
  std::filesystem::create_symlink(root.parent_path() / "outside.md", root / "link.md");
  std::filesystem::create_symlink(root / "notes" / "deep" / "list.md", root / "inside-link.md");
  auto notes = run_ok("documents_search", {{"query", "grocer"}})["notes"];
  ASSERT_EQ(notes["total"], 4) << notes.dump();
  std::map<std::string, nlohmann::json> by_path;
  for (const auto& n : notes["items"]) by_path[n["relative"]] = n["line"];
  EXPECT_EQ(by_path["Groceries.MD"], nullptr);
  EXPECT_EQ(by_path["notes/deep/list.md"], "buy groceries today");
  EXPECT_EQ(by_path["inside-link.md"], "buy groceries today");
  EXPECT_EQ(by_path.count("link.md"), 0u);
  const std::string cut = by_path["notes/long.md"];
  EXPECT_EQ(cut, std::string(159, 'x') + "\u2026");
}

TEST_F(SearchTest, PagesOfSixty) {
  add_document({.id = "s", .path = "s.pdf", .doc_date = "2024-03-31"});
  for (int i = 0; i < 75; ++i) add_row("s", i, 100, "out", 0, "2024-03-01", "Coffee " + std::to_string(i));
  auto r = run_ok("documents_search", {{"query", "coffee"}});
  EXPECT_EQ(r["transactions"]["total"], 75);
  EXPECT_EQ(r["transactions"]["items"].size(), 60u);
  // Equal dates: the higher position first.
  EXPECT_EQ(r["transactions"]["items"][0]["description"], "Coffee 74");
}

TEST_F(SearchTest, UnlistableFolderFailsTheSearch) {
  if (geteuid() == 0) GTEST_SKIP() << "root can list any folder";
  const auto locked = library() / "private";
  std::filesystem::create_directories(locked);
  ::chmod(locked.c_str(), 0);
  Answer a = run("documents_search", {{"query", "grocer"}});
  ::chmod(locked.c_str(), 0700);
  EXPECT_EQ(a.kind, CommandReply::Kind::Error);
  EXPECT_EQ(a.text, "Permission denied");
}

// A folder whose listing fails part-way fails the search with the system's
// message: the failed step ends the walk, and its error is not dropped.
TEST_F(SearchTest, AFolderListingThatFailsPartWayFailsTheSearch) {
  testing::write_file(library() / "notes" / "a.md", "nothing here");
  testing::write_file(library() / "notes" / "b.md", "nothing here either");
  testing::failing_readdir::Armed failing("notes", 1);
  Answer a = run("documents_search", {{"query", "grocer"}});
  EXPECT_EQ(a.kind, CommandReply::Kind::Error);
  EXPECT_EQ(a.text, "Input/output error");
}

// A named pipe named like a note is not read (the read would wait for a writer
// forever), and a note whose name is not UTF-8 is left out rather than answered
// under another name.
TEST_F(SearchTest, PipesAndNamesThatAreNotUtf8AreLeftOut) {
  testing::make_fifo(library() / "pipe.md");
  testing::write_file(library() / "caf\xE9 grocer.md", "groceries");
  testing::write_file(library() / "list.md", "grocer's list");
  nlohmann::json r;
  EXPECT_TRUE(testing::returns_without_waiting(library() / "pipe.md", [&] {
    r = run_ok("documents_search", {{"query", "grocer"}});
  })) << "the search waited on a named pipe";
  ASSERT_EQ(r["notes"]["total"], 1) << r.dump();
  EXPECT_EQ(r["notes"]["items"][0]["relative"], "list.md");
}

// A folder of the library swapped again and again for a link that leads
// outside: the walk opens each folder from the one it stands in without
// following a link, so no note from outside is ever found or read, whichever
// moment the swap lands in. Done between swaps, the search finds the inside note.
TEST_F(SearchTest, AFolderSwappedForALinkIsNeverSearched) {
  const auto root = library();
  const auto outside = root.parent_path() / "outside";
  std::filesystem::create_directories(outside);
  testing::write_file(outside / "grocer secrets.md", "grocer secrets");
  testing::write_file(outside / "plain.md", "grocer secrets too");
  testing::write_file(root / "sub" / "list.md", "grocer's list");
  std::filesystem::create_directory_symlink(outside, root / "sub-link");
  int searched = 0;
  {
    testing::Swapper swapper(root / "sub", root / "sub-link");
    for (int i = 0; i < 300; ++i) {
      std::vector<NoteHit> hits;
      if (!search_notes(root, root, "grocer", hits).ok()) continue;
      ++searched;
      for (const NoteHit& hit : hits) {
        EXPECT_TRUE(hit.relative == "sub/list.md" || hit.relative == "sub-link/list.md") << hit.relative;
      }
    }
  }
  EXPECT_GT(searched, 0);
  std::vector<NoteHit> hits;
  ASSERT_TRUE(search_notes(root, root, "grocer", hits).ok());
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].relative, "sub/list.md");
  EXPECT_EQ(hits[0].line, "grocer's list");
}

}  // namespace
}  // namespace quill
