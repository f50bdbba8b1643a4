// What the library's robustness tests put in the way: a folder swapped for a
// link again and again by a racing thread, a named pipe a careless read would
// wait on forever, a snapshot of a folder to prove nothing outside the library
// changed, and a record of what each database commit held.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace quill::testing {

// Exchanges two entries with renameat2(RENAME_EXCHANGE) in a tight loop on its
// own thread. Paused (and at the end) both entries are back in their first places.
class Swapper {
 public:
  Swapper(std::filesystem::path a, std::filesystem::path b) : a_(std::move(a)), b_(std::move(b)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Swapper() {
    stop_.store(true);
    thread_.join();
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  // Stops swapping with both entries in their first places; REQUIRES: not paused.
  void pause() {
    pause_.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!paused_.load()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the swapping thread did not pause";
      std::this_thread::yield();
    }
  }
  void resume() {
    pause_.store(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (paused_.load()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the swapping thread did not resume";
      std::this_thread::yield();
    }
  }
  uint64_t swaps() const { return swaps_.load(); }

 private:
  void run() {
    bool swapped = false;
    for (;;) {
      const bool stopping = stop_.load();
      if ((stopping || pause_.load()) && !swapped) {
        if (stopping) return;
        paused_.store(true);
        while (pause_.load() && !stop_.load()) std::this_thread::yield();
        paused_.store(false);
        continue;
      }
      if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) {
        swapped = !swapped;
        swaps_.fetch_add(1);
      }
    }
  }
  std::filesystem::path a_, b_;
  std::atomic<bool> stop_{false}, pause_{false}, paused_{false};
  std::atomic<uint64_t> swaps_{0};
  std::thread thread_;
};

// Every entry below `root` (links not followed) with its kind and content.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(root).generic_string();
    if (it->is_symlink()) {
      out[rel] = "link to " + std::filesystem::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "folder";
    } else {
      out[rel] = "file: " + read_file(it->path());
    }
  }
  return out;
}

inline void make_fifo(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << "mkfifo " << path;
}

// Runs `call` on a thread of its own and answers whether it returned within
// the deadline. When it did not, it is waiting on the named pipe `fifo`: the
// pipe's other end is opened and closed so that the call can finish, and the
// answer is false.
inline bool returns_without_waiting(const std::filesystem::path& fifo, std::function<void()> call) {
  auto done = std::async(std::launch::async, std::move(call));
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
    done.get();
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the call stayed blocked on " << fifo << " after its pipe was opened";
      std::abort();  // a blocked thread cannot be joined: end the run rather than hang it
    }
    for (int mode : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
      int fd = ::open(fifo.c_str(), mode | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
  done.get();
  return false;
}

// The tables written by each committed transaction of one connection, in
// order. A statement run outside a transaction commits on its own and shows
// as a commit of its own.
class CommitRecorder {
 public:
  explicit CommitRecorder(Connection& conn) : db_(conn.get()) {
    ::sqlite3_update_hook(db_, &CommitRecorder::on_update, this);
    ::sqlite3_commit_hook(db_, &CommitRecorder::on_commit, this);
    ::sqlite3_rollback_hook(db_, &CommitRecorder::on_rollback, this);
  }
  ~CommitRecorder() {
    ::sqlite3_update_hook(db_, nullptr, nullptr);
    ::sqlite3_commit_hook(db_, nullptr, nullptr);
    ::sqlite3_rollback_hook(db_, nullptr, nullptr);
  }
  CommitRecorder(const CommitRecorder&) = delete;
  CommitRecorder& operator=(const CommitRecorder&) = delete;

  const std::vector<std::set<std::string>>& commits() const { return commits_; }

  // Every commit that wrote `table` also wrote the action log (a command may
  // log more rows, in commits of their own, for changes to files alone).
  void expect_logged_with(const std::string& table) const {
    bool seen = false;
    for (const auto& tables : commits_) {
      if (tables.count(table) == 0) continue;
      seen = true;
      std::string all;
      for (const auto& t : tables) all += " " + t;
      EXPECT_EQ(tables.count("action_log"), 1u) << "a commit wrote " << table << " without its action-log row:" << all;
    }
    EXPECT_TRUE(seen) << "nothing was committed to " << table;
  }

 private:
  static void on_update(void* self, int, const char*, const char* table, sqlite3_int64) {
    static_cast<CommitRecorder*>(self)->pending_.insert(table);
  }
  static int on_commit(void* self) {
    auto* me = static_cast<CommitRecorder*>(self);
    if (!me->pending_.empty()) me->commits_.push_back(std::move(me->pending_));
    me->pending_.clear();
    return 0;
  }
  static void on_rollback(void* self) { static_cast<CommitRecorder*>(self)->pending_.clear(); }

  sqlite3* db_;
  std::set<std::string> pending_;
  std::vector<std::set<std::string>> commits_;
};

}  // namespace quill::testing
