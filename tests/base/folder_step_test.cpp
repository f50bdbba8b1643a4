// The entries of an open folder as the walks read them: every kind told
// without following a link, in the order of the names' bytes, and the
// caller's descriptor left where it was.
#include "base/folder_step.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// Pairs each entry's name with its kind, so a whole listing, order included, is compared in one
// expectation. A failed listing is recorded by the EXPECT and comes back empty, so the caller runs
// on but the test still fails.
std::vector<std::pair<std::string, FolderEntryKind>> listed(int fd) {
  auto entries = folder_entries(fd);
  EXPECT_TRUE(entries.ok()) << (entries.ok() ? "" : entries.error());
  std::vector<std::pair<std::string, FolderEntryKind>> out;
  if (entries.ok()) {
    for (const FolderEntry& entry : *entries) out.emplace_back(entry.name, entry.kind);
  }
  return out;
}

TEST(FolderEntries, EveryKindWithoutFollowingALinkInByteOrder) {
  testing::TempDir dir;
  fs::create_directories(dir / "b-folder");
  std::ofstream(dir / "a-file") << "x";
  std::ofstream(dir / "\xC3\xA9-after-ascii") << "x";  // é: its bytes sort after every ASCII name
  fs::create_directory_symlink(dir / "b-folder", dir / "c-link-to-folder");
  fs::create_symlink(dir / "nowhere", dir / "d-dangling-link");
  // A named pipe is neither file, folder nor link, so it stands for the kinds that are told only
  // as other.
  ASSERT_EQ(::mkfifo((dir / "e-pipe").c_str(), 0600), 0);
  // Made last but expected first: '.' is 0x2E and 'a' is 0x61, so the list cannot pass in the
  // order of creation.
  std::ofstream(dir / ".hidden") << "x";

  UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(fd.get(), 0);
  using K = FolderEntryKind;
  const std::vector<std::pair<std::string, FolderEntryKind>> expected = {{".hidden", K::file},
                                                                         {"a-file", K::file},
                                                                         {"b-folder", K::folder},
                                                                         {"c-link-to-folder", K::link},
                                                                         {"d-dangling-link", K::link},
                                                                         {"e-pipe", K::other},
                                                                         {"\xC3\xA9-after-ascii", K::file}};
  EXPECT_EQ(listed(fd.get()), expected);
  // Read again through the same descriptor: the first listing moved nothing of it.
  EXPECT_EQ(listed(fd.get()), expected);
  // The temporary holder lives until the end of this statement, so the descriptor stays open while
  // listed() reads it. An empty folder gives no entries at all, "." and ".." included.
  EXPECT_TRUE(listed(open_folder_step(fd.get(), "b-folder").get()).empty());
}

TEST(FolderEntries, AStepNeverFollowsALink) {
  testing::TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(fd.get(), 0);
  EXPECT_GE(open_folder_step(fd.get(), "real").get(), 0);
  // Cleared first, so that the code read below can only have been set after this point.
  errno = 0;
  EXPECT_LT(open_folder_step(fd.get(), "link").get(), 0);
  // A refused link may be told as a link (ELOOP) or as something that is not a folder (ENOTDIR),
  // depending on the flags the system looks at first; either means it was not followed.
  EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
}

TEST(FolderEntries, AFolderThatCannotBeReadIsTheSystemsFailure) {
  // Permission bits do not hold root back, so the listing would succeed and the test would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root can read any folder";
  testing::TempDir dir;
  fs::create_directories(dir / "closed");
  // Opened while the folder still allows it, since an open after the chmod would itself be
  // refused. A descriptor already open for reading is not checked again, so the failure expected
  // below shows that folder_entries opens the folder anew through it.
  UniqueFd fd(::open((dir / "closed").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(fd.get(), 0);
  ASSERT_EQ(::chmod((dir / "closed").c_str(), 0), 0);
  // The answer is kept and the mode given back before the first assertion, which may leave the
  // test early.
  auto entries = folder_entries(fd.get());
  ::chmod((dir / "closed").c_str(), 0700);
  ASSERT_FALSE(entries.ok());
  EXPECT_EQ(entries.error(), "Permission denied");
}

}  // namespace
}  // namespace quill
