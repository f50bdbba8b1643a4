/*
 * Checks what a listing of the library folder returns and what it changes. Most tests lay out
 * files with put and records with add_document, run library_list_files, then compare the rows, the
 * stored paths, the log and the change notices. Others call walk_library, match_moved_documents or
 * file_content_hash directly, so that one stage can be judged without the rest. The order within a
 * test matters: a moved file can be matched only if its document's hash was stored while the file
 * was still at its old path.
 */
#include "library/listing.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>

#include <thread>

#include "failing_readdir.h"  // defines readdir for this test program: included here only
#include "hazards.h"
#include "library/folder_fd.h"
#include "library/moved_files.h"
#include "library/trash.h"
#include "library_fixture.h"

namespace quill::testing {
namespace {

constexpr const char* kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Keeps the order and the duplicates of the rows, so a comparison also checks the sorting and
// catches a path listed twice.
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
  // The link leads to a folder inside the library. It is listed as one entry and not entered,
  // otherwise c.pdf would show up a second time as link-to-sub/c.pdf.
  fs::create_symlink(lib / "sub", lib / "link-to-sub");
  auto rows = library_list_files(app(), db());
  ASSERT_TRUE(rows.ok()) << rows.error();
  // Sorting is by byte, so the capital B comes before the small a.
  EXPECT_EQ(paths_of(*rows), (std::vector<std::string>{"B.pdf", "a.pdf", "link-to-sub", "sub/c.pdf"}));
  EXPECT_EQ((*rows)[3].name, "c.pdf");
  EXPECT_EQ((*rows)[3].size, 7u);
  EXPECT_TRUE((*rows)[3].modified.has_value());
  EXPECT_TRUE((*rows)[3].added.has_value());
  // A link's size is the length of the path it holds, not the size of what it leads to.
  EXPECT_EQ((*rows)[2].size, fs::read_symlink(lib / "link-to-sub").string().size());
  EXPECT_TRUE(changes().empty());
}

TEST_F(LibraryTest, TimesBefore1970AreNull) {
  put("old.pdf");
  // The first entry is the access time and the second the modification time, both 100 seconds
  // before the epoch.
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
  // gone.pdf comes from its document alone, here.pdf is one row for file and document together,
  // and kept.pdf is two rows, since a new file lies where a deleted one left its figures. The
  // trashed document yields no row.
  EXPECT_EQ(paths_of(*rows), (std::vector<std::string>{"gone.pdf", "here.pdf", "kept.pdf", "kept.pdf"}));
  const LibraryFile& gone = (*rows)[0];
  EXPECT_TRUE(gone.missing);
  EXPECT_EQ(gone.size, 0u);
  EXPECT_FALSE(gone.modified.has_value());
  EXPECT_FALSE((*rows)[1].missing);
  EXPECT_FALSE((*rows)[2].file_deleted_at.has_value());  // the file's row first
  EXPECT_EQ((*rows)[3].file_deleted_at, "2026-02-02T00:00:00Z");
  // A document whose file was deleted while its figures were kept is not missing: missing means
  // that a file is expected and not found.
  EXPECT_FALSE((*rows)[3].missing);
  // The ordered type keeps the keys as they were inserted, so the whole text can be compared.
  // Absent times must appear as null, not be left out.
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
  // This listing has to come before the rename. Once inv.pdf is gone there is nothing left to
  // hash, and the document could no longer be matched.
  ASSERT_TRUE(library_list_files(app(), db()).ok());  // stores the hash
  // Filling in a hash sends no change notice.
  EXPECT_TRUE(changes().empty());
  fs::rename(lib / "inv.pdf", lib / "invoice.pdf");
  auto rows = library_list_files(app(), db());
  ASSERT_TRUE(rows.ok());
  // The re-link takes effect within the same listing: the old path is not shown as missing even
  // once.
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

// A document is re-linked only when one missing document and one new file share a hash. One
// document with two candidate files, two documents with one candidate, and no candidate at all
// must each leave the records alone.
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
    // The cases share one fixture, so the records and files of the case before are cleared first.
    ASSERT_TRUE(conn().exec("DELETE FROM documents").ok());
    for (auto& e : fs::directory_iterator(lib)) fs::remove_all(e.path());
    std::string hash;
    for (const auto& [path, content] : c.documents) {
      // The file exists just long enough to be hashed. Removing it afterwards leaves a missing
      // document with a known hash, which is what the matching looks for.
      put(path, content);
      hash = *file_content_hash(lib / path);
      add_document(path, hash);
      fs::remove(lib / path);
    }
    for (const auto& [path, content] : c.after) put(path, content);
    std::vector<LibraryFile> walked;
    ASSERT_TRUE(walk_library(lib, walked).ok());
    // Called directly, because the number of re-linked documents is wanted here and the listing
    // does not return it.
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
  // This document is in the trash but still holds its path. Re-linking old.pdf to the file there
  // would leave two documents with one path, although the bytes match.
  add_document("trashed.pdf", "", std::nullopt, "2026-01-02T00:00:00Z");
  put("trashed.pdf", "same");
  auto rows = library_list_files(app(), db());
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(doc_text("path", "old.pdf"), "old.pdf");
  EXPECT_TRUE((*rows)[0].missing);
}

TEST_F(LibraryTest, MissingDocumentWithoutHashIsNeverRelinked) {
  // No file is ever put at this path, so the listing cannot fill in a hash and has nothing to
  // compare new.pdf with.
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
  // Errors are the system's plain text, without the path.
  EXPECT_EQ(folder.error(), "Is a directory");
  auto missing = file_content_hash(dir / "none");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// A folder that cannot be read, at once or part-way: the rest of the library
// is listed, what was read of that folder stands, and its documents are neither
// shown as missing nor re-linked to a copy elsewhere.
TEST_F(LibraryTest, AFolderThatCannotBeReadLeavesTheRestListed) {
  put("a.pdf");
  put("broken/one.pdf", "same");
  put("broken/two.pdf", "two");
  put("other/y.pdf");
  const std::string hash = *file_content_hash(lib / "broken/one.pdf");
  add_document("broken/one.pdf", hash);
  // Same bytes as broken/one.pdf. If an unread folder counted as empty, that document would look
  // missing and be re-linked to this copy.
  put("copy.pdf", "same");
  // The number of entries handed out before reading the folder fails: 0 fails at once, 1 fails
  // after one of the two files.
  for (int entries : {0, 1}) {
    SCOPED_TRACE(entries);
    failing_readdir::Armed failing("broken", entries);
    ::testing::internal::CaptureStderr();
    auto rows = library_list_files(app(), db());
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(rows.ok()) << rows.error();
    std::vector<std::string> seen;
    // Which of the two files is read first depends on the file system, so the rows from the broken
    // folder are counted and not named.
    int from_broken = 0;
    for (const auto& r : *rows) {
      EXPECT_FALSE(r.missing) << r.path;
      if (r.path.starts_with("broken/")) {
        ++from_broken;
      } else {
        seen.push_back(r.path);
      }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a.pdf", "copy.pdf", "other/y.pdf"}));
    EXPECT_EQ(from_broken, entries);
    EXPECT_NE(said.find("could not list broken in the library: Input/output error"), std::string::npos) << said;
    EXPECT_EQ(doc_text("path", "broken/one.pdf"), "broken/one.pdf");
  }
}

// Files deleted and made while the library is listed: every listing succeeds.
TEST_F(LibraryTest, FilesVanishingDuringTheWalkAreSimplyNotThere) {
  constexpr int kListings = 300;
  for (int i = 0; i < 20; ++i) put("steady/" + std::to_string(i) + ".pdf");
  std::atomic<bool> stop{false};
  // Even rounds write a file and the odd round after each removes it: n = 6 makes 6.pdf, n = 7
  // deletes it, and n = 50 starts again at 0.pdf. The listing thus keeps meeting names that are
  // gone by the time it looks at them.
  std::thread churn([&] {
    for (uint64_t n = 0; !stop.load(); ++n) {
      const fs::path p = lib / "churn" / (std::to_string(n % 50) + ".pdf");
      if (n % 2 == 0) {
        write_file(p, "x");
      } else {
        // With an error code the removal does not throw. An exception leaving the thread's
        // function would end the whole test program.
        std::error_code ec;
        fs::remove(lib / "churn" / (std::to_string((n - 1) % 50) + ".pdf"), ec);
      }
    }
  });
  // Failures are counted and not asserted in the loop: a fatal assertion would return while the
  // thread is still joinable, and destroying it then ends the program.
  int failed = 0;
  for (int i = 0; i < kListings; ++i) {
    auto rows = library_list_files(app(), db());
    if (!rows.ok()) {
      ++failed;
      continue;
    }
    int steady = 0;
    for (const auto& r : *rows) steady += r.path.starts_with("steady/") ? 1 : 0;
    // Files that nobody touches must be in every successful listing, however much changes beside
    // them.
    EXPECT_EQ(steady, 20);
  }
  stop.store(true);
  churn.join();
  EXPECT_EQ(failed, 0) << "of " << kListings << " listings";
}

// A tree deeper than the descriptors the process may hold is listed whole.
TEST_F(LibraryTest, ADeepTreeIsWalkedWithAFewDescriptors) {
  constexpr int kDepth = 300;
  std::string deep;
  for (int i = 0; i < kDepth; ++i) deep += "d/";
  put(deep + "bottom.pdf");
  put("top.pdf");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Only the soft limit is lowered. The hard limit stays, so the process may raise its own limit
  // again afterwards.
  struct rlimit low = saved;
  low.rlim_cur = 64;  // far fewer than the tree's depth, enough for the test program's own
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<LibraryFile> rows;
  std::vector<WalkTrouble> troubles;
  // The result is kept and checked only after the old limit is back. An assertion that returned
  // before then would leave later tests with 64 descriptors.
  Status walked = walk_library(lib, rows, &troubles);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(walked.ok()) << walked.error();
  // A folder that could not be read is reported here while the walk itself still succeeds, so the
  // status alone would not prove that the whole tree was seen.
  EXPECT_TRUE(troubles.empty()) << troubles.front().path << ": " << troubles.front().error;
  // The rows are sorted here because the walk is used without the listing around it.
  sort_by_path(rows);
  EXPECT_EQ(paths_of(rows), (std::vector<std::string>{deep + "bottom.pdf", "top.pdf"}));
}

// A name that is not UTF-8 would be listed under a real file's name and then
// have commands meant for it act on that file: it is left out instead, and
// said once on standard error however often the library is listed.
TEST_F(LibraryTest, NamesThatAreNotUtf8AreLeftOut) {
  // These three bytes are U+FFFD, the replacement character. Turning the invalid byte of the next
  // name into text yields the same character, so both files would carry one name.
  put("caf\xEF\xBF\xBD.pdf", "the real one");
  put("caf\xE9.pdf", "latin-1 name");
  // An invalid folder name leaves out everything below it, even files whose own names are fine.
  put("bad\xFF/inside.pdf");
  ::testing::internal::CaptureStderr();
  auto first = library_list_files(app(), db());
  auto second = library_list_files(app(), db());
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(paths_of(*first), std::vector<std::string>{"caf\xEF\xBF\xBD.pdf"});
  EXPECT_EQ(paths_of(*second), std::vector<std::string>{"caf\xEF\xBF\xBD.pdf"});
  size_t mentions = 0;
  // The message shows the left-out name with the replacement character, so searching for the real
  // file's name finds it. One hit over two listings means that it was said once.
  for (size_t at = said.find("caf\xEF\xBF\xBD.pdf"); at != std::string::npos;
       at = said.find("caf\xEF\xBF\xBD.pdf", at + 1))
    ++mentions;
  EXPECT_EQ(mentions, 1u) << said;

  // The trash follows the same rule, since the id it lists is the entry's name and is what later
  // commands are given.
  put(".trash/1__caf\xE9.pdf");
  put(".trash/2__caf\xEF\xBF\xBD.pdf");
  auto trash = library_trash_list(app());
  ASSERT_TRUE(trash.ok()) << trash.error();
  ASSERT_EQ(trash->size(), 1u);
  EXPECT_EQ((*trash)[0].id, "2__caf\xEF\xBF\xBD.pdf");
}

// Named pipes, sockets and devices are no files: never listed, never opened
// for reading (a pipe would hold the listing, and the database lock, forever).
TEST_F(LibraryTest, SpecialFilesAreNeitherListedNorOpened) {
  put("a.pdf");
  make_fifo(lib / "pipe.pdf");
  make_fifo(lib / "sub" / "pipe2.pdf");
  add_document("pipe.pdf");  // no hash yet: the listing would hash its file
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (lib / "sock.pdf").string();
  // The socket address holds a short array of fixed size. The strict comparison also leaves room
  // for the ending zero that the initialised struct already contains.
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Starts as a failure, so a call that never finishes cannot pass for a good listing.
  Result<std::vector<LibraryFile>> rows = fail("not listed");
  EXPECT_TRUE(returns_without_waiting(lib / "pipe.pdf", [&] { rows = library_list_files(app(), db()); }))
      << "the listing waited on a named pipe";
  ::close(sock);
  ASSERT_TRUE(rows.ok()) << rows.error();
  // pipe.pdf appears only because a document names it. The pipe in the subfolder and the socket
  // have no document and so no row.
  EXPECT_EQ(paths_of(*rows), (std::vector<std::string>{"a.pdf", "pipe.pdf"}));
  EXPECT_TRUE((*rows)[1].missing);  // the document's file is not there: a pipe stands in its place
  Result<std::string> hashed = fail("not hashed");
  EXPECT_TRUE(returns_without_waiting(lib / "pipe.pdf", [&] { hashed = file_content_hash(lib / "pipe.pdf"); }));
  ASSERT_FALSE(hashed.ok());
  EXPECT_EQ(hashed.error(), kNotAFile);
}

}  // namespace
}  // namespace quill::testing
