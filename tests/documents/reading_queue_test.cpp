// The full road on real files: statement PDFs made by the tests are queued,
// read on the reader thread, filed and listed, with the progress, change and
// idle events in order; a locked PDF is opened with its password; scans and
// files that are not PDFs are filed or reported.
#include "documents/reading_queue.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include "base/sync.h"
#include "documents/pdf_sandbox.h"
#include "documents/reading.h"
#include "documents/reread.h"
#include "documents_fixture.h"
#include "statement_pdf.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::PdfBuilder;
using testing::statement_pdf;

class QueueTest : public testing::DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    root = library();
  }
  void write_statement(const std::string& relative) {
    std::filesystem::create_directories((root / relative).parent_path());
    statement_pdf(100000, {{"02/03", "Coffee Shop", -450}, {"03/03", "Salary March", 250000}}).write(root / relative);
  }
  // The progress payloads, in order.
  std::vector<nlohmann::json> progress() {
    std::vector<nlohmann::json> out;
    for (const auto& e : t.platform->events())
      if (e.name == "documents://progress") out.push_back(e.payload);
    return out;
  }
  nlohmann::json queue(const std::vector<std::string>& paths) {
    auto status = run_ok("queue_add", {{"paths", paths}});
    reader->TEST_wait_stopped();
    return status;
  }
  std::filesystem::path root;
};

TEST_F(QueueTest, FullRoadFilesEachPathWithEventsInOrder) {
  write_statement("bank/2024-03.pdf");
  PdfBuilder scan;
  scan.page().image();
  scan.write(root / "scan.pdf");
  testing::write_file(root / "notes.md", "# not a pdf\n");
  queue({"bank/2024-03.pdf", "scan.pdf", "notes.md", "missing.pdf"});

  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i) {
    expected.push_back("documents://progress");
    expected.push_back("data://changed");
  }
  expected.push_back("documents://idle");
  EXPECT_EQ(event_names(), expected);
  // A filing tells the rows it changed: to the documents list that is the
  // whole change. A failure tells none, and is a change of the documents.
  EXPECT_EQ(t.platform->events()[1].payload, (nlohmann::json{"filed", "accounts", "sharing"}));
  EXPECT_EQ(t.platform->events()[5].payload, (nlohmann::json{"documents", "accounts", "sharing"}));

  auto p = progress();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0]["path"], "bank/2024-03.pdf");
  EXPECT_EQ(p[0]["remaining"], 3);
  EXPECT_EQ(p[0]["error"], nullptr);
  EXPECT_EQ(p[0]["filed"]["verified"], true);
  EXPECT_EQ(p[0]["filed"]["transactions"], 2);
  EXPECT_EQ(p[1]["filed"]["is_scan"], true);
  EXPECT_EQ(p[2]["filed"], nullptr);
  EXPECT_EQ(p[2]["error"].get<std::string>().rfind("could not read ", 0), 0u);
  EXPECT_NE(p[2]["error"].get<std::string>().find("Not a PDF: "), std::string::npos);
  EXPECT_EQ(p[3]["error"], "path does not exist");
  EXPECT_EQ(p[3]["remaining"], 0);

  auto list = run_ok("documents_list");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(p[0]["rows"], nlohmann::json::array({list[0]}));
  EXPECT_EQ(p[1]["rows"], nlohmann::json::array({list[1]}));
  EXPECT_FALSE(p[2].contains("rows"));
  EXPECT_EQ(list[0]["path"], "bank/2024-03.pdf");
  EXPECT_EQ(list[0]["doc_date"], "2024-03-31");
  EXPECT_EQ(list[0]["closing_balance"], "3495.50");
  EXPECT_EQ(list[0]["account_number"], "1234 5678 9012");
  EXPECT_EQ(list[0]["transactions"], 2);
  EXPECT_EQ(run_ok("queue_status"), (nlohmann::json{{"remaining", 0}, {"running", false}}));

  auto found = run_ok("documents_search", {{"query", "salary"}});
  EXPECT_EQ(found["transactions"]["total"], 1);
  EXPECT_EQ(found["transactions"]["items"][0]["description"], "Salary March");
}

// At each force of the records' log: how many filings had been told, and how
// many documents were filed.
testing::FakePlatform* g_told_on = nullptr;
std::function<int64_t()> g_filed_now;
std::vector<std::pair<size_t, int64_t>> g_at_force;

int log_force_seen(int fd) {
  char target[PATH_MAX] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n > 0 && std::string_view(target, static_cast<size_t>(n)).ends_with("-wal")) {
    size_t told = 0;
    for (const auto& e : g_told_on->events()) told += e.name == "documents://progress" ? 1 : 0;
    g_at_force.emplace_back(told, g_filed_now());
  }
  return ::fsync(fd);
}

TEST_F(QueueTest, FilingsAnsweredTogetherAreForcedOnceAndEachIsToldAfterItInOrder) {
  // Which readings begun ahead count as answered when the one before is
  // filed: those join its run, and the run is forced once and then told.
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> answered;
    std::vector<std::pair<size_t, int64_t>> at_force;  // told, filed
  };
  const std::vector<Case> cases{
      {"none answered ahead: each forced and told alone",
       [](const std::string&) { return false; },
       {{0, 1}, {1, 2}, {2, 3}}},
      {"every one answered ahead: one force, then all told", [](const std::string&) { return true; }, {{0, 3}}},
      {"the second answered ahead", [](const std::string& p) { return p.ends_with("b.pdf"); }, {{0, 2}, {2, 3}}},
      {"the third answered ahead", [](const std::string& p) { return p.ends_with("c.pdf"); }, {{0, 1}, {1, 3}}},
  };
  auto level = [&] { return number("PRAGMA synchronous"); };
  const int64_t own = level();
  g_told_on = t.platform;
  // Each round reads files of its own folder, so that what it files is counted apart.
  std::string folder;
  g_filed_now = [&] {
    return number("SELECT COUNT(*) FROM documents WHERE verified = 1 AND path LIKE ?1", {folder + "/%"});
  };
  auto three = [&](const std::string& name) {
    folder = name;
    std::vector<std::string> paths;
    for (const char* file : {"a.pdf", "b.pdf", "c.pdf"}) {
      write_statement(folder + "/" + file);
      paths.push_back(folder + "/" + file);
    }
    t.platform->clear_events();
    g_at_force.clear();
    return paths;
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const auto paths = three("run" + std::to_string(i));
    reader->TEST_set_answered_hook(c.answered);
    TEST_set_file_fsync(&log_force_seen);
    queue(paths);
    TEST_set_file_fsync(nullptr);
    reader->TEST_set_answered_hook(nullptr);
    EXPECT_EQ(g_at_force, c.at_force);
    // Each path is told once, in the order taken, its change after it.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"documents://progress", "data://changed", "documents://progress",
                                                       "data://changed", "documents://progress", "data://changed",
                                                       "documents://idle"}));
    std::vector<std::string> told;
    for (const auto& p : progress()) {
      EXPECT_EQ(p["error"], nullptr) << p;
      told.push_back(p["path"].get<std::string>());
    }
    EXPECT_EQ(told, paths);
  }

  // Left to the reader program, whatever it has answered by then: every
  // filing is forced before it is told, and none is told at a force.
  const auto paths = three("real");
  TEST_set_file_fsync(&log_force_seen);
  queue(paths);
  TEST_set_file_fsync(nullptr);
  ASSERT_FALSE(g_at_force.empty());
  size_t forced = 0;
  for (const auto& [told, filed] : g_at_force) {
    EXPECT_EQ(told, forced) << "a force began before the run forced last was told, or after more was told";
    forced = static_cast<size_t>(filed);
  }
  EXPECT_EQ(forced, 3u);
  EXPECT_EQ(progress().size(), 3u);
  EXPECT_EQ(level(), own) << "the filings leave the connection forcing every commit of the commands";
}

TEST_F(QueueTest, AFilingTellsTheRowsWhoseMarksItCanChange) {
  // A statement's twin marks come of the earlier statements of its date: a
  // filing tells its own row and, when the twin scan sees it otherwise than
  // before, those after it of its date. Each told row is the list's own.
  write_statement("bank/2024-03.pdf");
  write_statement("copies/2024-03.pdf");
  std::filesystem::create_directories(root / "bank");
  statement_pdf(100000, {{"02/04", "Rent", -90000}}, "1234 5678 9012", "04").write(root / "bank/2024-04.pdf");
  const std::vector<std::string> paths{"bank/2024-04.pdf", "bank/2024-03.pdf", "copies/2024-03.pdf"};
  using Told = std::vector<std::set<std::string>>;
  struct Round {
    const char* what;
    std::function<void()> before;
    // Told by each progress besides its own row, and what it may be told
    // besides those.
    Told besides, perhaps;
    bool copy_is_twin;
  };
  const std::vector<Round> rounds = {
      // The copy, filed after the first, is marked its twin. Whether the first
      // is told the copy's row depends on whether both were filed together.
      {"first filing", [] {}, {{}, {}, {}}, {{}, {"copies/2024-03.pdf"}, {}}, true},
      {"read again as they were", [] {}, {{}, {}, {}}, {}, true},
      {"the first read again with other rows",
       [&] {
         statement_pdf(100000, {{"02/03", "Rent", -90000}}).write(root / "bank/2024-03.pdf");
       },
       {{}, {"copies/2024-03.pdf"}, {}},
       {},
       false},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.what);
    round.before();
    t.platform->clear_events();
    queue(paths);
    const auto list = run_ok("documents_list");
    ASSERT_EQ(list.size(), 3u);
    auto p = progress();
    ASSERT_EQ(p.size(), 3u);
    for (size_t i = 0; i < p.size(); ++i) {
      ASSERT_TRUE(p[i].contains("rows")) << p[i].dump();
      std::set<std::string> told;
      for (const auto& row : p[i]["rows"]) {
        told.insert(row["path"].get<std::string>());
        const auto same =
            std::find_if(list.begin(), list.end(), [&](const auto& r) { return r["path"] == row["path"]; });
        ASSERT_NE(same, list.end());
        EXPECT_EQ(row, *same);
      }
      EXPECT_TRUE(told.contains(paths[i]));
      told.erase(paths[i]);
      if (i < round.perhaps.size())
        for (const auto& path : round.perhaps[i]) told.erase(path);
      EXPECT_EQ(told, round.besides[i]) << i;
    }
    const auto copy =
        std::find_if(list.begin(), list.end(), [](const auto& r) { return r["path"] == "copies/2024-03.pdf"; });
    if (!round.copy_is_twin) {
      EXPECT_TRUE((*copy)["duplicate_of"].is_null()) << copy->dump();
      EXPECT_EQ((*copy)["same_date_as"], "bank/2024-03.pdf");
    } else {
      ASSERT_TRUE((*copy)["duplicate_of"].is_object()) << copy->dump();
      EXPECT_EQ((*copy)["duplicate_of"]["path"], "bank/2024-03.pdf");
    }
  }
}

TEST_F(QueueTest, AStatementReadAgainTellsTheRowsOfTheDateItLeft) {
  write_statement("bank/a.pdf");
  std::filesystem::create_directories(root / "other");
  statement_pdf(5000, {{"04/03", "Tea", -300}}, "9999 8888 7777").write(root / "other/b.pdf");
  queue({"bank/a.pdf", "other/b.pdf"});
  // The same file now prints April: March keeps the other statement alone.
  statement_pdf(100000, {{"02/04", "Rent", -90000}}, "1234 5678 9012", "04").write(root / "bank/a.pdf");
  t.platform->clear_events();
  queue({"bank/a.pdf"});
  const auto list = run_ok("documents_list");
  auto p = progress();
  ASSERT_EQ(p.size(), 1u);
  ASSERT_TRUE(p[0].contains("rows")) << p[0].dump();
  std::set<std::string> told;
  for (const auto& row : p[0]["rows"]) told.insert(row["path"].get<std::string>());
  EXPECT_EQ(told, (std::set<std::string>{"bank/a.pdf", "other/b.pdf"}));
  for (const auto& row : p[0]["rows"]) {
    const auto same = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r["path"] == row["path"]; });
    ASSERT_NE(same, list.end());
    EXPECT_EQ(row, *same);
  }
}

TEST_F(QueueTest, ABatchIsReadByOneReaderProgram) {
  // A reader program that notes each start before it becomes the real one.
  const char* real = std::getenv(kPdfReaderVariable);
  ASSERT_NE(real, nullptr);
  const std::string saved = real;
  testing::TempDir scratch;
  const auto starts = scratch / "starts";
  const auto counting = scratch / "counting-reader";
  testing::write_file(counting, "#!/bin/sh\necho start >> '" + starts.string() + "'\nexec '" + saved + "' \"$@\"\n");
  std::filesystem::permissions(counting, std::filesystem::perms::owner_all);
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) {
    paths.push_back("bank/" + std::to_string(i) + ".pdf");
    write_statement(paths.back());
  }
  ::setenv(kPdfReaderVariable, counting.c_str(), 1);
  queue(paths);
  ::setenv(kPdfReaderVariable, saved.c_str(), 1);

  auto p = progress();
  ASSERT_EQ(p.size(), 5u);
  for (const auto& one : p) EXPECT_EQ(one["filed"]["verified"], true) << one.dump();
  std::ifstream in(starts);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "start\n");
}

TEST_F(QueueTest, SamePathTwiceIsFiledTwice) {
  write_statement("s.pdf");
  queue({"s.pdf", "s.pdf"});
  auto p = progress();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]["path"], p[1]["path"]);
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents"), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM transactions"), 2);
}

TEST_F(QueueTest, AMissingFileAmongTheBatchIsAnsweredInItsTurn) {
  // The files after it are begun ahead only once its turn has come; each is
  // answered in queue order, a statement read twice filed twice.
  write_statement("a.pdf");
  write_statement("b.pdf");
  write_statement("c.pdf");
  queue({"a.pdf", "gone.pdf", "b.pdf", "b.pdf", "c.pdf"});
  auto p = progress();
  ASSERT_EQ(p.size(), 5u);
  const std::vector<std::string> paths{"a.pdf", "gone.pdf", "b.pdf", "b.pdf", "c.pdf"};
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i]["path"], paths[i]);
    EXPECT_EQ(p[i]["remaining"], 4 - i);
    if (i == 1)
      EXPECT_EQ(p[i]["error"], "path does not exist");
    else
      EXPECT_EQ(p[i]["filed"]["verified"], true) << p[i].dump();
  }
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents"), 3);
  EXPECT_EQ(number("SELECT COUNT(*) FROM transactions"), 6);
}

TEST_F(QueueTest, ADocumentThatCannotBeFiledIsAnsweredAloneAndTheOthersAreKept) {
  // The record the database refuses is rolled back without the ones around
  // it, and each is answered in its turn.
  const std::vector<std::string> paths{"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"};
  for (const auto& path : paths) write_statement(path);
  exec(
      "CREATE TRIGGER refuse_c BEFORE INSERT ON documents WHEN NEW.path = 'c.pdf' "
      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  queue(paths);
  auto p = progress();
  ASSERT_EQ(p.size(), paths.size());
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i]["path"], paths[i]);
    if (paths[i] == "c.pdf") {
      EXPECT_EQ(p[i]["filed"], nullptr);
      EXPECT_NE(p[i]["error"].get<std::string>().find("refused by the test"), std::string::npos) << p[i].dump();
    } else {
      EXPECT_EQ(p[i]["filed"]["verified"], true) << p[i].dump();
    }
  }
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents WHERE path <> 'c.pdf'"), 4);
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents WHERE path = 'c.pdf'"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM transactions"), 8);
  EXPECT_EQ(number("SELECT COUNT(*) FROM action_log WHERE target = 'c.pdf'"), 0);
}

TEST_F(QueueTest, WhenTheDatabaseUndoesAWholeFilingEachAnswerSaysWhatWasKept) {
  // A refusal that undoes the whole transaction, as a full disk does: every
  // document is announced as filed exactly when its record and rows are there,
  // and none filed before it is undone with it.
  const std::vector<std::string> paths{"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"};
  for (const auto& path : paths) write_statement(path);
  exec(
      "CREATE TRIGGER undo_c BEFORE INSERT ON documents WHEN NEW.path = 'c.pdf' "
      "BEGIN SELECT RAISE(ROLLBACK, 'undone by the test'); END");
  queue(paths);
  auto p = progress();
  ASSERT_EQ(p.size(), paths.size());
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i]["path"], paths[i]);
    const bool announced = !p[i]["filed"].is_null();
    EXPECT_EQ(announced, paths[i] != "c.pdf" && p[i]["error"].is_null()) << p[i].dump();
    const int64_t rows = number(
        "SELECT COUNT(*) FROM transactions t JOIN documents d ON d.id = t.document_id WHERE d.path = ?1", {paths[i]});
    EXPECT_EQ(rows, announced ? 2 : 0) << p[i].dump();
  }
  EXPECT_NE(p[2]["error"].get<std::string>().find("undone by the test"), std::string::npos) << p[2].dump();
  EXPECT_EQ(p[4]["filed"]["verified"], true) << "a document after the undone filing is filed on its own";
}

TEST_F(QueueTest, LockedDatabaseAnswersBusyForEveryPath) {
  write_statement("s.pdf");
  lock_database();
  queue({"s.pdf", "s.pdf"});
  auto p = progress();
  ASSERT_EQ(p.size(), 2u) << "one progress event per path";
  for (const auto& e : p) EXPECT_EQ(e["error"], "database is busy");
}

TEST_F(QueueTest, EmptyListStillRunsAndGoesIdle) {
  EXPECT_EQ(queue({})["remaining"], 0);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"documents://idle"}));
}

TEST_F(QueueTest, APathAddedWhileTheThreadClosesIsReadByItBeforeItSaysIdle) {
  // The moment the thread has found the queue empty and ended its reader, a
  // new batch arrives: the same thread reads it, one thread in all, and the
  // only "idle" comes after the new batch's progress.
  write_statement("a.pdf");
  write_statement("b.pdf");
  bool added = false;
  reader->TEST_set_closing_hook([&] {
    if (added) return;
    added = true;
    EXPECT_TRUE(queue_add(app(), {"b.pdf"}).ok());
  });
  queue({"a.pdf"});
  reader->TEST_set_closing_hook(nullptr);
  ASSERT_TRUE(added);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"documents://progress", "data://changed", "documents://progress",
                                                     "data://changed", "documents://idle"}));
  EXPECT_EQ(reader->TEST_most_threads(), 1);
  auto p = progress();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1]["path"], "b.pdf");
  EXPECT_EQ(p[1]["filed"]["verified"], true);
}

TEST_F(QueueTest, TheAppsStopEndsTheBatchOnceTheFileBeingReadIsFiled) {
  // The stop comes while the third statement is read: it is still filed and
  // announced, the ones after it are dropped, and the thread ends and is joined.
  const std::vector<std::string> paths{"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"};
  for (const auto& path : paths) write_statement(path);
  reader->TEST_set_moment_hook([&](ReadingMoment moment, const std::string& queued) {
    if (moment == ReadingMoment::Answered && queued == "c.pdf") app().request_stop();
  });
  ASSERT_TRUE(queue_add(app(), paths).ok());
  // The way out: waits for the file being read, then joins.
  stop_reading_queue(app());
  reader->TEST_set_moment_hook(nullptr);

  auto p = progress();
  ASSERT_EQ(p.size(), 3u);
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i]["path"], paths[i]);
    EXPECT_EQ(p[i]["filed"]["verified"], true) << p[i].dump();
  }
  EXPECT_EQ(event_names().back(), "documents://idle");
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents"), 3);
  EXPECT_EQ(run_ok("queue_status"), (nlohmann::json{{"remaining", 0}, {"running", false}}));

  // Past the stop nothing more is read: the paths wait, no thread starts.
  t.platform->clear_events();
  EXPECT_EQ(run_ok("queue_add", {{"paths", {"d.pdf"}}}), (nlohmann::json{{"remaining", 1}, {"running", false}}));
  recheck_read_files(app());
  stop_reading_queue(app());
  EXPECT_TRUE(t.platform->events().empty());
  EXPECT_EQ(reader->TEST_most_threads(), 1);
}

TEST_F(QueueTest, ARecheckAfterTheAppsStopHashesNothing) {
  write_statement("a.pdf");
  queue({"a.pdf"});
  testing::write_file(root / "a.pdf", "other bytes");
  std::unordered_map<std::string, FileIdentity> verified;
  EXPECT_EQ(files_read_from_other_bytes(app(), verified), std::vector<std::string>{"a.pdf"});
  // Past the stop no file is hashed: the rest waits for the next start.
  app().request_stop();
  EXPECT_TRUE(files_read_from_other_bytes(app(), verified).empty());
}

TEST_F(QueueTest, ARecheckAskedOfABrokenQueueAsksNothing) {
  reader->TEST_queue().TEST_mark_broken();
  recheck_read_files(app());
  reader->TEST_wait_stopped();
  EXPECT_TRUE(event_names().empty());
}

TEST_F(QueueTest, OutsidePathsAreRefusedAsKeys) {
  queue({"../x.pdf", "/etc/passwd"});
  auto p = progress();
  ASSERT_EQ(p.size(), 2u) << "one progress event per path";
  for (const auto& e : p) EXPECT_EQ(e["error"], "path is outside the granted folder");
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents"), 0);
}

TEST_F(QueueTest, BrokenQueueLockIsBusy) {
  reader->TEST_queue().TEST_mark_broken();
  EXPECT_EQ(run_error("queue_add", {{"paths", {"a.pdf"}}}), "the queue is busy");
  EXPECT_EQ(run_error("queue_status"), "the queue is busy");
  clear_reading_queue(app());
}

TEST_F(QueueTest, ClearDropsWaitingPaths) {
  {
    auto held = reader->TEST_queue().lock(kQueueBusy);
    (*held)->paths.push_back("a.pdf");
  }
  clear_reading_queue(app());
  EXPECT_EQ(run_ok("queue_status")["remaining"], 0);
}

TEST_F(QueueTest, LockedPdfOpensWithItsPassword) {
  write_statement("plain.pdf");
  ASSERT_TRUE(testing::encrypt_with_qpdf((root / "plain.pdf").string(), (root / "locked.pdf").string(), "s3cret"));
  queue({"locked.pdf"});
  auto p = progress();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]["filed"]["is_locked"], true);
  EXPECT_EQ(p[0]["filed"]["doc_type"], "unknown");

  t.platform->clear_events();
  EXPECT_EQ(run_error("documents_unlock", {{"relative", "locked.pdf"}, {"password", "wrong"}}),
            "That password did not open it.");
  EXPECT_TRUE(event_names().empty());
  auto filed = run_ok("documents_unlock", {{"relative", "locked.pdf"}, {"password", "s3cret"}});
  EXPECT_EQ(filed["verified"], true);
  EXPECT_EQ(filed["transactions"], 2);
  // Read again without the password, the stored reading is kept.
  t.platform->clear_events();
  queue({"locked.pdf"});
  EXPECT_EQ(progress()[0]["filed"]["is_locked"], false);
  EXPECT_EQ(progress()[0]["filed"]["transactions"], 2);
  EXPECT_EQ(number("SELECT COUNT(*) FROM action_log WHERE detail LIKE '%s3cret%' OR target LIKE '%s3cret%'"), 0);
}

class ReadCommandsTest : public QueueTest {};

TEST_F(ReadCommandsTest, ReadNowAndRefusals) {
  write_statement("s.pdf");
  auto filed = run_ok("documents_read", {{"relative", "s.pdf"}});
  EXPECT_EQ(filed["path"], "s.pdf");
  EXPECT_EQ(filed["verified"], true);
  testing::write_file(root / "n.md", "hello");
  EXPECT_NE(run_error("documents_read", {{"relative", "n.md"}}).find("Not a PDF: "), std::string::npos);
  testing::write_file(root.parent_path() / "outside.pdf", "x");
  lock_database();
  EXPECT_EQ(run_error("documents_read", {{"relative", "../outside.pdf"}}), "path is outside the granted folder");
  EXPECT_EQ(run_error("documents_read", {{"relative", "s.pdf"}}), kLockedSentence);
}

TEST_F(ReadCommandsTest, SetType) {
  const struct {
    const char* given;
    const char* stored;
    const char* detail;
  } kCases[] = {{" BANK_STATEMENT ", "bank_statement", "moved to Bank statements"},
                {"bill", "unknown", "moved to Unsorted"},
                {"attachment", "attachment", "moved to Attachments"}};
  for (const auto& c : kCases) {
    auto id = run_ok("documents_set_type", {{"relative", "nowhere/x.pdf"}, {"docType", c.given}});
    EXPECT_EQ(text("SELECT doc_type FROM documents WHERE id = ?1", {id.get<std::string>()}), c.stored);
    EXPECT_EQ(text("SELECT detail FROM action_log ORDER BY rowid DESC LIMIT 1"), c.detail);
  }
  exec("UPDATE documents SET deleted_at = 'x'");
  auto old = *text("SELECT id FROM documents");
  EXPECT_EQ(run_ok("documents_set_type", {{"relative", "nowhere/x.pdf"}, {"docType", "note"}}), old);
  EXPECT_EQ(text("SELECT deleted_at FROM documents"), std::nullopt);
  EXPECT_EQ(run_error("documents_set_type", {{"relative", "/abs.pdf"}, {"docType", "note"}}),
            "path is outside the granted folder");
  EXPECT_EQ(run_ok("document_types").size(), 4u);
}

TEST_F(ReadCommandsTest, RestoreReadsTheDiscardedStatementAgain) {
  // A statement without a running balance, stored for review and discarded.
  PdfBuilder b;
  b.page().text(50, 800, "Period 01/01/2024 to 31/01/2024");
  b.text(50, 786, "Opening balance").right_text(300, 786, "1,000.00");
  b.text(50, 772, "Closing balance").right_text(300, 772, "1,050.00");
  b.text(50, 758, "Money in").right_text(300, 758, "100.00");
  b.text(50, 744, "Transactions");
  b.text(50, 730, "02/01/2024").text(110, 730, "Coffee").right_text(530, 730, "-20.00");
  b.text(50, 716, "01/01/2024").text(110, 716, "Tea").right_text(530, 716, "-30.00");
  b.text(50, 702, "03/01/2024").text(110, 702, "Salary").right_text(530, 702, "100.00");
  b.write(root / "pair.pdf");
  auto filed = run_ok("documents_read", {{"relative", "pair.pdf"}});
  ASSERT_EQ(text("SELECT review FROM documents"), "unchecked") << filed.dump();
  ASSERT_EQ(run_ok("documents_discard", {{"relative", "pair.pdf"}}), nullptr);
  auto restored = run_ok("documents_restore", {{"relative", "pair.pdf"}});
  EXPECT_EQ(restored["transactions"], 3);
  EXPECT_EQ(text("SELECT review FROM documents"), "unchecked");
  EXPECT_EQ(number("SELECT COUNT(*) FROM action_log WHERE detail = 'read a discarded statement again'"), 1);
}

class RereadTest : public QueueTest {};

TEST_F(RereadTest, OncePerVersionInPathOrder) {
  auto guard_setting = [&](const char* v) {
    exec("DELETE FROM settings");
    if (v) exec("INSERT INTO settings VALUES ('library_read_by_version', ?1)", {std::string(v)});
  };
  write_statement("b.PDF");
  write_statement("a.pdf");
  add_document({.id = "1", .path = "b.PDF", .doc_type = "attachment"});
  add_document({.id = "2", .path = "a.pdf", .doc_type = std::nullopt});
  add_document({.id = "3", .path = "gone.pdf"});
  add_document({.id = "4", .path = "n.md", .doc_type = "note"});
  add_document({.id = "5", .path = "trashed.pdf"});
  add_document({.id = "6", .path = "kept.pdf"});
  exec("UPDATE documents SET deleted_at = 'x' WHERE id = '5'");
  exec("UPDATE documents SET file_deleted_at = 'x' WHERE id = '6'");
  write_statement("trashed.pdf");
  write_statement("kept.pdf");

  guard_setting(nullptr);
  ::testing::internal::CaptureStderr();
  reread_library_after_update_as(app(), "1.0.0");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(text("SELECT value FROM settings"), "1.0.0");
  reread_library_after_update_as(app(), "1.0.0");
  reader->TEST_wait_stopped();
  EXPECT_TRUE(progress().empty());

  ::testing::internal::CaptureStderr();
  reread_library_after_update_as(app(), "1.1.0");
  reader->TEST_wait_stopped();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "re-reading 2 documents after an update\n");
  auto p = progress();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]["path"], "a.pdf");
  EXPECT_EQ(p[1]["path"], "b.PDF");
  EXPECT_EQ(p[1]["filed"]["doc_type"], "attachment");
  EXPECT_EQ(text("SELECT value FROM settings"), "1.1.0");
}

TEST_F(RereadTest, LockedDatabaseIsReportedOnStandardError) {
  lock_database();
  ::testing::internal::CaptureStderr();
  reread_library_after_update_as(app(), "9.9.9");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string("could not re-read after the update: ") + kLockedSentence + "\n");
}

}  // namespace
}  // namespace quill

#include "app/build_config.h"
#include "documents/documents_startup.h"
#include "vault/unlock_hooks.h"

namespace quill {
namespace {

TEST(DocumentsStartup, CreatesTheQueueAndReReadsAfterAnUnlock) {
  testing::TestApp t;
  auto conn = open_and_migrate(*t.app, nullptr);
  ASSERT_TRUE(conn.ok());
  t.app->manage<Database>(std::move(*conn));
  StartupHooks hooks;
  install_documents_startup(hooks);
  ASSERT_TRUE(hooks.manage_reader && hooks.stop_reader);
  hooks.manage_reader(*t.app);
  EXPECT_NE(t.app->try_state<Reader>(), nullptr);
  // The vault's hook, as the composition builds it, runs the re-read: a first run stores the version.
  reread_after_update(*t.app);
  {
    auto guard = with_database(t.app->state<Database>());
    auto stored = read_setting(guard->connection(), kLibraryReadByVersion);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(*stored, std::optional<std::string>(kAppVersion));
  }
  // A reading the re-read started ends before the App it reads for goes.
  t.app->state<Reader>().TEST_wait_stopped();
}

}  // namespace
}  // namespace quill
