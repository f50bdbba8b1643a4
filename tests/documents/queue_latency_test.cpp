// The reading queue beside a reading that keeps the reader busy to its limit
// (the reader program's sleeping task stands in for a huge or broken file):
// the readings before it are filed and announced without waiting for it, a
// command finds each of them filed before the next one is read, and the App's
// stop ends the queue without waiting for it. And a file whose reading failed
// is read again once it changes, as a download that was still arriving.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "documents/pdf_sandbox.h"
#include "documents/reading_queue.h"
#include "documents_fixture.h"
#include "statement_pdf.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;
using testing::statement_pdf;

class QueueLatencyTest : public testing::DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    root = library();
  }
  void TearDown() override {
    // A test that failed half-way still ends its reader thread and its sleeping reading.
    app().request_stop();
    stop_reading_queue(app());
    DocumentsTest::TearDown();
  }
  void write_statement(const std::string& relative, int64_t opening = 100000) {
    statement_pdf(opening, {{"02/03", "Coffee Shop", -450}, {"03/03", "Salary March", 250000}}).write(root / relative);
  }
  // The paths named by the progress events so far, in order, with whether each was filed.
  std::vector<std::pair<std::string, bool>> answered() {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& e : t.platform->events())
      if (e.name == "documents://progress")
        out.emplace_back(e.payload["path"].get<std::string>(), !e.payload["filed"].is_null());
    return out;
  }
  // Waits, within a bound far beyond any reading's time, for `count` answers.
  bool wait_for_answers(size_t count) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (answered().size() < count) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // The reader program is asked to sleep, until it is ended, for `busy`.
  void keep_busy(const std::string& busy) {
    reader->TEST_set_task_hook(
        [busy](const std::string& queued) { return queued == busy ? ReaderTask::TEST_Sleep : ReaderTask::Read; });
  }
  std::filesystem::path root;
};

TEST_F(QueueLatencyTest, ReadingsBeforeABusyOneAreFiledAndTheStopDoesNotWaitForIt) {
  const std::vector<std::string> paths{"a.pdf", "b.pdf", "c.pdf", "busy.pdf", "d.pdf"};
  for (size_t i = 0; i < paths.size(); ++i) write_statement(paths[i], 100000 + static_cast<int64_t>(i));
  keep_busy("busy.pdf");
  ASSERT_TRUE(queue_add(app(), paths).ok());

  // The three before it are announced while the busy one is still read: its
  // limit is a minute away.
  ASSERT_TRUE(wait_for_answers(3)) << "the readings before the busy one were not announced";
  EXPECT_EQ(answered(), (std::vector<std::pair<std::string, bool>>{{"a.pdf", true}, {"b.pdf", true}, {"c.pdf", true}}));
  EXPECT_EQ(run_ok("documents_list").size(), 3u) << "a command sees every reading announced";
  EXPECT_EQ(run_ok("queue_status")["running"], true);

  // The way out gives the busy reading up instead of waiting for its limit.
  const auto asked = Clock::now();
  app().request_stop();
  stop_reading_queue(app());
  EXPECT_LT(Clock::now() - asked, kExtractWallLimit / 2) << "the stop waited for the busy reading";
  reader->TEST_set_task_hook(nullptr);

  // Nothing of the busy one is filed or announced, and nothing after it is read.
  EXPECT_EQ(answered().size(), 3u);
  EXPECT_EQ(event_names().back(), "documents://idle");
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents"), 3);
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents WHERE path IN ('busy.pdf', 'd.pdf')"), 0);
}

TEST_F(QueueLatencyTest, EachReadingIsFiledBeforeTheNextOneIsAnswered) {
  // At the moment a reading's answer is taken, a command sees every reading
  // before it filed: none waits in a transaction for the ones after it, and
  // the database is free between them. Each is announced by then unless its
  // run goes on with this answer, which was in before it was taken: where no
  // answer is in ahead, every one before it is announced. Which answers were
  // in is the reader program's to say; the test takes it as the queue saw it.
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> answered;  // none: the reader program says
  };
  for (const Case& c : {Case{"as the reader program answers", nullptr},
                        Case{"no answer in ahead", [](const std::string&) { return false; }}}) {
    SCOPED_TRACE(c.name);
    t.platform->clear_events();
    std::vector<std::string> paths;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}) {
      paths.push_back(std::string(c.answered ? "alone/" : "reader/") + name);
      std::filesystem::create_directories((root / paths.back()).parent_path());
      write_statement(paths.back(), 100000 + static_cast<int64_t>(paths.size()));
    }
    std::vector<std::pair<size_t, size_t>> seen;  // listed, announced
    std::vector<bool> joined;                     // each path taken, whether it joined the run
    const std::string folder = paths[0].substr(0, paths[0].find('/') + 1);
    reader->TEST_set_moment_hook([&](ReadingMoment moment, const std::string&) {
      if (moment != ReadingMoment::Answered) return;
      // From a thread of its own, as the window's commands run.
      size_t listed = 0;
      std::thread command([&] {
        for (const auto& row : run_ok("documents_list"))
          if (row["path"].get<std::string>().starts_with(folder)) ++listed;
      });
      command.join();
      seen.emplace_back(listed, answered().size());
    });
    reader->TEST_set_answered_hook(c.answered);
    reader->TEST_set_joining_hook([&](const std::string&, bool joins) { joined.push_back(joins); });
    ASSERT_TRUE(queue_add(app(), paths).ok());
    reader->TEST_wait_stopped();
    reader->TEST_set_moment_hook(nullptr);
    reader->TEST_set_answered_hook(nullptr);
    reader->TEST_set_joining_hook(nullptr);

    ASSERT_EQ(seen.size(), paths.size());
    ASSERT_EQ(joined.size(), paths.size());
    EXPECT_FALSE(joined[0]) << "the first reading has no run to join";
    if (c.answered) EXPECT_EQ(std::count(joined.begin(), joined.end(), true), 0) << "no answer was in ahead";
    size_t run_from = 0;  // the first reading of the run in progress
    for (size_t i = 0; i < seen.size(); ++i) {
      if (!joined[i]) run_from = i;
      EXPECT_EQ(seen[i].first, i) << "listed when the answer of " << paths[i] << " was taken";
      EXPECT_EQ(seen[i].second, run_from) << "announced when the answer of " << paths[i] << " was taken";
    }
    auto told = answered();
    ASSERT_EQ(told.size(), paths.size());
    for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i], std::make_pair(paths[i], true));
    EXPECT_EQ(number("SELECT COUNT(*) FROM documents WHERE verified = 1 AND path LIKE ?1", {folder + "%"}), 6);
  }
}

TEST_F(QueueLatencyTest, AFileWhoseReadingFailedIsReadAgainOnceItChanges) {
  // A statement still arriving: its first part only, which no PDF reader can
  // read; whether it has a record yet (a folder listing made one) or not.
  struct Case {
    const char* name;
    bool recorded;
  };
  for (const Case& c : {Case{"arriving.pdf", false}, Case{"listed.pdf", true}}) {
    SCOPED_TRACE(c.name);
    t.platform->clear_events();
    const std::string whole = statement_pdf(100000, {{"02/03", "Coffee Shop", -450}}).bytes();
    testing::write_file(root / c.name, whole.substr(0, whole.size() / 3));
    if (c.recorded) add_document({.id = std::string("doc-") + c.name, .path = c.name, .doc_type = std::nullopt});
    ASSERT_TRUE(queue_add(app(), {c.name}).ok());
    reader->TEST_wait_stopped();
    ASSERT_EQ(answered(), (std::vector<std::pair<std::string, bool>>{{c.name, false}}));

    // Unchanged, a check reads nothing again.
    recheck_read_files(app());
    reader->TEST_wait_stopped();
    EXPECT_EQ(answered().size(), 1u);

    // Whole now: the check after the change reads it.
    testing::write_file(root / c.name, whole);
    recheck_read_files(app());
    reader->TEST_wait_stopped();
    EXPECT_EQ(answered(), (std::vector<std::pair<std::string, bool>>{{c.name, false}, {c.name, true}}));
    EXPECT_EQ(number("SELECT COUNT(*) FROM documents WHERE path = ?1 AND verified = 1", {c.name}), 1);

    // Filed, it is no longer a failed reading: another check reads nothing.
    recheck_read_files(app());
    reader->TEST_wait_stopped();
    EXPECT_EQ(answered().size(), 2u);
  }
}

}  // namespace
}  // namespace quill
