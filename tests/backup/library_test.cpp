// A library the size of a real one: 1,000 files in nested folders, a 200 MB
// file (sparse, so it costs no disk), names in several scripts, an empty
// folder and the trash. The backup's manifest must list exactly what a walk
// of the folder finds, in the walk's order, with each file's size and digest.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "backup_fixture.h"
#include "base/time_text.h"

namespace quill {
namespace {

class BackupLibrary : public testing::BackupApp {};

// The expected listing, by a walk written independently of the one under test.
void walk(const std::filesystem::path& root, const std::filesystem::path& folder, const std::string& prefix, bool trash,
          std::vector<std::pair<std::string, bool>>& out) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  for (const auto& name : names) {
    const auto p = folder / name;
    const bool dir = std::filesystem::is_directory(std::filesystem::symlink_status(p));
    if (!trash && name[0] == '.') {
      if (folder == root && name == ".trash" && dir) walk(root, p, prefix + name + "/", true, out);
      continue;
    }
    if (dir) {
      walk(root, p, prefix + name + "/", trash, out);
    } else {
      out.emplace_back(prefix + name, trash);
    }
  }
}

std::string sha_of_file(const std::filesystem::path& p) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<char> buf(1 << 20);
  const int fd = ::open(p.c_str(), O_RDONLY);
  ssize_t n = 0;
  while ((n = ::read(fd, buf.data(), buf.size())) > 0) EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(n));
  ::close(fd);
  unsigned char d[32];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, d, &len);
  EVP_MD_CTX_free(ctx);
  std::string h;
  hex_text(d, h);
  return h;
}

TEST_F(BackupLibrary, TheManifestListsTheLibraryExactly) {
  const std::vector<std::string> scripts = {"résumé",  "Ελληνικά", "кириллица", "日本語のファイル",
                                            "العربية", "עברית",    "हिन्दी",     "emoji-😀"};
  for (int i = 0; i < 1000; ++i) {
    const std::string folder = scripts[static_cast<size_t>(i) % scripts.size()] + "/" + std::to_string(i % 7);
    put(folder + "/" + scripts[static_cast<size_t>(i * 3) % scripts.size()] + "-" + std::to_string(i) + ".txt",
        "file " + std::to_string(i) + std::string(static_cast<size_t>(i % 13), '.'));
  }
  std::filesystem::create_directories(library() / "empty folder");
  put(".trash/deleted statement.pdf", "was a statement");
  put(".trash/sub/αρχείο.md", "trash in a folder");
  {
    const auto big = library() / "big" / "200MB.bin";
    std::filesystem::create_directories(big.parent_path());
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 200'000'000), 0);
    ASSERT_EQ(::pwrite(fd, "tail", 4, 199'999'996), 4);
    ::close(fd);
  }

  const auto dest = outside() / "large.quilbackup";
  auto report = make(dest);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->files, 1001u);
  EXPECT_EQ(report->in_trash, 2u);
  EXPECT_TRUE(report->missing.empty());

  std::vector<std::pair<std::string, bool>> expected;
  walk(library(), library(), "", false, expected);
  const Manifest m = manifest_of(dest);
  ASSERT_EQ(m.entries.size(), expected.size() + 1);
  EXPECT_EQ(m.entries[0].kind, EntryKind::Database);
  for (size_t i = 0; i < expected.size(); ++i) {
    const Entry& e = m.entries[i + 1];
    ASSERT_TRUE(e.path);
    EXPECT_EQ(*e.path, expected[i].first) << i;
    EXPECT_EQ(e.kind, expected[i].second ? EntryKind::Trash : EntryKind::File) << *e.path;
    EXPECT_EQ(e.piece, static_cast<uint32_t>(i + 1));
    const auto full = library() / expected[i].first;
    EXPECT_EQ(e.size, std::filesystem::file_size(full)) << *e.path;
    if (e.size < 1000 || expected[i].first == "big/200MB.bin") {
      EXPECT_EQ(e.sha256.value_or(""), sha_of_file(full)) << *e.path;
    }
    EXPECT_TRUE(e.modified);
  }
  EXPECT_EQ(m.library, library().string());
  auto info = backup_inspect(dest.string());
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->made_at, report->made_at);
}

}  // namespace
}  // namespace quill
