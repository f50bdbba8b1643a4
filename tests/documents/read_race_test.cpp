// Files that change while the reading queue reads them, through the real
// queue, reader program and database: each file is replaced, rewritten in
// place (same size, same modification time), renamed over or truncated at
// one moment of its reading (the queue calls the test at each moment, so no
// case rests on timing), and every stored document must then be what a
// fresh reading of the bytes on disk gives. Files changed after they were
// filed are found by the recheck the watcher and the start ask for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "app/build_config.h"
#include "db/database.h"
#include "documents/pdf_reading.h"
#include "documents/reading_queue.h"
#include "documents/reread.h"
#include "documents_fixture.h"
#include "library/listing.h"
#include "library/watcher.h"
#include "statement_pdf.h"

namespace quill {
namespace {

using testing::statement_pdf;

enum class Mutation { Replace, RewriteInPlace, RenameOver, Truncate };
constexpr Mutation kMutations[] = {Mutation::Replace, Mutation::RewriteInPlace, Mutation::RenameOver,
                                   Mutation::Truncate};
constexpr ReadingMoment kMoments[] = {ReadingMoment::BeforeOpen, ReadingMoment::Opened, ReadingMoment::Lent,
                                      ReadingMoment::Answered};

const char* mutation_name(Mutation m) {
  switch (m) {
    case Mutation::Replace:
      return "replace";
    case Mutation::RewriteInPlace:
      return "rewrite in place";
    case Mutation::RenameOver:
      return "rename over";
    case Mutation::Truncate:
      return "truncate";
  }
  return "?";
}

const char* moment_name(ReadingMoment m) {
  switch (m) {
    case ReadingMoment::BeforeOpen:
      return "before open";
    case ReadingMoment::Opened:
      return "opened";
    case ReadingMoment::Lent:
      return "lent";
    case ReadingMoment::Answered:
      return "answered";
    case ReadingMoment::Proved:
      return "proved";
  }
  return "?";
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ReadRaceTest : public testing::DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    root = library();
  }

  // A statement of its own: every one has other figures and a payee numbered
  // with four digits, which a rewrite in place changes without changing the size.
  std::string statement_bytes() {
    const int n = ++made;
    char payee[32];
    std::snprintf(payee, sizeof payee, "Payee %04d", n);
    testing::TempDir scratch;
    statement_pdf(100000 + n * 1000, {{"02/03", payee, -450 - n}, {"03/03", "Salary March", 250000}})
        .write(scratch / "s.pdf");
    return slurp(scratch / "s.pdf");
  }
  void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }

  void mutate(const std::filesystem::path& p, Mutation m) {
    switch (m) {
      case Mutation::Replace: {
        // Same name, same inode, other bytes: written over through O_TRUNC.
        int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        const std::string bytes = statement_bytes();
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        break;
      }
      case Mutation::RewriteInPlace: {
        struct stat before {};
        ASSERT_EQ(::stat(p.c_str(), &before), 0);
        std::string bytes = slurp(p);
        const size_t at = bytes.find("Payee ");
        ASSERT_NE(at, std::string::npos);
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04d", 5000 + ++made);
        bytes.replace(at + 6, 4, digits);
        int fd = ::open(p.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        // The modification time put back as it was, to the nanosecond.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
        struct stat after {};
        ASSERT_EQ(::stat(p.c_str(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        break;
      }
      case Mutation::RenameOver: {
        const auto beside = p.parent_path() / (p.filename().string() + ".new");
        write_bytes(beside, statement_bytes());
        ASSERT_EQ(::rename(beside.c_str(), p.c_str()), 0);
        break;
      }
      case Mutation::Truncate: {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        ASSERT_EQ(::truncate(p.c_str(), st.st_size / 2), 0);
        break;
      }
    }
  }

  // The stored document at `relative` is what a fresh reading of its file
  // gives: the same text, rows that the text holds, the hash of the bytes on
  // disk; a file that cannot be read holds no text, rows or figures.
  void expect_matches_disk(const std::string& relative, const std::string& what) {
    SCOPED_TRACE(relative + " (" + what + ")");
    const auto full = root / relative;
    auto fresh = read_pdf(full.string(), std::nullopt);
    const auto id = text("SELECT id FROM documents WHERE path = ?1 AND deleted_at IS NULL", {relative});
    const auto stored_text = text(
        "SELECT x.text FROM documents d JOIN document_text x ON x.document_id = d.id WHERE d.path = ?1", {relative});
    if (!fresh.ok()) {
      EXPECT_EQ(stored_text, std::nullopt);
      if (id) {
        EXPECT_EQ(number("SELECT COUNT(*) FROM transactions WHERE document_id = ?1", {*id}), 0);
        EXPECT_EQ(text("SELECT closing_balance FROM documents WHERE id = ?1", {*id}), std::nullopt);
        EXPECT_EQ(text("SELECT content_hash FROM documents WHERE id = ?1", {*id}), *file_content_hash(full));
      }
      return;
    }
    ASSERT_TRUE(id.has_value()) << "a readable file has a record";
    EXPECT_EQ(stored_text, fresh->text);
    EXPECT_EQ(text("SELECT content_hash FROM documents WHERE id = ?1", {*id}), *file_content_hash(full));
    auto guard = with_database(*db);
    ASSERT_TRUE(guard.ok());
    int rows = 0;
    ASSERT_TRUE(guard->connection()
                    .each_row("SELECT description FROM transactions WHERE document_id = ?1", {*id},
                              [&](const Statement& row) {
                                ++rows;
                                EXPECT_NE(fresh->text.find(row.column_text(0)), std::string::npos)
                                    << row.column_text(0) << " is no row of the file";
                              })
                    .ok());
    EXPECT_EQ(rows, 2);
  }

  std::vector<nlohmann::json> progress() {
    std::vector<nlohmann::json> out;
    for (const auto& e : t.platform->events())
      if (e.name == "documents://progress") out.push_back(e.payload);
    return out;
  }

  std::filesystem::path root;
  int made = 0;
};

TEST_F(ReadRaceTest, EveryMutationAtEveryMomentOfAReadingBegunAheadIsFiledAsTheBytesOnDisk) {
  // One batch per moment; in it, four files are each changed once by one of
  // the four mutations, the first of the batch (not begun ahead) among them,
  // the rest begun ahead while the one before is filed. Each batch runs twice:
  // first over files never read, then again over their records after every
  // file was written anew.
  constexpr int kBatch = 8;
  int tried = 0;
  std::set<std::pair<int, int>> combinations;  // (moment, mutation)
  for (size_t mo = 0; mo < std::size(kMoments); ++mo) {
    const ReadingMoment moment = kMoments[mo];
    std::vector<std::string> paths;
    for (int i = 0; i < kBatch; ++i)
      paths.push_back("m" + std::to_string(mo) + "/statement-" + std::to_string(i) + ".pdf");
    // Positions 0, 2, 4 and 6 are changed; which mutation each gets turns with
    // the moment, so each mutation is also tried on the first of a batch.
    std::map<std::string, Mutation> planned;
    for (size_t k = 0; k < std::size(kMutations); ++k)
      planned[paths[2 * k]] = kMutations[(k + mo) % std::size(kMutations)];
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& p : paths) write_bytes(root / p, statement_bytes());
      std::set<std::string> done;
      reader->TEST_set_moment_hook([&](ReadingMoment m, const std::string& queued) {
        auto it = planned.find(queued);
        if (m != moment || it == planned.end() || done.count(queued)) return;
        done.insert(queued);
        mutate(root / queued, it->second);
      });
      t.platform->clear_events();
      ASSERT_TRUE(queue_add(app(), paths).ok());
      reader->TEST_wait_stopped();
      reader->TEST_set_moment_hook(nullptr);
      ASSERT_EQ(done.size(), planned.size()) << "every planned change was made at " << moment_name(moment);
      tried += static_cast<int>(done.size());
      auto p = progress();
      ASSERT_EQ(p.size(), paths.size());
      for (size_t i = 0; i < paths.size(); ++i)
        if (!planned.count(paths[i])) EXPECT_EQ(p[i]["filed"]["verified"], true) << p[i].dump();
      for (const auto& one : p)
        EXPECT_EQ(
            one["error"].is_string() ? one["error"].get<std::string>().find(kChangedWhileRead) : std::string::npos,
            std::string::npos)
            << one.dump();
      for (const auto& path : paths) {
        auto it = planned.find(path);
        const std::string what = it == planned.end() ? std::string("unchanged")
                                                     : std::string(mutation_name(it->second)) + " when " +
                                                           moment_name(moment) + ", pass " + std::to_string(pass);
        if (it != planned.end()) combinations.insert({static_cast<int>(mo), static_cast<int>(it->second)});
        expect_matches_disk(path, what);
      }
    }
  }
  EXPECT_EQ(tried, 32);
  EXPECT_EQ(combinations.size(), std::size(kMoments) * std::size(kMutations));
}

TEST_F(ReadRaceTest, AFileThatNeverStopsChangingIsAnsweredAndKeepsNoReading) {
  write_bytes(root / "busy.pdf", statement_bytes());
  reader->TEST_set_moment_hook([&](ReadingMoment m, const std::string& queued) {
    if (m == ReadingMoment::Answered) mutate(root / queued, Mutation::Replace);
  });
  ASSERT_TRUE(queue_add(app(), {"busy.pdf"}).ok());
  reader->TEST_wait_stopped();
  reader->TEST_set_moment_hook(nullptr);
  auto p = progress();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]["error"], "could not read " + (root / "busy.pdf").string() + ": " + kChangedWhileRead);
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents"), 0);
}

TEST_F(ReadRaceTest, AStatementIsProvedBeforeItsFilingHoldsTheDatabase) {
  // Proving a long statement takes longer than a command should wait: its
  // verdict is in hand while nothing holds the database and before anything
  // of it is filed, so a command answers then, and the filing that follows
  // keeps what the verdict proved.
  write_bytes(root / "a.pdf", statement_bytes());
  Database& db = app().state<Database>();
  int proved = 0;
  std::optional<int64_t> filed_then;
  reader->TEST_set_moment_hook([&](ReadingMoment m, const std::string&) {
    if (m != ReadingMoment::Proved) return;
    ++proved;
    // Asked from a thread of its own, as a command is; were the reader
    // holding the database here, this would never answer.
    std::thread([&] {
      auto guard = with_database(db);
      if (!guard.ok()) return;
      auto count = guard->connection().query_int64("SELECT COUNT(*) FROM documents");
      if (count.ok()) filed_then = *count;
    }).join();
  });
  ASSERT_TRUE(queue_add(app(), {"a.pdf"}).ok());
  reader->TEST_wait_stopped();
  reader->TEST_set_moment_hook(nullptr);
  EXPECT_EQ(proved, 1);
  EXPECT_EQ(filed_then, 0) << "nothing is filed before the verdict is in hand";
  ASSERT_EQ(progress().size(), 1u);
  EXPECT_EQ(progress()[0]["filed"]["verified"], true);
  EXPECT_EQ(number("SELECT COUNT(*) FROM transactions"), 2);
}

TEST_F(ReadRaceTest, AChangeOfModeAloneWhileReadIsNoChangeOfTheReading) {
  write_bytes(root / "a.pdf", statement_bytes());
  int opened = 0;
  reader->TEST_set_moment_hook([&](ReadingMoment m, const std::string& queued) {
    if (m == ReadingMoment::Opened) ++opened;
    if (m == ReadingMoment::Lent) ASSERT_EQ(::chmod((root / queued).c_str(), 0640), 0);
    if (m == ReadingMoment::Answered) ASSERT_EQ(::chmod((root / queued).c_str(), 0600), 0);
  });
  ASSERT_TRUE(queue_add(app(), {"a.pdf"}).ok());
  reader->TEST_wait_stopped();
  reader->TEST_set_moment_hook(nullptr);
  EXPECT_EQ(opened, 1) << "read once";
  ASSERT_EQ(progress().size(), 1u);
  EXPECT_EQ(progress()[0]["filed"]["verified"], true);
  expect_matches_disk("a.pdf", "mode changed");
}

TEST_F(ReadRaceTest, NothingOfAReadingIsKeptForOtherBytes) {
  // A statement a person confirmed, then replaced by a PDF with no table in
  // it, and another replaced by a file that is no PDF: neither keeps the old
  // figures, rows or text, as a reading of the same bytes would.
  write_bytes(root / "confirmed.pdf", statement_bytes());
  write_bytes(root / "gone.pdf", statement_bytes());
  ASSERT_TRUE(queue_add(app(), {"confirmed.pdf", "gone.pdf"}).ok());
  reader->TEST_wait_stopped();
  exec("UPDATE documents SET review = 'confirmed' WHERE path = 'confirmed.pdf'");
  testing::PdfBuilder letter;
  letter.page().text(50, 800, "Dear customer, your card is on its way.");
  letter.write(root / "confirmed.pdf");
  write_bytes(root / "gone.pdf", "these are no longer the bytes of a PDF\n");
  ASSERT_TRUE(queue_add(app(), {"confirmed.pdf", "gone.pdf"}).ok());
  reader->TEST_wait_stopped();
  expect_matches_disk("gone.pdf", "replaced by a file that is no PDF");
  EXPECT_EQ(nlohmann::json::parse(*text("SELECT checks FROM documents WHERE path = 'gone.pdf'"))["document"]["status"],
            "unreadable");
  const auto id = *text("SELECT id FROM documents WHERE path = 'confirmed.pdf'");
  EXPECT_EQ(number("SELECT COUNT(*) FROM transactions WHERE document_id = ?1", {id}), 0);
  EXPECT_NE(text("SELECT text FROM document_text WHERE document_id = ?1", {id})->find("your card is on its way"),
            std::string::npos);
  EXPECT_EQ(text("SELECT closing_balance FROM documents WHERE id = ?1", {id}), std::nullopt);
  EXPECT_EQ(text("SELECT content_hash FROM documents WHERE id = ?1", {id}), *file_content_hash(root / "confirmed.pdf"));
}

// The changes made after a file was filed, found by the recheck.
class RecheckTest : public ReadRaceTest {
 protected:
  std::vector<std::string> file_all() {
    std::vector<std::string> paths;
    for (size_t k = 0; k < std::size(kMutations); ++k) {
      paths.push_back("later/" + std::to_string(k) + ".pdf");
      write_bytes(root / paths.back(), statement_bytes());
    }
    paths.push_back("later/untouched.pdf");
    write_bytes(root / paths.back(), statement_bytes());
    EXPECT_TRUE(queue_add(app(), paths).ok());
    reader->TEST_wait_stopped();
    EXPECT_EQ(number("SELECT COUNT(*) FROM documents WHERE verified = 1"), static_cast<int64_t>(paths.size()));
    return paths;
  }
};

TEST_F(RecheckTest, EachChangeAfterFilingIsReadAgainAtTheNextStart) {
  auto paths = file_all();
  for (size_t k = 0; k < std::size(kMutations); ++k) mutate(root / paths[k], kMutations[k]);
  t.platform->clear_events();
  // This version has read the library already: only the check reads.
  exec("INSERT OR REPLACE INTO settings VALUES ('library_read_by_version', ?1)", {std::string(kAppVersion)});
  documents_after_open(app());
  reader->TEST_wait_stopped();
  std::set<std::string> read_again;
  for (const auto& e : progress()) read_again.insert(e["path"].get<std::string>());
  EXPECT_EQ(read_again, std::set<std::string>(paths.begin(), paths.end() - 1)) << "the untouched file is not read";
  for (size_t k = 0; k < paths.size(); ++k)
    expect_matches_disk(paths[k], k < std::size(kMutations) ? mutation_name(kMutations[k]) : "untouched");

  // Nothing changed since: a second check reads nothing.
  t.platform->clear_events();
  recheck_read_files(app());
  reader->TEST_wait_stopped();
  EXPECT_TRUE(progress().empty());
}

TEST_F(RecheckTest, TheWatcherSeesAFileWrittenInPlaceAfterItWasFiled) {
  auto paths = file_all();
  t.app->manage<LibraryWatcher>();
  ASSERT_TRUE(start_library_watcher(app(), root).ok());
  t.platform->clear_events();
  mutate(root / paths[1], Mutation::RewriteInPlace);
  // Waits for the condition, however long a loaded machine takes to deliver
  // it; the bound only keeps a lost event from hanging the run.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    bool seen = false;
    for (const auto& e : progress()) seen = seen || e["path"] == paths[1];
    if (seen) break;
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the watcher never asked for the file to be read again";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  {
    auto held = t.app->state<LibraryWatcher>().slot().lock(kWatcherBusy);
    ASSERT_TRUE(held.ok());
    (*held)->reset();
  }
  reader->TEST_wait_stopped();
  expect_matches_disk(paths[1], "rewrite in place, seen by the watcher");
}

}  // namespace
}  // namespace quill
