// The reading queue and its background thread; see reading_queue.h. Its own file, since it owns a thread, its
// lock and its reader program, and what stops them.
#include "documents/reading_queue.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

#include "app/change_events.h"
#include "base/system_error.h"
#include "base/time_text.h"
#include "db/database.h"
#include "db/log_sync.h"
#include "documents/filing.h"
#include "documents/library_access.h"
#include "documents/pdf_reading.h"
#include "documents/reread.h"
#include "documents/twins.h"

namespace quill {
namespace {

struct Progress {
  std::string path;
  uint64_t remaining = 0;
  std::optional<FiledDocument> filed;
  std::optional<std::string> error;
  // The rows of the documents list the filing may have changed (tell_rows),
  // read once it was filed; nothing when they could not be read.
  std::optional<std::vector<DocumentRow>> rows;
};

nlohmann::ordered_json progress_json(const Progress& p) {
  nlohmann::ordered_json j{{"path", p.path}, {"remaining", p.remaining}, {"filed", nullptr}, {"error", nullptr}};
  if (p.filed) j["filed"] = *p.filed;
  if (p.error) j["error"] = *p.error;
  if (p.rows) j["rows"] = *p.rows;
  return j;
}

// The next queued files, begun while the one before them is read and filed:
// as many as the reader reads at a time, so that a child is always reading
// while the thread files. It is only a head start: each path is still taken
// off the queue in its turn, and what was begun is used only when that turn
// comes to the same path resolved to the same file (a restore that empties
// the queue meanwhile leaves it unused); its bytes are checked again when
// it is answered and when it is filed.
struct Ahead {
  std::string queued;
  std::string resolved;
  BegunPdfReading begun;
};
using AheadList = std::deque<Ahead>;

// A path taken off the queue, from its reading to its answer.
struct Taken {
  std::string queued;
  Result<std::string> key;
  Progress progress;
  std::string resolved;
  std::optional<ProvedReading> reading;  // read and proved, not filed yet
  std::optional<ReadSource> source;      // of the reading filed
  std::optional<Result<FiledDocument>> answer;
  // What of the documents list the filing may change besides the document's
  // own row, seen just before it was filed: the attachments linked to its
  // rows, and how the twin scan saw it; `held_known` false when they could
  // not be read.
  std::vector<std::string> linked;
  std::optional<TwinStanding> standing;
  bool held_known = true;
};

// What tell_rows needs of the document at `path` from before it is filed;
// false when it could not be read.
bool see_before(Connection& conn, const std::string& path, Taken& t) {
  if (!conn.each_row("SELECT DISTINCT a.path FROM documents s JOIN transactions t ON t.document_id = s.id "
                     "JOIN attachment_links l ON l.transaction_id = t.id JOIN documents a ON a.id = l.attachment_id "
                     "WHERE s.path = ?1 AND s.deleted_at IS NULL",
                     {path}, [&](const Statement& row) { t.linked.push_back(row.column_text(0)); })
           .ok())
    return false;
  auto standing = twin_standing(conn, path);
  if (!standing.ok()) return false;
  t.standing = std::move(*standing);
  return true;
}

// Gives the document that was filed the rows of the documents list its
// filing may have changed: its own; those of the attachments linked to its
// rows before (filing only keeps or drops the links its rows had, never adds
// one); and, when the twin scan sees it otherwise than before, the statements
// after it of the dates it left and joined, whose marks may follow from it.
// No other row can change: a statement's marks come of the earlier statements
// of its date alone. A failure to read them leaves the progress without rows,
// and the page then reads the whole list as before.
void tell_rows(Connection& conn, Taken& t) {
  if (!t.answer || !t.answer->ok() || !t.key.ok() || !t.held_known) return;
  std::vector<std::string> mine{*t.key};
  mine.insert(mine.end(), t.linked.begin(), t.linked.end());
  auto now = twin_standing(conn, *t.key);
  if (!now.ok()) return;
  if (*now != t.standing) {
    for (const auto* side : {&t.standing, &*now}) {
      if (!*side) continue;
      auto after = statements_after(conn, **side);
      if (!after.ok()) return;
      mine.insert(mine.end(), after->begin(), after->end());
    }
  }
  std::sort(mine.begin(), mine.end());
  mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
  auto rows = document_rows(conn, mine);
  if (rows.ok()) t.progress.rows = std::move(*rows);
}

}  // namespace

// The reader thread's body and the queue's side of it: one object per thread,
// holding the reader program and the readings begun ahead.
class ReaderThread {
 public:
  ReaderThread(App& app, Reader& reader) : app_(app), reader_(reader) {}

  // Reads until nothing waits; on return `running` is clear (invariant 1).
  void run();

  static void start(App& app);
  static Guarded<ReaderQueue>& queue(App& app) { return app.state<Reader>().queue_; }
  static bool running(App& app) { return app.state<Reader>().running_.load(); }

 private:
  void moment(ReadingMoment m, const std::string& queued) {
    if (reader_.moment_hook_) reader_.moment_hook_(m, queued);
  }
  PdfReaderProcess& pdf_reader() {
    if (!pdf_reader_) {
      pdf_reader_.emplace();
      pdf_reader_->give_up_when_readable(reader_.give_up_.get());
    }
    return *pdf_reader_;
  }
  BegunPdfReading begin(const std::string& queued, const std::string& resolved);
  void drop(Ahead& ahead) { drop_pdf_reading(ahead.begun, pdf_reader()); }
  void drop_all() {
    for (auto& a : ahead_) drop(a);
    ahead_.clear();
  }
  void begin_next();
  // `joined`, when given, is the file the path was resolved to as it joined
  // the run, resolved again only without it.
  Result<PdfReading> read_one(const std::string& queued, const Result<std::string>& key,
                              std::string* resolved_out = nullptr, const std::string* joined = nullptr);
  void file_one(Taken& t);
  // The path that waits next, with the file it names now, when it joins the
  // run: its reading, begun ahead, is answered already, and the run has room
  // and time left.
  struct Joining {
    std::string queued;
    std::optional<std::string> resolved;  // none where a test said the answer was in
  };
  std::optional<Joining> next_joining_run();
  // Forces the run's filings to the disk once and answers each of its paths,
  // in the order taken.
  void announce_run();
  void recheck();
  // Notes that the reading of `key` failed on the file `full` as it was then.
  void note_failed(const std::string& key, const std::string& full, const std::optional<ReadSource>& source);
  // The App's stop was asked: nothing more is taken.
  bool stopping() const { return app_.stop_token().stop_requested(); }
  // Drops what was begun and ends the reader program; then, when nothing
  // waits (or the App is stopping: what waits is dropped), says the queue is
  // idle and clears `running` under the queue's lock. True when the thread is
  // done.
  bool close();

  App& app_;
  Reader& reader_;
  // One reader program for the whole batch, which reads each document in a
  // child of its own; it ends when the queue runs dry.
  std::optional<PdfReaderProcess> pdf_reader_;
  AheadList ahead_;
  // The paths taken and settled since the last announcement, with the log
  // their filings leave to force and when the first of them was settled.
  std::vector<Taken> run_;
  std::filesystem::path run_log_;
  std::chrono::steady_clock::time_point run_since_;
};

BegunPdfReading ReaderThread::begin(const std::string& queued, const std::string& resolved) {
  moment(ReadingMoment::BeforeOpen, queued);
  if (reader_.task_hook_) pdf_reader().TEST_set_next_task(reader_.task_hook_(queued));
  BegunPdfReading begun =
      begin_pdf_reading(resolved, std::nullopt, pdf_reader(), [&] { moment(ReadingMoment::Opened, queued); });
  if (!begun.settled) moment(ReadingMoment::Lent, queued);
  return begun;
}

// Begins the readings of the paths that follow those already begun in the
// queue, without taking them, until kReadingsAtOnce are begun.
void ReaderThread::begin_next() {
  while (ahead_.size() < kReadingsAtOnce) {
    std::string next;
    {
      auto held = reader_.queue_.try_lock_unbroken();
      if (!held || (*held)->paths.size() <= ahead_.size()) return;
      next = (*held)->paths[ahead_.size()];
    }
    auto resolved = resolve_in_library(app_, next);
    // A path that cannot be resolved is answered in its turn; the ones after
    // it wait for theirs.
    if (!resolved.ok()) return;
    Ahead a{next, resolved->string(), {}};
    a.begun = begin(a.queued, a.resolved);
    ahead_.push_back(std::move(a));
  }
}

// Reads one queued path; the answer is the reading to file or the sentence
// (a file that could not be read is noted on its record here). `ahead_`
// holds this path's reading first when it was begun before, and becomes the
// following paths'.
Result<PdfReading> ReaderThread::read_one(const std::string& queued, const Result<std::string>& key,
                                          std::string* resolved_out, const std::string* joined) {
  std::optional<Ahead> mine;
  if (!ahead_.empty() && ahead_.front().queued == queued) {
    mine = std::move(ahead_.front());
    ahead_.pop_front();
  } else {
    // The queue is not what it was when they were begun.
    drop_all();
  }
  auto give_up_mine = [&] {
    if (mine) drop(*mine);
    mine.reset();
  };
  if (!key.ok()) {
    give_up_mine();
    return key.failure();
  }
  std::string full;
  if (joined) {
    full = *joined;
  } else {
    auto resolved = resolve_in_library(app_, queued);
    if (!resolved.ok()) {
      give_up_mine();
      return resolved.failure();
    }
    full = resolved->string();
  }
  BegunPdfReading begun;
  if (mine && mine->resolved == full) {
    begun = std::move(mine->begun);
    mine.reset();
  } else {
    give_up_mine();
    // Those begun after it would be read before it; they are begun again in their turn.
    drop_all();
    begun = begin(queued, full);
  }
  begin_next();
  Result<PdfReading> reading = fail(kChangedWhileRead);
  for (int tries = 1;; ++tries) {
    reading = finish_pdf_reading(begun, pdf_reader());
    moment(ReadingMoment::Answered, queued);
    // The bytes read must be the file's still: the same through the reader's
    // descriptor (the finish checks), and the path must name that file now.
    const bool changed = begun.changed || (begun.source && !path_names_source(full, *begun.source));
    if (!changed) break;
    // What was read belongs to no file the path names; nothing of it is kept.
    if (tries == kReadTries) return fail("could not read " + full + ": " + kChangedWhileRead);
    begun = begin(queued, full);
  }
  if (!reading.ok()) {
    // Given up at the App's stop: it was not read, and nothing is noted of it.
    if (stopping()) return reading.failure();
    note_failed(*key, full, begun.source);
    // The file's page says it could not be read; the sentence still goes to the page.
    if (auto guard = with_database(app_.state<Database>()); guard.ok()) {
      if (auto noted = store_unreadable_document(guard->connection(), *key, reading.error(), begun.source); !noted.ok())
        std::fprintf(stderr, "could not record that %s could not be read: %s\n", key->c_str(), noted.error().c_str());
    }
    return reading.failure();
  }
  if (resolved_out) *resolved_out = full;
  return reading;
}

// Files the reading of `t` in a transaction of its own under one hold of the
// database lock, and settles its answer: a failed filing is rolled back and
// answers its sentence. The commit is left to the run's force.
void ReaderThread::file_one(Taken& t) {
  if (!t.reading) return;
  {
    auto guard = with_database(app_.state<Database>());
    // Whether the lock is broken or the vault locked, the page is told only
    // that the database could not be had.
    if (!guard.ok()) {
      t.answer = fail(kDatabaseBusy, ErrorCode::busy);
    } else {
      Connection& conn = guard->connection();
      // The filing's commit is forced to the disk once the lock is let go.
      LogForcedLater later(conn);
      if (!later.log().empty()) run_log_ = later.log();
      t.source = t.reading->reading.source;
      if (!see_before(conn, *t.key, t)) t.held_known = false;
      t.answer = file_document(conn, app_.state<Neighbours>(), *t.key, std::move(*t.reading));
      tell_rows(conn, t);
    }
  }
  t.reading.reset();
  if (t.source && t.answer->ok()) reader_.failed_.erase(*t.key);
  if (t.source && t.answer->ok() && identity_settled(t.source->identity)) {
    reader_.verified_[*t.key] = t.source->identity;
  } else {
    reader_.verified_.erase(*t.key);
  }
}

std::optional<ReaderThread::Joining> ReaderThread::next_joining_run() {
  if (run_.empty() || run_.size() >= kFiledTogether || std::chrono::steady_clock::now() - run_since_ >= kHeldFor ||
      stopping())
    return std::nullopt;
  std::string next;
  {
    auto held = reader_.queue_.try_lock_unbroken();
    if (!held || (*held)->recheck || (*held)->paths.empty()) return std::nullopt;
    next = (*held)->paths.front();
  }
  if (ahead_.empty() || ahead_.front().queued != next) return std::nullopt;
  if (reader_.answered_hook_) {
    if (!reader_.answered_hook_(next)) return std::nullopt;
    return Joining{std::move(next), std::nullopt};
  }
  // A path that names another file now is begun again in its turn.
  auto resolved = resolve_in_library(app_, next);
  if (!resolved.ok() || resolved->string() != ahead_.front().resolved ||
      !pdf_reading_answered(ahead_.front().begun, pdf_reader()))
    return std::nullopt;
  return Joining{std::move(next), resolved->string()};
}

void ReaderThread::announce_run() {
  if (run_.empty()) return;
  // Before any of them is told, and with no command waiting behind it.
  if (Status forced = force_log(run_log_); !forced.ok()) std::fprintf(stderr, "%s\n", forced.error().c_str());
  run_log_.clear();
  for (Taken& t : run_) {
    if (t.answer->ok()) {
      t.progress.filed = std::move(**t.answer);
    } else {
      t.progress.error = t.answer->error();
    }
    app_.platform().emit("documents://progress", progress_json(t.progress));
    // The rows told, the documents list need not be read again whole for
    // this filing: "filed" is a change of the documents to every other
    // reader of them.
    const ChangeTopic documents = t.progress.rows ? ChangeTopic::Filed : ChangeTopic::Documents;
    emit_changed(app_, {documents, ChangeTopic::Accounts, ChangeTopic::Sharing});
  }
  run_.clear();
}

void ReaderThread::note_failed(const std::string& key, const std::string& full,
                               const std::optional<ReadSource>& source) {
  reader_.verified_.erase(key);
  if (source) {
    reader_.failed_[key] = source->identity;
  } else if (auto now = path_identity(full); now.ok()) {
    reader_.failed_[key] = *now;
  } else {
    // Not there to be read: its coming back is a change the listing tells of.
    reader_.failed_.erase(key);
  }
}

void ReaderThread::recheck() {
  std::vector<std::string> changed = files_read_from_other_bytes(app_, reader_.verified_);
  // A file that could not be read and has changed since holds other bytes:
  // a download that was still arriving, a damaged file saved again.
  for (auto it = reader_.failed_.begin(); it != reader_.failed_.end();) {
    auto resolved = resolve_in_library(app_, it->first);
    auto now = resolved.ok() ? path_identity(*resolved) : Result<FileIdentity>(resolved.failure());
    if (!now.ok() || *now == it->second) {
      ++it;
      continue;
    }
    if (std::find(changed.begin(), changed.end(), it->first) == changed.end()) changed.push_back(it->first);
    it = reader_.failed_.erase(it);
  }
  if (changed.empty()) return;
  auto held = reader_.queue_.try_lock_unbroken();
  if (!held) return;
  auto& paths = (*held)->paths;
  // A path already waiting is read in its turn anyway.
  for (auto& path : changed)
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
}

bool ReaderThread::close() {
  drop_all();
  pdf_reader_.reset();
  if (reader_.closing_hook_) reader_.closing_hook_();
  auto held = reader_.queue_.try_lock_unbroken();
  if (held && stopping()) {
    // Nothing waits in memory past the end; a later start reads none of it.
    (*held)->paths.clear();
    (*held)->recheck = false;
  }
  if (held && (!(*held)->paths.empty() || (*held)->recheck)) return false;
  // Sent while the lock is held, so that no thread started after this one has
  // sent anything before it (invariant 1).
  app_.platform().emit("documents://idle", nullptr);
  reader_.thread_done();
  return true;
}

void ReaderThread::run() {
  // The App's stop ends every wait for the reader program at once.
  std::stop_callback give_up(app_.stop_token(), [this] {
    const uint64_t one = 1;
    if (::write(reader_.give_up_.get(), &one, sizeof one) < 0) {
      // A full or closed counter is already readable or gone: nothing waits on it.
    }
  });
  for (;;) {
    std::string queued;
    bool check = false;
    // The run ends wherever the next path does not join it.
    const std::optional<Joining> joining = next_joining_run();
    if (!joining) announce_run();
    {
      auto held = reader_.queue_.try_lock_unbroken();
      if (!held) {
        // A broken queue takes no more paths; queue_add answers busy, so no
        // other thread can start.
        announce_run();
        close();
        return;
      }
      if (stopping()) {
        held.reset();
        announce_run();
        close();
        return;
      }
      if ((*held)->recheck) {
        (*held)->recheck = false;
        check = true;
      } else if ((*held)->paths.empty()) {
        held.reset();
        announce_run();
        if (close()) return;
        continue;
      } else {
        queued = std::move((*held)->paths.front());
        (*held)->paths.pop_front();
      }
    }
    // The queue changed since it was looked at: what was taken is read
    // only once the run is told.
    const bool joins = joining && queued == joining->queued;
    if (joining && !joins) announce_run();
    if (check) {
      recheck();
      continue;
    }
    if (reader_.joining_hook_) reader_.joining_hook_(queued, joins);
    Taken t{.queued = queued, .key = document_key(queued)};
    t.progress.path = t.key.ok() ? *t.key : to_forward_slashes(queued);
    {
      auto held = reader_.queue_.try_lock_unbroken();
      t.progress.remaining = held ? (*held)->paths.size() : 0;
    }
    auto read = read_one(t.queued, t.key, &t.resolved, joins && joining->resolved ? &*joining->resolved : nullptr);
    // A reading the App's stop gave up is not answered: nothing of it was
    // kept, and the page it would tell is going away.
    if (!read.ok() && stopping()) continue;
    if (read.ok()) {
      // Proved before the filing takes the database lock, which every command
      // waits for.
      t.reading = prove_reading(std::move(*read));
      moment(ReadingMoment::Proved, t.queued);
      file_one(t);
    } else {
      t.answer = read.failure();
    }
    if (run_.empty()) run_since_ = std::chrono::steady_clock::now();
    run_.push_back(std::move(t));
  }
}

void ReaderThread::start(App& app) {
  Reader& reader = app.state<Reader>();
  // Past the App's stop nothing more is read; what waits is not read at the
  // next start either.
  if (app.stop_token().stop_requested()) return;
  bool expected = false;
  if (!reader.running_.compare_exchange_strong(expected, true)) return;
  MutexLock hold(reader.start_mutex_);
  // The thread before has cleared `running`, its last act: it is only
  // leaving, and is joined before the next one starts.
  if (reader.thread_.joinable()) reader.thread_.join();
  if (app.stop_token().stop_requested()) {
    // The way out joins under this lock: it has joined the thread before, and
    // no thread may start after it.
    reader.running_.store(false);
    return;
  }
  reader.thread_entered();
  try {
    reader.thread_ = std::thread([&app, &reader] {
      // Its own name, so that what it costs is not counted as the commands'.
      pthread_setname_np(pthread_self(), "quill-reader");
      try {
        // Its last act is thread_done; nothing of the App is touched after it.
        ReaderThread(app, reader).run();
      } catch (const std::exception& e) {
        // The reader has no caller to answer; the fault is shown on standard
        // error and the queue is left stopped so a later queue_add restarts it.
        // The thread's reader program and readings are gone with its object.
        std::fprintf(stderr, "the reading queue stopped: %s\n", e.what());
        reader.thread_done();
      }
    });
  } catch (const std::system_error& e) {
    reader.thread_done();
    throw FatalFault(std::string("could not start the reading queue: ") + e.what());
  }
}

Reader::Reader() : give_up_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (give_up_.get() < 0) throw FatalFault("could not make the reading queue's stop signal: " + errno_text(errno));
}

Reader::~Reader() {
  join_thread();
}

void Reader::join_thread() {
  MutexLock hold(start_mutex_);
  if (thread_.joinable()) thread_.join();
}

void Reader::thread_entered() {
  MutexLock hold(threads_mutex_);
  ++threads_;
  most_threads_ = std::max(most_threads_, threads_);
}

int Reader::TEST_most_threads() {
  MutexLock hold(threads_mutex_);
  return most_threads_;
}

void Reader::thread_done() {
  MutexLock hold(threads_mutex_);
  --threads_;
  // Cleared together with the count, so that the next thread is counted only
  // once this one is out (a start waits for `running` to be clear).
  running_.store(false);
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
  auto held = ReaderThread::queue(app).lock(kQueueBusy);
  if (!held.ok()) return held.failure();
  return QueueStatus{(*held)->paths.size(), ReaderThread::running(app)};
}

Result<QueueStatus> queue_add(App& app, const std::vector<std::string>& paths) {
  {
    auto held = ReaderThread::queue(app).lock(kQueueBusy);
    if (!held.ok()) return held.failure();
    for (const auto& p : paths) (*held)->paths.push_back(p);
  }
  ReaderThread::start(app);
  return queue_status(app);
}

void recheck_read_files(App& app) {
  {
    auto held = ReaderThread::queue(app).try_lock_unbroken();
    if (!held) return;
    (*held)->recheck = true;
  }
  ReaderThread::start(app);
}

void clear_reading_queue(App& app) {
  auto held = ReaderThread::queue(app).try_lock_unbroken();
  if (held) (*held)->paths.clear();
}

void stop_reading_queue(App& app) {
  if (Reader* reader = app.try_state<Reader>()) reader->join_thread();
}

}  // namespace quill
