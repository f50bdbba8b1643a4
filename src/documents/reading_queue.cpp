#include "documents/reading_queue.h"

#include <cstdio>
#include <deque>
#include <system_error>
#include <thread>

#include "app/change_events.h"
#include "app/time_text.h"
#include "db/database.h"
#include "documents/filing.h"
#include "documents/library_access.h"
#include "documents/pdf_reading.h"

namespace quill {
namespace {

struct Progress {
  std::string path;
  uint64_t remaining = 0;
  std::optional<FiledDocument> filed;
  std::optional<std::string> error;
};

nlohmann::ordered_json progress_json(const Progress& p) {
  nlohmann::ordered_json j{{"path", p.path}, {"remaining", p.remaining}, {"filed", nullptr}, {"error", nullptr}};
  if (p.filed) j["filed"] = *p.filed;
  if (p.error) j["error"] = *p.error;
  return j;
}

// The next queued files, begun while the one before them is read and filed:
// as many as the reader reads at a time, so that a child is always reading
// while the thread files. It is only a head start: each path is still taken
// off the queue in its turn, and what was begun is used only when that turn
// comes to the same path resolved to the same file (a restore that empties
// the queue meanwhile leaves it unused).
struct Ahead {
  std::string queued;
  std::string resolved;
  BegunPdfReading begun;
};
using AheadList = std::deque<Ahead>;

void drop(Ahead& ahead, PdfReaderProcess& pdf_reader) {
  drop_pdf_reading(ahead.begun, pdf_reader);
}

void drop_all(AheadList& ahead, PdfReaderProcess& pdf_reader) {
  for (auto& a : ahead) drop(a, pdf_reader);
  ahead.clear();
}

// Begins the readings of the paths that follow those already begun in the
// queue, without taking them, until kReadingsAtOnce are begun.
void begin_next(App& app, Reader& reader, PdfReaderProcess& pdf_reader, AheadList& ahead) {
  while (ahead.size() < kReadingsAtOnce) {
    std::string next;
    {
      auto held = reader.waiting().try_lock_unbroken();
      if (!held || (*held)->size() <= ahead.size()) return;
      next = (**held)[ahead.size()];
    }
    auto resolved = resolve_in_library(app, next);
    // A path that cannot be resolved is answered in its turn; the ones after
    // it wait for theirs.
    if (!resolved.ok()) return;
    Ahead a{next, resolved->string(), {}};
    a.begun = begin_pdf_reading(a.resolved, std::nullopt, pdf_reader);
    ahead.push_back(std::move(a));
  }
}

// Reads and files one queued path; the answer is the filing or the sentence.
// `ahead` holds this path's reading first when it was begun before, and
// becomes the following paths'.
Result<FiledDocument> read_and_file(App& app, Reader& reader, const std::string& queued, const Result<std::string>& key,
                                    PdfReaderProcess& pdf_reader, AheadList& ahead) {
  std::optional<Ahead> mine;
  if (!ahead.empty() && ahead.front().queued == queued) {
    mine = std::move(ahead.front());
    ahead.pop_front();
  } else {
    // The queue is not what it was when they were begun.
    drop_all(ahead, pdf_reader);
  }
  auto give_up_mine = [&] {
    if (mine) drop(*mine, pdf_reader);
    mine.reset();
  };
  if (!key.ok()) {
    give_up_mine();
    return key.failure();
  }
  auto resolved = resolve_in_library(app, queued);
  if (!resolved.ok()) {
    give_up_mine();
    return resolved.failure();
  }
  BegunPdfReading begun;
  if (mine && mine->resolved == resolved->string()) {
    begun = std::move(mine->begun);
    mine.reset();
  } else {
    give_up_mine();
    // Those begun after it would be read before it; they are begun again in their turn.
    drop_all(ahead, pdf_reader);
    begun = begin_pdf_reading(resolved->string(), std::nullopt, pdf_reader);
  }
  begin_next(app, reader, pdf_reader, ahead);
  auto reading = finish_pdf_reading(begun, pdf_reader);
  if (!reading.ok()) {
    // The file's page says it could not be read; the sentence still goes to the page.
    if (auto guard = with_database(app.state<Database>()); guard.ok()) {
      if (auto noted = store_unreadable_document(guard->connection(), *key, reading.error()); !noted.ok())
        std::fprintf(stderr, "could not record that %s could not be read: %s\n", key->c_str(), noted.error().c_str());
    }
    return reading.failure();
  }
  auto guard = with_database(app.state<Database>());
  // Whether the lock is broken or the vault locked, the page is told only that
  // the database could not be had; the reading is dropped.
  if (!guard.ok()) return fail(kDatabaseBusy, ErrorCode::busy);
  return file_document(guard->connection(), *key, std::move(*reading));
}

void run_reader(App& app, Reader& reader) {
  // One reader program for the whole batch, which reads each document in a
  // child of its own; it ends when the queue runs dry.
  PdfReaderProcess pdf_reader;
  AheadList ahead;
  for (;;) {
    std::string queued;
    {
      auto held = reader.waiting().try_lock_unbroken();
      if (!held) {
        reader.running().store(false);
        break;
      }
      if ((*held)->empty()) {
        reader.running().store(false);
        break;
      }
      queued = std::move((*held)->front());
      (*held)->pop_front();
    }
    const auto key = document_key(queued);
    Progress progress;
    progress.path = key.ok() ? *key : to_forward_slashes(queued);
    {
      auto held = reader.waiting().try_lock_unbroken();
      progress.remaining = held ? (*held)->size() : 0;
    }
    auto filed = read_and_file(app, reader, queued, key, pdf_reader, ahead);
    if (filed.ok()) {
      progress.filed = std::move(*filed);
    } else {
      progress.error = filed.error();
    }
    app.platform().emit("documents://progress", progress_json(progress));
    emit_changed(app, {ChangeTopic::Documents, ChangeTopic::Accounts, ChangeTopic::Sharing});
  }
  drop_all(ahead, pdf_reader);
}

}  // namespace

void Reader::thread_entered() {
  MutexLock hold(threads_mutex_);
  ++threads_;
}

void Reader::thread_left() {
  MutexLock hold(threads_mutex_);
  --threads_;
  threads_done_.notify_all();
}

void Reader::TEST_wait_stopped() {
  MutexLock hold(threads_mutex_);
  while (threads_ != 0 || running_.load()) hold.wait(threads_done_);
}

void to_json(nlohmann::ordered_json& j, const QueueStatus& s) {
  j = nlohmann::ordered_json{{"remaining", s.remaining}, {"running", s.running}};
}

Result<QueueStatus> queue_status(App& app) {
  Reader& reader = app.state<Reader>();
  auto held = reader.waiting().lock(kQueueBusy);
  if (!held.ok()) return held.failure();
  return QueueStatus{(*held)->size(), reader.running().load()};
}

Result<QueueStatus> queue_add(App& app, const std::vector<std::string>& paths) {
  Reader& reader = app.state<Reader>();
  {
    auto held = reader.waiting().lock(kQueueBusy);
    if (!held.ok()) return held.failure();
    for (const auto& p : paths) (*held)->push_back(p);
  }
  start_reader(app);
  return queue_status(app);
}

void start_reader(App& app) {
  Reader& reader = app.state<Reader>();
  bool expected = false;
  if (!reader.running().compare_exchange_strong(expected, true)) return;
  reader.thread_entered();
  try {
    std::thread([&app, &reader] {
      try {
        run_reader(app, reader);
        app.platform().emit("documents://idle", nullptr);
      } catch (const std::exception& e) {
        // The reader has no caller to answer; the fault is shown on standard
        // error and the queue is left stopped so a later queue_add restarts it.
        reader.running().store(false);
        std::fprintf(stderr, "the reading queue stopped: %s\n", e.what());
      }
      reader.thread_left();
    }).detach();
  } catch (const std::system_error& e) {
    reader.running().store(false);
    reader.thread_left();
    throw FatalFault(std::string("could not start the reading queue: ") + e.what());
  }
}

void clear_reading_queue(App& app) {
  auto held = app.state<Reader>().waiting().try_lock_unbroken();
  if (held) (*held)->clear();
}

}  // namespace quill
