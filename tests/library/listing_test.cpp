#include "library/listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "library/moved_files.h"
#include "library_fixture.h"

namespace quill::testing {
namespace {

constexpr const char* kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::vector<std::string> paths_of(const std::vector<LibraryFile>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.path);
  return out;
}

TEST_F(LibraryTest, ListsFilesSortedWithHiddenEntriesAndFoldersLeftOut) {
  put("a.pdf");
  put("B.pdf");
  put("sub/c.pdf");
  put(".hidden.pdf");
  put(".trash/1__x.pdf");
  put(".restoring/y.pdf");
  put("sub/.secret/z.pdf");
  fs::create_directories(lib / "empty");
  fs::create_symlink(lib / "sub", lib / "link-to-sub");
  auto rows = library_list_files(app(), db());
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(paths_of(*rows), (std::vector<std::string>{"B.pdf", "a.pdf", "link-to-sub", "sub/c.pdf"}));
  EXPECT_EQ((*rows)[3].name, "c.pdf");
  EXPECT_EQ((*rows)[3].size, 7u);
  EXPECT_TRUE((*rows)[3].modified.has_value());
  EXPECT_TRUE((*rows)[3].added.has_value());
  EXPECT_EQ((*rows)[2].size, fs::read_symlink(lib / "link-to-sub").string().size());
  EXPECT_TRUE(changes().empty());
}

TEST_F(LibraryTest, TimesBefore1970AreNull) {
  put("old.pdf");
  struct timeval times[2] = {{-100, 0}, {-100, 0}};
  ASSERT_EQ(::utimes((lib / "old.pdf").c_str(), times), 0);
  std::vector<LibraryFile> rows;
  ASSERT_TRUE(walk_library(lib, rows).ok());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].modified.has_value());
}

TEST_F(LibraryTest, DocumentRowsForMissingAndKeptFigures) {
  put("here.pdf");
  put("kept.pdf", "new file at a kept path");
  add_document("here.pdf");
  add_document("gone.pdf");
  add_document("kept.pdf", "", "2026-02-02T00:00:00Z");
  add_document("trashed.pdf", "", std::nullopt, "2026-02-03T00:00:00Z");
  auto rows = library_list_files(app(), db());
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(paths_of(*rows), (std::vector<std::string>{"gone.pdf", "here.pdf", "kept.pdf", "kept.pdf"}));
  const LibraryFile& gone = (*rows)[0];
  EXPECT_TRUE(gone.missing);
  EXPECT_EQ(gone.size, 0u);
  EXPECT_FALSE(gone.modified.has_value());
  EXPECT_FALSE((*rows)[1].missing);
  EXPECT_FALSE((*rows)[2].file_deleted_at.has_value());  // the file's row first
  EXPECT_EQ((*rows)[3].file_deleted_at, "2026-02-02T00:00:00Z");
  EXPECT_FALSE((*rows)[3].missing);
  nlohmann::ordered_json j = (*rows)[0];
  EXPECT_EQ(j.dump(), R"({"path":"gone.pdf","name":"gone.pdf","size":0,"modified":null,"added":null,)"
                      R"("file_deleted_at":null,"missing":true})");
  // The hash of a present document is filled in once.
  EXPECT_EQ(doc_text("content_hash", "here.pdf"), "ed7002b439e9ac845f22357d822bac1444730fbdb6016d3ec9432297b9ec9f73");
}

TEST_F(LockedLibraryTest, LockedListingShowsTheDiskOnly) {
  put("a.pdf");
  auto rows = library_list_files(app(), db());
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(paths_of(*rows), std::vector<std::string>{"a.pdf"});
}

TEST_F(LibraryTest, FileRenamedOutsideIsRelinkedByHash) {
  put("inv.pdf", "invoice bytes");
  add_document("inv.pdf");
  ASSERT_TRUE(library_list_files(app(), db()).ok());  // stores the hash
  EXPECT_TRUE(changes().empty());
  fs::rename(lib / "inv.pdf", lib / "invoice.pdf");
  auto rows = library_list_files(app(), db());
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(paths_of(*rows), std::vector<std::string>{"invoice.pdf"});
  EXPECT_FALSE((*rows)[0].missing);
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents WHERE path = 'invoice.pdf'"), 1);
  auto log = log_rows();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].action, "rename");
  EXPECT_EQ(log[0].target, "invoice.pdf");
  EXPECT_EQ(log[0].detail, "moved or renamed outside Quillomere, from inv.pdf");
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(changes()[0], nlohmann::json({"documents"}));
}

TEST_F(LibraryTest, AmbiguousMovesAreNotRelinked) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> documents;  // path, content before the move
    std::vector<std::pair<std::string, std::string>> after;      // files on disk after
  } cases[] = {
      {"moved and copied", {{"inv.pdf", "X"}}, {{"new1.pdf", "X"}, {"new2.pdf", "X"}}},
      {"two documents, one content", {{"a.pdf", "Y"}, {"b.pdf", "Y"}}, {{"c.pdf", "Y"}}},
      {"nothing with the content", {{"a.pdf", "Z"}}, {{"c.pdf", "other"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(conn().exec("DELETE FROM documents").ok());
    for (auto& e : fs::directory_iterator(lib)) fs::remove_all(e.path());
    std::string hash;
    for (const auto& [path, content] : c.documents) {
      put(path, content);
      hash = *file_content_hash(lib / path);
      add_document(path, hash);
      fs::remove(lib / path);
    }
    for (const auto& [path, content] : c.after) put(path, content);
    std::vector<LibraryFile> walked;
    ASSERT_TRUE(walk_library(lib, walked).ok());
    auto relinked = match_moved_documents(conn(), *library_folder(app()), walked);
    ASSERT_TRUE(relinked.ok()) << relinked.error();
    EXPECT_EQ(*relinked, 0);
  }
}

TEST_F(LibraryTest, TrashedDocumentPathIsNeverANewPlace) {
  put("old.pdf", "same");
  const std::string hash = *file_content_hash(lib / "old.pdf");
  fs::remove(lib / "old.pdf");
  add_document("old.pdf", hash);
  add_document("trashed.pdf", "", std::nullopt, "2026-01-02T00:00:00Z");
  put("trashed.pdf", "same");
  auto rows = library_list_files(app(), db());
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(doc_text("path", "old.pdf"), "old.pdf");
  EXPECT_TRUE((*rows)[0].missing);
}

TEST_F(LibraryTest, MissingDocumentWithoutHashIsNeverRelinked) {
  add_document("old.pdf");
  put("new.pdf", "whatever");
  ASSERT_TRUE(library_list_files(app(), db()).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents WHERE path = 'old.pdf'"), 1);
}

TEST(LibraryFileContentHash, KnownAnswersAndErrors) {
  TempDir dir;
  write_file(dir / "empty", "");
  write_file(dir / "abc", "abc");
  EXPECT_EQ(*file_content_hash(dir / "empty"), kEmptySha256);  // FIPS 180-2 test vectors
  EXPECT_EQ(*file_content_hash(dir / "abc"), kAbcSha256);
  auto folder = file_content_hash(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory");
  auto missing = file_content_hash(dir / "none");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace quill::testing
