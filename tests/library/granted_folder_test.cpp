/*
 * Grants a folder as a root and resolves paths against it on a real directory tree, checking both
 * the path that comes back and the exact words of a refusal. The fixture builds the tree anew for
 * each test, with links that lead out of the root and one that stays inside, and grant() turns the
 * root into the GrantedFolder the resolvers take. In the two resolver tables a leading "!" marks
 * an expected error text, so rewording a message breaks these tests. The tests that change
 * environment variables undo the change before their first fatal assertion, because later tests
 * share the process.
 */
#include "library/granted_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Lib2 sits beside Lib because its name begins with the same letters: a check that compared paths
// as plain text would take Lib2/x.pdf for something inside Lib.
class LibraryGrantedFolderTest : public ::testing::Test {
 protected:
  LibraryGrantedFolderTest() {
    root = tmp.path() / "Lib";
    fs::create_directories(root / "a");
    fs::create_directories(root / "Notes");
    fs::create_directories(root / ".trash");
    fs::create_directories(tmp.path() / "Lib2");
    testing::write_file(root / "a" / "b.pdf", "b");
    testing::write_file(root / ".trash" / "1__x.pdf", "x");
    testing::write_file(tmp.path() / "Lib2" / "x.pdf", "x");
    testing::write_file(tmp.path() / "outside.pdf", "o");
    // Two of the links lie inside the root by name but end outside it, while inner-link.pdf ends
    // inside. Together they show that the place a link leads to decides, not the fact that it is a
    // link.
    fs::create_symlink(tmp.path() / "outside.pdf", root / "escape.pdf");
    fs::create_symlink(tmp.path() / "Lib2", root / "escape-folder");
    fs::create_symlink(root / "a" / "b.pdf", root / "inner-link.pdf");
  }
  GrantedFolder grant() {
    auto g = grant_folder("library", root);
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and does not
    // compile in a function that returns a GrantedFolder.
    EXPECT_TRUE(g.ok());
    return *g;
  }
  TempDir tmp;
  fs::path root;
};

TEST_F(LibraryGrantedFolderTest, ResolvesInsideAndRefusesEverythingElse) {
  const GrantedFolder folder = grant();
  // Existence is settled before containment: ../Lib2/x.pdf exists and is refused as outside, while
  // ../Lib2/none.pdf, just as far outside, answers that it does not exist. An absolute path is
  // accepted when it ends inside the root.
  struct Case {
    std::string path;
    std::string expected;  // a path relative to the root, or "!" + the error text
  } cases[] = {
      {"a/b.pdf", "a/b.pdf"},
      {"", ""},
      {"a/../a/b.pdf", "a/b.pdf"},
      {"inner-link.pdf", "a/b.pdf"},
      {"../Lib2/x.pdf", "!path is outside the granted folder"},
      {"../Lib2/none.pdf", "!path does not exist"},
      {"../outside.pdf", "!path is outside the granted folder"},
      {"escape.pdf", "!path is outside the granted folder"},
      {"escape-folder/x.pdf", "!path is outside the granted folder"},
      {(tmp.path() / "outside.pdf").string(), "!path is outside the granted folder"},
      {(root / "a" / "b.pdf").string(), "a/b.pdf"},
      {".trash/1__x.pdf", "!path is outside the granted folder"},
      {"a/../.trash/1__x.pdf", "!path is outside the granted folder"},
      {"missing.pdf", "!path does not exist"},
      {"a\\b.pdf", "!path does not exist"},  // a backslash is part of a name here
  };
  for (const Case& c : cases) {
    auto r = resolve_in_folder(folder, c.path);
    if (c.expected.starts_with("!")) {
      ASSERT_FALSE(r.ok()) << c.path;
      EXPECT_EQ(r.text(), c.expected.substr(1)) << c.path;
    } else {
      ASSERT_TRUE(r.ok()) << c.path << ": " << r.text();
      // The empty path stands for the root itself. It needs its own branch because root / ""
      // appends a separator, and the result would not compare equal to root.
      EXPECT_EQ(*r, c.expected.empty() ? root : root / c.expected) << c.path;
    }
  }
}

TEST_F(LibraryGrantedFolderTest, HiddenEntriesResolveOnlyWhenAllowed) {
  const GrantedFolder folder = grant();
  // The same path is refused in the table above, where the third argument is left out.
  auto r = resolve_in_folder(folder, ".trash/1__x.pdf", Hidden::Allow);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, root / ".trash" / "1__x.pdf");
}

TEST_F(LibraryGrantedFolderTest, NewPathsNeedAnExistingFolderInsideAndOnePlainName) {
  const GrantedFolder folder = grant();
  // The folder part must exist and lie inside, and the last part must be a plain visible name.
  // Nope/new.md fails on the first rule, Notes/.. on the second, and Notes/ because its last part
  // is empty.
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"Notes/new.md", "Notes/new.md"},
      {"new.md", "new.md"},
      {"Nope/new.md", "!path does not exist"},
      {"Notes/..", "!path is outside the granted folder"},
      {"Notes/.", "!path is outside the granted folder"},
      {"Notes/", "!path is outside the granted folder"},
      {"../new.md", "!path is outside the granted folder"},
      {"escape-folder/new.md", "!path is outside the granted folder"},
      {".hidden.md", "!path is outside the granted folder"},
      {".trash/new.md", "!path is outside the granted folder"},
      {"/", "!path is outside the granted folder"},
  };
  for (const Case& c : cases) {
    auto r = resolve_new_in_folder(folder, c.path);
    if (c.expected.starts_with("!")) {
      ASSERT_FALSE(r.ok()) << c.path;
      EXPECT_EQ(r.text(), c.expected.substr(1)) << c.path;
    } else {
      ASSERT_TRUE(r.ok()) << c.path << ": " << r.text();
      EXPECT_EQ(*r, root / c.expected) << c.path;
    }
  }
}

TEST_F(LibraryGrantedFolderTest, EntryResolutionKeepsTheLinkItself) {
  const GrantedFolder folder = grant();
  // resolve_in_folder refuses escape.pdf because it follows the link; here the path of the link
  // comes back, wherever it leads.
  auto link = resolve_entry_in_folder(folder, "escape.pdf");
  ASSERT_TRUE(link.ok());
  EXPECT_EQ(*link, root / "escape.pdf");
  auto gone = resolve_entry_in_folder(folder, "none.pdf");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.text(), "path does not exist");
}

TEST_F(LibraryGrantedFolderTest, GrantRefusesBroadAndSystemFolders) {
  // On many Linux systems /lib is itself a link into /usr, and the answer has to be the same
  // either way.
  struct Case {
    fs::path path;
    std::string expected;  // "" means granted
  } cases[] = {
      {"/", "/ cannot be granted — pick a specific folder instead"},
      {"/usr/share", "system folders cannot be granted"},
      {"/etc", "system folders cannot be granted"},
      {"/proc/self", "system folders cannot be granted"},
      {"/lib", "system folders cannot be granted"},
      {tmp.path() / "nothing-here", "path does not exist"},
      {root, ""},
  };
  for (const Case& c : cases) {
    auto g = grant_folder("library", c.path);
    if (c.expected.empty()) {
      EXPECT_TRUE(g.ok()) << c.path;
    } else {
      ASSERT_FALSE(g.ok()) << c.path;
      EXPECT_EQ(g.text(), c.expected) << c.path;
    }
  }
}

TEST_F(LibraryGrantedFolderTest, HomeItselfIsTooBroadButFoldersInsideAreGranted) {
  const char* saved = std::getenv("HOME");
  // Copied before setenv, which may invalidate the text getenv pointed to. Afterwards the pointer
  // only tells whether HOME was set at all.
  const std::string old = saved ? saved : "";
  ::setenv("HOME", tmp.path().c_str(), 1);
  auto home = grant_folder("library", tmp.path());
  auto inside = grant_folder("library", root);
  if (saved)
    ::setenv("HOME", old.c_str(), 1);
  else
    ::unsetenv("HOME");
  ASSERT_FALSE(home.ok());
  EXPECT_EQ(home.text(), tmp.path().string() + " cannot be granted — pick a specific folder instead");
  EXPECT_TRUE(inside.ok());
}

TEST_F(LibraryGrantedFolderTest, ProgramFolderVariableMarksASystemFolder) {
  ::setenv("ProgramData", (tmp.path() / "Lib2").c_str(), 1);
  // Lib2 is an ordinary temporary folder, so the refusal comes from the variable naming it.
  auto below = grant_folder("library", tmp.path() / "Lib2");
  ::unsetenv("ProgramData");
  ASSERT_FALSE(below.ok());
  EXPECT_EQ(below.text(), "system folders cannot be granted");
}

TEST_F(LibraryGrantedFolderTest, GrantingThroughALinkStoresTheTarget) {
  fs::create_symlink(root, tmp.path() / "via");
  auto g = grant_folder("library", tmp.path() / "via");
  ASSERT_TRUE(g.ok());
  // Resolved paths have their links followed, so a root kept as "via" would not be a prefix of
  // them.
  EXPECT_EQ(g->root(), root);
  EXPECT_EQ(g->label(), "library");
}

// /srv/Lib2 begins with the text /srv/Lib, but its second part is Lib2 and not Lib, so it does not
// match. A path counts as starting with itself.
TEST(LibraryPathStartsWith, ComparesPartByPart) {
  EXPECT_TRUE(path_starts_with("/srv/Lib/a", "/srv/Lib"));
  EXPECT_TRUE(path_starts_with("/srv/Lib", "/srv/Lib"));
  EXPECT_FALSE(path_starts_with("/srv/Lib2", "/srv/Lib"));
  EXPECT_FALSE(path_starts_with("/srv", "/srv/Lib"));
}

}  // namespace
}  // namespace quill
