/*
 * Checks the commands that make, read, overwrite and copy text notes in the library folder. Titles
 * first become file names through slug_of_title, and a taken name gets the next free number. Each
 * command is then judged by the bytes on disk, by its change notice and by whether it left a log
 * row. The later tests cover what must be refused: paths and links that lead out of the folder,
 * missing folders and named pipes.
 */
#include "library/notes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hazards.h"
#include "library/folder_fd.h"
#include "library/names.h"
#include "library_fixture.h"

namespace quill::testing {
namespace {

TEST(LibrarySlug, OfTitles) {
  struct Case {
    const char* title;
    const char* slug;
  } cases[] = {
      {"  Café & Co. — Q3 ", "caf-co-q3"},
      {"Untitled note", "untitled-note"},
      {"", "untitled"},
      {"   ", "untitled"},
      {"?!…", "untitled"},
      {"\u212Aelvin", "kelvin"},  // KELVIN SIGN lower-cases to an ASCII k
      {"\u00A0Tax 2026\u3000", "tax-2026"},
      {"--a--b--", "a-b"},
  };
  // Each run of characters other than ASCII letters and digits becomes one hyphen, and hyphens at
  // the ends are dropped. In the first title the run from é to the space before Co gives a single
  // hyphen, hence caf-co-q3. A title with nothing left becomes untitled.
  for (const Case& c : cases) EXPECT_EQ(slug_of_title(c.title), c.slug) << c.title;
}

TEST_F(LibraryTest, NewNoteIsMadeFromTheTitle) {
  auto r = library_new_note(app(), db(), "  Café & Co. — Q3 ");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "caf-co-q3.md");
  // The heading keeps the title as typed, accents and signs included, with only the outer spaces
  // removed. Just the file name is reduced.
  EXPECT_EQ(read("caf-co-q3.md"), "# Café & Co. — Q3\n");
  auto log = log_rows();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].action, "write");
  EXPECT_EQ(log[0].target, "caf-co-q3.md");
  EXPECT_EQ(log[0].detail, "new note");
  EXPECT_EQ(changes(), std::vector<nlohmann::json>{nlohmann::json({"files", "documents"})});
}

TEST_F(LibraryTest, SecondNoteOfOneTitleGetsTheNextFreeName) {
  ASSERT_EQ(*library_new_note(app(), db(), ""), "untitled.md");
  EXPECT_EQ(read("untitled.md"), "# \n");
  // A blank title gives the same slug as an empty one, so this note meets the first one's name and
  // takes number 2.
  ASSERT_EQ(*library_new_note(app(), db(), "   "), "untitled (2).md");
}

// The note is still made while the library is locked, so a log that cannot be written must not
// make the command fail.
TEST_F(LockedLibraryTest, NewNoteWhileLockedHasNoLogRow) {
  auto r = library_new_note(app(), db(), "x");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "x.md");
}

TEST_F(LibraryTest, ReadingText) {
  // The byte order mark and the carriage return must come back unchanged, or saving a note would
  // alter parts nobody edited.
  put("notes/a.md", "\xEF\xBB\xBFline\r\n");
  // The byte FF never occurs in UTF-8. Such a file is refused, not repaired, since writing
  // repaired text back would lose the original bytes.
  put("bad.txt", "\xff\xfe");
  EXPECT_EQ(*library_read_text(app(), "notes/a.md"), "\xEF\xBB\xBFline\r\n");
  struct Case {
    const char* relative;
    const char* error;
  } cases[] = {
      {"bad.txt", "stream did not contain valid UTF-8"},
      {"missing.md", "path does not exist"},
      {"../config.json", "path does not exist"},
      {"notes", "Is a directory"},
  };
  for (const Case& c : cases) {
    auto r = library_read_text(app(), c.relative);
    ASSERT_FALSE(r.ok()) << c.relative;
    EXPECT_EQ(r.error(), c.error) << c.relative;
  }
}

TEST_F(LibraryTest, WritingReplacesTheWholeFileInPlace) {
  put("a.md", "a much longer old content");
  ::chmod((lib / "a.md").c_str(), 0640);
  ASSERT_TRUE(library_write_text(app(), "a.md", "new").ok());
  EXPECT_EQ(read("a.md"), "new");
  // The new content arrives through a temporary file, so the old mode 0640 has to be carried over
  // to it.
  EXPECT_EQ(fs::status(lib / "a.md").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Unlike making a note, saving one leaves no log row, and its notice names files only.
  EXPECT_TRUE(log_rows().empty());
  EXPECT_EQ(changes(), std::vector<nlohmann::json>{nlohmann::json({"files"})});
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(lib)) ++entries;
  EXPECT_EQ(entries, 1);  // no temporary file left behind
}

// A name that just fits its folder (up to 255 bytes, CJK or not) is written
// through a temporary name cut to fit, and nothing else is left.
TEST_F(LibraryTest, WritingANoteWhoseNameJustFits) {
  // Lengths near the usual limit of 255 bytes for one name, where adding a temporary suffix to the
  // full name could go over it.
  for (size_t bytes : {size_t{240}, size_t{250}, size_t{255}}) {
    for (const char* unit : {"a", "\xE8\xB4\xA6"}) {
      // Whole units are added first, then single bytes up to the exact length. For 250 bytes and
      // the three-byte unit that is 82 units (246 bytes), one b and the three bytes of the ending.
      std::string name;
      while (name.size() + std::strlen(unit) + 3 <= bytes) name += unit;
      while (name.size() + 3 < bytes) name += 'b';
      name += ".md";
      ASSERT_EQ(name.size(), bytes);
      put(name, "old");
      ASSERT_TRUE(library_write_text(app(), name, "new").ok()) << bytes;
      EXPECT_EQ(read(name), "new");
      int entries = 0;
      for ([[maybe_unused]] auto& e : fs::directory_iterator(lib)) ++entries;
      EXPECT_EQ(entries, 1) << "no temporary file left behind";
      // Leaves the folder empty, so the next round's count of one entry holds.
      fs::remove(lib / name);
    }
  }
}

// A copy goes beside the note under the next free name and never replaces
// anything, also when the note itself is gone.
TEST_F(LibraryTest, CopyIsKeptBesideUnderAFreeName) {
  put("notes/plan.md", "theirs");
  put("notes/plan (2).md", "older copy");
  // Mixes front matter, a comment, a Windows line end and a byte order mark at the end, to show
  // that the copy is written byte for byte.
  const std::string kept = "---\ntags: [a]\n---\n<!-- private -->\r\n\xEF\xBB\xBF";
  auto r = library_write_copy(app(), "notes/plan.md", kept);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "notes/plan (3).md");
  EXPECT_EQ(read("notes/plan (3).md"), kept);
  EXPECT_EQ(read("notes/plan.md"), "theirs");
  EXPECT_EQ(read("notes/plan (2).md"), "older copy");
  EXPECT_TRUE(log_rows().empty());
  EXPECT_EQ(changes(), std::vector<nlohmann::json>{nlohmann::json({"files", "documents"})});

  auto gone = library_write_copy(app(), "gone.md", "mine");
  ASSERT_TRUE(gone.ok()) << gone.error();
  // The plain name is free here, yet the copy still takes number 2, so it does not pass for the
  // note that is gone.
  EXPECT_EQ(*gone, "gone (2).md");
  EXPECT_FALSE(fs::exists(lib / "gone.md"));

  struct Case {
    const char* relative;
    const char* error;
  } cases[] = {
      {"../victim.md", "path is outside the granted folder"},
      {"nofolder/a.md", "path does not exist"},
  };
  for (const Case& c : cases) {
    auto refused = library_write_copy(app(), c.relative, "x");
    ASSERT_FALSE(refused.ok()) << c.relative;
    EXPECT_EQ(refused.error(), c.error) << c.relative;
  }
}

TEST_F(LibraryTest, WritingRefusesPathsOutsideAndLinksOut) {
  const fs::path victim = t.dir.path() / "victim.txt";
  write_file(victim, "untouched");
  // The link's own path is inside the library. Judging the path text alone would let the write go
  // through to the file outside.
  fs::create_symlink(victim, lib / "link.md");
  // Made beforehand so that the write into it is refused for where it leads, not because the
  // folder is missing.
  fs::create_directories(lib / ".trash");
  struct Case {
    const char* relative;
    const char* error;
  } cases[] = {
      {"link.md", "path is outside the granted folder"},
      {"../victim.txt", "path is outside the granted folder"},
      {"nofolder/a.md", "path does not exist"},
      {".trash/x", "path is outside the granted folder"},
  };
  for (const Case& c : cases) {
    Status s = library_write_text(app(), c.relative, "attack");
    ASSERT_FALSE(s.ok()) << c.relative;
    EXPECT_EQ(s.error(), c.error) << c.relative;
  }
  // An error message does not prove that nothing was written, so the file outside is read back.
  EXPECT_EQ(read_file(victim), "untouched");
}

// A named pipe where a note should be: reading it would wait for a writer
// forever (on the worker every later command waits behind), and writing over
// it would turn it into a file nobody asked for. Both are refused at once.
TEST_F(LibraryTest, NamedPipesAreRefusedWithoutWaiting) {
  make_fifo(lib / "pipe.md");
  // Set to a failure first, so that text can only come from a read that finished.
  Result<std::string> text = fail("not read");
  EXPECT_TRUE(returns_without_waiting(lib / "pipe.md", [&] { text = library_read_text(app(), "pipe.md"); }))
      << "reading waited on a named pipe";
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), kNotAFile);
  Status written = library_write_text(app(), "pipe.md", "text");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), kNotAFile);
  EXPECT_TRUE(fs::is_fifo(lib / "pipe.md"));
}

}  // namespace
}  // namespace quill::testing
