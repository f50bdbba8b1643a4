// The write-ahead log's checkpoints on a thread of their own; see wal_checkpoints.h.
#include "db/wal_checkpoints.h"

#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "base/secret.h"
#include "base/thread_annotations.h"
#include "db/open.h"

namespace quill {
namespace {

// The file `path` names now, or nothing.
std::optional<std::pair<dev_t, ino_t>> file_at(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

class Checkpointer {
 public:
  Checkpointer(std::filesystem::path path, std::optional<DatabaseKey> key)
      : path_(std::move(path)), file_(file_at(path_)), key_(std::move(key)), thread_([this] { run(); }) {}
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;
  ~Checkpointer() {
    {
      MutexLock hold(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // False when the thread cannot checkpoint: the caller does it itself.
  bool ask() {
    {
      MutexLock hold(mutex_);
      if (unable_) return false;
      ++asked_;
    }
    changed_.notify_all();
    return true;
  }

  void hold(bool held) {
    {
      MutexLock hold(mutex_);
      held_ = held;
    }
    changed_.notify_all();
  }

  int64_t wait_done() {
    MutexLock hold(mutex_);
    while (done_ < asked_ && !unable_) hold.wait(changed_);
    return runs_;
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "quill-checkpts");
    std::optional<Connection> conn;
    MutexLock hold(mutex_);
    for (;;) {
      while (!stopping_ && (done_ == asked_ || held_)) hold.wait(changed_);
      if (stopping_) break;
      const int64_t asking = asked_;
      hold.unlock();
      // Only the file the connection has open, never one made in its place.
      if (!conn && file_ && file_at(path_) == file_) {
        auto opened = open_database(path_, key_ ? &*key_ : nullptr);
        if (opened.ok()) conn = std::move(*opened);
        key_.reset();
      }
      // The log's pages are copied as they are; nothing is read through the key.
      if (conn) sqlite3_wal_checkpoint_v2(conn->get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      hold.lock();
      if (!conn) unable_ = true;
      if (conn) ++runs_;
      done_ = asking;
      changed_.notify_all();
    }
    hold.unlock();
    // Another connection is open on the file, so closing this one leaves the
    // log to it.
    conn.reset();
  }

  const std::filesystem::path path_;
  const std::optional<std::pair<dev_t, ino_t>> file_;  // when the connection was given the thread
  std::optional<DatabaseKey> key_;                     // until the thread's connection is open
  Mutex mutex_;
  std::condition_variable changed_;
  int64_t asked_ GUARDED_BY(mutex_) = 0;
  int64_t done_ GUARDED_BY(mutex_) = 0;  // of the asks, those answered
  int64_t runs_ GUARDED_BY(mutex_) = 0;
  bool unable_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;
  bool held_ GUARDED_BY(mutex_) = false;  // by a test
  std::thread thread_;
};

// Each live handle's checkpointer. A Connection is moved about as a value, so
// its handle, which stays put, names its thread.
struct Registry {
  Mutex mutex;
  std::map<sqlite3*, std::unique_ptr<Checkpointer>> by_handle GUARDED_BY(mutex);
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

Checkpointer* checkpointer_of(sqlite3* db) {
  Registry& r = registry();
  MutexLock hold(r.mutex);
  auto it = r.by_handle.find(db);
  return it == r.by_handle.end() ? nullptr : it->second.get();
}

// Called by the engine after each commit, in place of its own checkpoint.
int on_commit(void* arg, sqlite3* db, const char* schema, int pages) {
  if (pages < kWalCheckpointPages) return SQLITE_OK;
  auto* checkpointer = static_cast<Checkpointer*>(arg);
  if (std::strcmp(schema, "main") == 0 && checkpointer->ask()) return SQLITE_OK;
  // An attached database's log, or no thread to copy it: as the engine would.
  sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

}  // namespace

void checkpoint_beside(Connection& conn, const std::filesystem::path& path) {
  sqlite3* db = conn.get();
  if (db == nullptr) return;
  end_checkpoints_beside(db);
  auto checkpointer = std::make_unique<Checkpointer>(path, conn.key());
  sqlite3_wal_hook(db, on_commit, checkpointer.get());
  Registry& r = registry();
  MutexLock hold(r.mutex);
  r.by_handle[db] = std::move(checkpointer);
}

void end_checkpoints_beside(sqlite3* db) {
  std::unique_ptr<Checkpointer> ending;
  {
    Registry& r = registry();
    MutexLock hold(r.mutex);
    auto it = r.by_handle.find(db);
    if (it == r.by_handle.end()) return;
    ending = std::move(it->second);
    r.by_handle.erase(it);
  }
  // The engine's own checkpoints again, for what the handle still commits.
  sqlite3_wal_autocheckpoint(db, kWalCheckpointPages);
  ending.reset();
}

void TEST_hold_checkpoints_beside(sqlite3* db, bool held) {
  if (Checkpointer* checkpointer = checkpointer_of(db)) checkpointer->hold(held);
}

int64_t TEST_checkpoints_beside(sqlite3* db) {
  Checkpointer* checkpointer = checkpointer_of(db);
  return checkpointer == nullptr ? 0 : checkpointer->wait_done();
}

}  // namespace quill
