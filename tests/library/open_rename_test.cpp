/*
 * Exercises opening, revealing and renaming of library entries through the fixture's app and
 * database. Each test puts files into the library folder, calls a library function with a path
 * relative to it, and judges the answer together with side effects such as shell calls, log rows,
 * announced changes and files on disk. Error texts are compared word for word, so a reworded
 * message breaks a test.
 */
#include "library/open_rename.h"

#include <gtest/gtest.h>

#include "library_fixture.h"

namespace quill::testing {
namespace {

TEST_F(LibraryTest, OpenAndRevealHandTheCanonicalPathToTheShell) {
  put("a b/c.pdf");
  ASSERT_TRUE(library_open(app(), "a b/c.pdf").ok());
  ASSERT_TRUE(library_reveal(app(), "a b/../a b/c.pdf").ok());
  const std::string p = (lib / "a b" / "c.pdf").string();
  EXPECT_EQ(t.platform->opened(), (std::vector<std::string>{"open:" + p, "reveal:" + p}));
  // This path climbs out of the library and is refused before the shell is asked; the count of two
  // below covers it.
  Status out = library_open(app(), "../config.json");
  EXPECT_FALSE(out.ok());
  t.platform->fail_shell = "no file manager";
  Status failed = library_reveal(app(), "a b/c.pdf");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no file manager");
  EXPECT_EQ(t.platform->opened().size(), 2u);
  EXPECT_TRUE(changes().empty());
}

TEST_F(LibraryTest, RenameKeepsTheExtensionAndLogs) {
  put("Bank statements/march.pdf");
  auto r = library_rename(app(), db(), "Bank statements/march.pdf", "  March 2026 ");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Bank statements/March 2026.pdf");
  EXPECT_TRUE(exists("Bank statements/March 2026.pdf"));
  EXPECT_FALSE(exists("Bank statements/march.pdf"));
  auto log = log_rows();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].action, "rename");
  EXPECT_EQ(log[0].target, "Bank statements/March 2026.pdf");
  EXPECT_EQ(log[0].detail, "renamed from Bank statements/march.pdf");
  EXPECT_EQ(changes(), std::vector<nlohmann::json>{nlohmann::json({"files", "documents"})});
}

TEST_F(LibraryTest, RenameCases) {
  put("report.tar.gz");
  put("README");
  put("taken.pdf");
  put("x.pdf");
  fs::create_directories(lib / "sub");
  // Only the last extension is kept, so report.tar.gz with the stem notes becomes notes.gz. A stem
  // may name a folder, but one that already exists inside the library.
  struct Case {
    const char* relative;
    const char* stem;
    const char* expected;  // "!" prefix: the error
  } cases[] = {
      {"report.tar.gz", "notes", "notes.gz"},
      {"README", "notes", "notes"},
      {"x.pdf", "  ", "!a file needs a name"},
      {"x.pdf", "taken", "!\"taken.pdf\" already exists"},
      {"missing.pdf", "y", "!path does not exist"},
      {"x.pdf", "nofolder/y", "!path does not exist"},
      {"x.pdf", "../y", "!path is outside the granted folder"},
      {"x.pdf", "sub/moved", "sub/moved.pdf"},
  };
  // The rows share one library and run in order: x.pdf must survive its four refused renames for
  // the last row to move it.
  for (const Case& c : cases) {
    auto r = library_rename(app(), db(), c.relative, c.stem);
    if (c.expected[0] == '!') {
      ASSERT_FALSE(r.ok()) << c.relative << " " << c.stem;
      EXPECT_EQ(r.error(), c.expected + 1);
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, c.expected);
      EXPECT_TRUE(exists(c.expected));
    }
  }
  EXPECT_EQ(read("taken.pdf"), "content");
}

TEST_F(LibraryTest, RenameToItsOwnNameDoesNothing) {
  put("same.pdf");
  auto r = library_rename(app(), db(), "same.pdf", "same");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "same.pdf");
  EXPECT_TRUE(log_rows().empty());
  EXPECT_TRUE(changes().empty());
}

TEST_F(LibraryTest, RenamingALinkRenamesTheLinkNotItsTarget) {
  put("real.pdf", "real");
  fs::create_symlink(lib / "real.pdf", lib / "alias.pdf");
  auto r = library_rename(app(), db(), "alias.pdf", "renamed");
  ASSERT_TRUE(r.ok()) << r.error();
  // is_symlink looks at the entry itself, so a copy of the target under the new name would fail
  // here.
  EXPECT_TRUE(fs::is_symlink(lib / "renamed.pdf"));
  EXPECT_EQ(read("real.pdf"), "real");
}

TEST_F(LockedLibraryTest, RenameWhileLockedStillRenames) {
  put("a.pdf");
  auto r = library_rename(app(), db(), "a.pdf", "b");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(exists("b.pdf"));
}

}  // namespace
}  // namespace quill::testing
