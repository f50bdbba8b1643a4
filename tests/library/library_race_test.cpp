// Library writes, renames, trashing, restoring, deleting and importing while a
// racing thread swaps a folder of the library for a link that leads outside
// it (renameat2 RENAME_EXCHANGE). Whatever each call answers, nothing outside
// the library may be written, moved or deleted, no temporary file may be left
// there, and nothing inside may be lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "hazards.h"
#include "library/folder_fd.h"
#include "library/forget.h"
#include "library/import.h"
#include "library/notes.h"
#include "library/open_rename.h"
#include "library/trash.h"
#include "library_fixture.h"

namespace quill::testing {
namespace {

// Calls per case and way of opening; enough for today's kernel to land a swap
// between resolving and writing many times over (about 1 in 3 calls did on
// the code that acted by path name).
constexpr int kRaces = 300;

struct RaceCounts {
  int calls = 0;
  int refused = 0;
};

class LibraryRaceTest : public LibraryTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TEST_force_part_by_part(GetParam());
    outside = t.dir.path() / "outside";
    fs::create_directories(outside / "deeper");
    write_file(outside / "a.txt", "outside a");
    write_file(outside / "note.md", "outside note");
    write_file(outside / "1__a.txt", "outside trashed a");
    write_file(outside / "deeper" / "keep.txt", "outside keep");
    before = snapshot(outside);
  }
  void TearDown() override {
    TEST_force_part_by_part(false);
    EXPECT_EQ(snapshot(outside), before) << "something outside the library changed";
    std::fprintf(stderr, "[races] %s: %d calls (%d refused), %llu swaps\n",
                 ::testing::UnitTest::GetInstance()->current_test_info()->name(), counts.calls, counts.refused,
                 static_cast<unsigned long long>(swaps));
  }

  // A folder `name` of the library and, beside it, `name`-link leading outside.
  void folder_and_link(const std::string& name) {
    fs::create_directories(lib / name);
    fs::create_directory_symlink(outside, lib / (name + "-link"));
  }
  void count(bool ok) {
    ++counts.calls;
    if (!ok) ++counts.refused;
  }
  // How many files below the library (the trash included) hold `content`.
  int copies_of(const std::string& content) {
    int n = 0;
    for (const auto& [path, what] : snapshot(lib))
      if (what == "file: " + content) ++n;
    return n;
  }

  fs::path outside;
  std::map<std::string, std::string> before;
  RaceCounts counts;
  uint64_t swaps = 0;
};

TEST_P(LibraryRaceTest, WritingText) {
  folder_and_link("sub");
  {
    Swapper swapper(lib / "sub", lib / "sub-link");
    for (int i = 0; i < kRaces; ++i) count(library_write_text(app(), "sub/note.md", "mine " + std::to_string(i)).ok());
    swaps = swapper.swaps();
  }
  EXPECT_GT(counts.calls - counts.refused, 0) << "no write got through at all";
}

TEST_P(LibraryRaceTest, RenamingBackAndForth) {
  folder_and_link("sub");
  put("sub/a.txt", "mine");
  {
    Swapper swapper(lib / "sub", lib / "sub-link");
    for (int i = 0; i < kRaces; ++i) {
      count(library_rename(app(), db(), "sub/a.txt", "b").ok());
      count(library_rename(app(), db(), "sub/b.txt", "a").ok());
    }
    swaps = swapper.swaps();
  }
  EXPECT_EQ(copies_of("mine"), 1);
}

TEST_P(LibraryRaceTest, TrashingAndRestoring) {
  folder_and_link("sub");
  put("sub/a.txt", "mine");
  {
    Swapper swapper(lib / "sub", lib / "sub-link");
    std::string in_trash;  // the trash id while the file is in the trash
    for (int i = 0; i < 2 * kRaces; ++i) {
      bool ok = false;
      if (in_trash.empty()) {
        auto id = library_trash(app(), db(), "sub/a.txt");
        ok = id.ok();
        if (ok) in_trash = *id;
      } else {
        auto restored = library_restore(app(), db(), in_trash);
        ok = restored.ok();
        if (ok) in_trash.clear();
      }
      count(ok);
      if (!ok && !in_trash.empty()) {
        // A refused restore: the next call tries trashing again, from the start.
        swapper.pause();
        std::error_code ec;
        fs::rename(lib / ".trash" / in_trash, lib / "sub" / "a.txt", ec);
        EXPECT_FALSE(ec) << ec.message();
        in_trash.clear();
        swapper.resume();
      }
    }
    swaps = swapper.swaps();
  }
  // Whatever was refused, the file is still in the library or its trash, once.
  EXPECT_EQ(copies_of("mine"), 1);
}

TEST_P(LibraryRaceTest, DeletingFromTheTrash) {
  fs::create_directories(lib / ".trash" / "sub");
  fs::create_directory_symlink(outside, lib / ".trash" / "sub-link");
  {
    Swapper swapper(lib / ".trash" / "sub", lib / ".trash" / "sub-link");
    for (int i = 0; i < kRaces; ++i) {
      swapper.pause();
      put(".trash/sub/1__a.txt", "mine");
      swapper.resume();
      count(library_trash_delete(app(), db(), "sub/1__a.txt", false).ok());
    }
    swaps = swapper.swaps();
  }
}

// The trash listed while one of its folders is swapped for a link outside:
// the link is an entry of the trash (as any link there is), but what lies
// behind it is never listed as trashed.
TEST_P(LibraryRaceTest, ListingTheTrash) {
  put(".trash/sub/1__in.txt", "mine");
  fs::create_directory_symlink(outside, lib / ".trash" / "sub-link");
  const std::set<std::string> allowed = {"sub/1__in.txt", "sub-link", "sub", "sub-link/1__in.txt"};
  {
    Swapper swapper(lib / ".trash" / "sub", lib / ".trash" / "sub-link");
    for (int i = 0; i < kRaces; ++i) {
      auto listed = list_trash(lib);
      count(listed.ok());
      if (!listed.ok()) continue;
      for (const TrashEntry& entry : *listed) EXPECT_TRUE(allowed.count(entry.id)) << entry.id;
    }
    swaps = swapper.swaps();
  }
  auto listed = list_trash(lib);
  ASSERT_TRUE(listed.ok());
  std::set<std::string> ids;
  for (const TrashEntry& entry : *listed) ids.insert(entry.id);
  EXPECT_EQ(ids, (std::set<std::string>{"sub/1__in.txt", "sub-link"}));
}

TEST_P(LibraryRaceTest, ImportingOverATakenName) {
  const fs::path source = t.dir.path() / "source" / "a.txt";
  write_file(source, "new");
  fs::create_directories(lib / ".trash");
  fs::create_directory_symlink(outside, lib / ".trash-link");
  std::vector<std::string> placed;
  {
    Swapper swapper(lib / ".trash", lib / ".trash-link");
    for (int i = 0; i < kRaces; ++i) {
      // A new old version only once the last one was replaced (a refused
      // import leaves it in place).
      if (read("a.txt") == "new" || !exists("a.txt")) {
        swapper.pause();
        put("a.txt", "old " + std::to_string(i));
        placed.push_back("old " + std::to_string(i));
        swapper.resume();
      }
      count(library_import_file(app(), db(), source.string(), OnConflict::Replace, true).ok());
    }
    swaps = swapper.swaps();
  }
  // Every old version is in the trash or still in place; none went outside.
  for (const std::string& version : placed) EXPECT_EQ(copies_of(version), 1) << version;
}

INSTANTIATE_TEST_SUITE_P(BothWaysOfOpening, LibraryRaceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& test) {
                           return test.param ? std::string("PartByPart") : std::string("Openat2");
                         });

}  // namespace
}  // namespace quill::testing
