/*
 * Imports files into a library and checks the copy, the search for duplicates, the answers to a
 * name already taken, and the log rows and announcements left behind. The duplicate check runs
 * before the name check, so a test that wants to reach a name conflict brings new content or
 * allows duplicates. Imports within one test build on each other, which makes their order part of
 * the expectation. The last two tests look at the search for a free name alone, in a plain
 * temporary folder.
 */
#include "library/import.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "hazards.h"
#include "library/folder_fd.h"
#include "library/names.h"
#include "library/trash.h"
#include "library_fixture.h"

namespace quill::testing {
namespace {

class LibraryImportTest : public LibraryTest {
 protected:
  fs::path outside(const std::string& name, const std::string& bytes) {
    const fs::path p = t.dir.path() / "incoming" / name;
    write_file(p, bytes);
    return p;
  }
  // An empty choice or allow stands for an argument the caller left out; for a taken name that
  // gives the same answer as OnConflict::Ask.
  Result<ImportOutcome> import(const fs::path& source, std::optional<OnConflict> choice = std::nullopt,
                               std::optional<bool> allow = std::nullopt) {
    return library_import_file(app(), db(), source.string(), choice, allow);
  }
  std::string json(const ImportOutcome& o) {
    // ordered_json keeps keys in the order they were added, so comparing the dumped text also pins
    // the order of the fields and the absence of "existing" when there is no duplicate.
    nlohmann::ordered_json j = o;
    return j.dump();
  }
};

TEST_F(LibraryImportTest, NewFileIsCopiedLoggedAndAnnounced) {
  const fs::path src = outside("report.pdf", "report");
  auto r = import(src);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(json(*r), R"({"status":"imported","name":"report.pdf"})");
  EXPECT_EQ(read("report.pdf"), "report");
  EXPECT_TRUE(fs::exists(src));
  auto log = log_rows();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].action, "import");
  EXPECT_EQ(log[0].target, "report.pdf");
  // The detail holds the folder the source came from, without the file name, which the target
  // already gives.
  EXPECT_EQ(log[0].detail, "imported from " + src.parent_path().string());
  // Two plain strings in braces make a JSON array, not an object, so this expects a single
  // announcement that carries both names.
  EXPECT_EQ(changes(), std::vector<nlohmann::json>{nlohmann::json({"files", "documents"})});
}

TEST_F(LibraryImportTest, DuplicatesAreFoundBySizeThenContent) {
  // The first three files are ten bytes long like the import, so size alone cannot decide and the
  // content must: same-size.pdf drops out by its capitals. Of the two real matches a/also.pdf is
  // reported, first by path although written second.
  put("z/stored.pdf", "same bytes");
  put("a/also.pdf", "same bytes");
  put("same-size.pdf", "SAME BYTES");
  put(".trash/1__only-in-trash.pdf", "trash bytes");
  auto dup = import(outside("incoming.pdf", "same bytes"));
  ASSERT_TRUE(dup.ok()) << dup.error();
  EXPECT_EQ(json(*dup), R"({"status":"duplicate","name":"incoming.pdf","existing":"a/also.pdf"})");
  EXPECT_FALSE(exists("incoming.pdf"));

  // The name is still free because the duplicate answer copied nothing, so allowing duplicates is
  // enough to import it.
  auto allowed = import(outside("incoming.pdf", "same bytes"), std::nullopt, true);
  ASSERT_TRUE(allowed.ok());
  EXPECT_EQ(allowed->status, "imported");

  // The only file with these bytes is in the trash, which does not count as being in the library.
  auto trashed_only = import(outside("t.pdf", "trash bytes"));
  ASSERT_TRUE(trashed_only.ok());
  EXPECT_EQ(trashed_only->status, "imported");

  put("empty.txt", "");
  // Empty files match in size and content, so a second one is a duplicate even under another name.
  auto empty = import(outside("nothing.txt", ""));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(json(*empty), R"({"status":"duplicate","name":"nothing.txt","existing":"empty.txt"})");
}

TEST_F(LibraryImportTest, SecondImportOfTheSameFileIsADuplicate) {
  const fs::path src = outside("x.pdf", "x");
  ASSERT_EQ(import(src)->status, "imported");
  // The name x.pdf is taken as well, yet the answer is a duplicate and not a conflict: content is
  // compared first.
  auto again = import(src);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(json(*again), R"({"status":"duplicate","name":"x.pdf","existing":"x.pdf"})");
}

TEST_F(LibraryImportTest, FourAnswersToATakenName) {
  put("report.pdf", "old");
  put("report (2).pdf", "older");
  // Gives the old file a stored content hash, so that the replacement further down can be seen to
  // clear it.
  add_document("report.pdf", "somehash");
  struct Case {
    std::optional<OnConflict> choice;
    std::string expected;
  } cases[] = {
      {std::nullopt, R"({"status":"conflict","name":"report.pdf"})"},
      {OnConflict::Ask, R"({"status":"conflict","name":"report.pdf"})"},
      {OnConflict::Skip, R"({"status":"skipped","name":"report.pdf"})"},
      {OnConflict::KeepBoth, R"({"status":"imported","name":"report (3).pdf"})"},
  };
  for (const Case& c : cases) {
    // The expected text is mixed into the content so that it matches no file in the library;
    // otherwise the answer would be a duplicate and the choice would not be reached. KeepBoth
    // finds (2) taken and moves on to (3).
    auto r = import(outside("report.pdf", "new " + c.expected), c.choice);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(json(*r), c.expected);
  }
  EXPECT_EQ(read("report.pdf"), "old");
  EXPECT_EQ(log_rows().size(), 1u);  // only keep_both wrote

  auto replaced = import(outside("report.pdf", "newest"), OnConflict::Replace);
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ(json(*replaced), R"({"status":"imported","name":"report.pdf"})");
  EXPECT_EQ(read("report.pdf"), "newest");
  auto trash = list_trash(lib);
  ASSERT_EQ(trash->size(), 1u);
  EXPECT_EQ((*trash)[0].original_name, "report.pdf");
  // The id of a trash entry is also its file name inside .trash.
  EXPECT_EQ(read(".trash/" + (*trash)[0].id), "old");
  // The hash described the old bytes, so it must not stay with a file that now holds others.
  EXPECT_FALSE(doc_text("content_hash", "report.pdf").has_value());
  auto log = log_rows();
  // One row from keeping both, then two from the replacement: the old file goes to the trash first
  // and the new one is logged after it.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].action, "trash");
  EXPECT_EQ(log[1].detail, "replaced by a new import — in the trash as " + (*trash)[0].id);
  EXPECT_EQ(log[2].action, "replace");
  EXPECT_EQ(log[2].detail, "replaced, from " + (t.dir.path() / "incoming").string());
}

TEST_F(LibraryImportTest, AFolderTakesTheNameToo) {
  // A folder has no content to compare, but it occupies the name, so the import has to ask.
  fs::create_directories(lib / "scan.pdf");
  auto r = import(outside("scan.pdf", "s"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status, "conflict");
}

TEST_F(LibraryImportTest, FromInsideTheLibraryOrOntoItself) {
  put("sub/in.pdf", "inside");
  // The search covers the source's own place in the library, so the file is found as a duplicate
  // of itself.
  auto dup = import(lib / "sub" / "in.pdf");
  ASSERT_TRUE(dup.ok());
  EXPECT_EQ(json(*dup), R"({"status":"duplicate","name":"in.pdf","existing":"sub/in.pdf"})");
  // Imports land at the top of the library, so sub/in.pdf gets a second copy named in.pdf.
  auto copied = import(lib / "sub" / "in.pdf", std::nullopt, true);
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(copied->status, "imported");
  EXPECT_EQ(read("in.pdf"), "inside");

  // Onto itself: asking answers a conflict; keeping both makes a second copy.
  auto self = import(lib / "in.pdf", std::nullopt, true);
  EXPECT_EQ(self->status, "conflict");
  auto both = import(lib / "in.pdf", OnConflict::KeepBoth, true);
  EXPECT_EQ(both->name, "in (2).pdf");
  EXPECT_EQ(read("in (2).pdf"), "inside");
}

TEST_F(LibraryImportTest, RefusalsAndErrors) {
  auto no_name = import(t.dir.path() / "incoming" / "..");
  ASSERT_FALSE(no_name.ok());
  EXPECT_EQ(no_name.error(), "that file has no name");
  auto missing = import(t.dir.path() / "nope.pdf");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
  // A name that starts with a dot would be a hidden entry in the library, and those are refused as
  // new names.
  auto hidden = import(outside(".profile", "p"));
  ASSERT_FALSE(hidden.ok());
  EXPECT_EQ(hidden.error(), "path is outside the granted folder");
}

TEST_F(LibraryImportTest, LinkAtTheTargetIsNeverWrittenThrough) {
  const fs::path victim = t.dir.path() / "victim.txt";
  write_file(victim, "untouched");
  fs::create_symlink(victim, lib / "doc.txt");
  // Writing through the link would change victim.txt. Replace must put a regular file where the
  // link was and leave the link's target alone.
  auto r = import(outside("doc.txt", "attack"), OnConflict::Replace);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(victim), "untouched");
  EXPECT_EQ(read("doc.txt"), "attack");
  EXPECT_FALSE(fs::is_symlink(lib / "doc.txt"));
}

// A named pipe as the source: hashing or copying it would wait for a writer
// forever. It is refused at once, with or without the duplicate check (an
// empty library file has its size, so the check would hash it).
TEST_F(LibraryImportTest, ANamedPipeIsRefusedWithoutWaiting) {
  put("empty.pdf", "");
  const fs::path pipe = t.dir.path() / "incoming" / "pipe.pdf";
  make_fifo(pipe);
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    // Starts as a failure with a text of its own, so a call that assigned nothing cannot pass the
    // check of the error below.
    Result<ImportOutcome> r = fail("not imported");
    // The lambda fills r on another thread. Reading r afterwards is sound because
    // returns_without_waiting comes back only once that thread's call has finished.
    EXPECT_TRUE(returns_without_waiting(pipe, [&] { r = import(pipe, OnConflict::KeepBoth, allow); }))
        << "the import waited on a named pipe";
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "That is a named pipe, socket or device, not a file.");
  }
  EXPECT_FALSE(exists("pipe.pdf"));
}

TEST_F(LockedLibraryTest, LockedImportStillCopies) {
  write_file(t.dir.path() / "in" / "a.pdf", "a");
  auto r = library_import_file(app(), db(), (t.dir.path() / "in" / "a.pdf").string(), std::nullopt, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, "imported");
  EXPECT_EQ(changes().size(), 1u);
}

// The number goes before the last dot, so archive.tar.gz becomes archive.tar (2).gz, while a
// leading dot starts no extension. Counting begins at 2 without a look at the plain name: README
// is not in the folder and still becomes README (2), so the function suits names already known to
// be taken.
TEST(LibraryFreeFileName, NumbersPastTakenNames) {
  TempDir dir;
  write_file(dir / "report.pdf", "");
  write_file(dir / "report (2).pdf", "");
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"report.pdf", "report (3).pdf"},
      {"archive.tar.gz", "archive.tar (2).gz"},
      {"README", "README (2)"},
      {".profile", ".profile (2)"},
      {"x.", "x (2)."},
      {"..", ".. (2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(free_file_name(dir.path(), c.name), c.expected) << c.name;
}

TEST(LibraryFreeFileName, PastNineHundredNinetyNineTakesAUuid) {
  TempDir dir;
  // Takes the numbers 2 to 999, which leaves the search no numbered name to give.
  for (int n = 2; n <= 999; ++n) write_file(dir / ("x (" + std::to_string(n) + ").pdf"), "");
  // With fixed random bytes uuid_v4() gives the same value on each call, so the expectation below
  // can compute the one the function used.
  TEST_ScopedRandom fixed([](std::span<unsigned char> out) {
    for (auto& b : out) b = 0x11;
    return true;
  });
  EXPECT_EQ(free_file_name(dir.path(), "x.pdf"), "x " + uuid_v4() + ".pdf");
}

}  // namespace
}  // namespace quill::testing
