// Database: the managed state around the one optional open connection, and the
// guard every data command passes. Empty means the application is locked.
//
// The lock serialises all database work of the process. It carries a broken
// mark (base/guarded.h): once a holder failed while holding it, with_database and
// set_connection answer "database is busy" and is_unlocked answers false until
// the process restarts.
//
// Thread safety: all functions may be called from any thread; they wait for the
// lock without limit. The lock is not re-entrant: code holding a DatabaseLock
// passes the Connection on, never the Database.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/guarded.h"
#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

inline constexpr const char* kDatabaseBusy = "database is busy";
inline constexpr const char* kLockedSentence = "Quillomere is locked. Open it and enter your passphrase.";

class Database {
 public:
  Database() = default;
  explicit Database(std::optional<Connection> connection) : slot_(std::move(connection)) {}

  Guarded<std::optional<Connection>>& slot() { return slot_; }

 private:
  Guarded<std::optional<Connection>> slot_;
};

// A held database lock with an open connection.
class DatabaseLock {
 public:
  explicit DatabaseLock(Guarded<std::optional<Connection>>::Lock lock) : lock_(std::move(lock)) {}
  Connection& connection() { return **lock_; }
  Connection* operator->() { return &connection(); }
  // The slot itself, for the restore's close-and-reopen.
  std::optional<Connection>& slot() { return *lock_; }
  void mark_broken() { lock_.mark_broken(); }

 private:
  Guarded<std::optional<Connection>>::Lock lock_;
};

// Waits for the lock; answers "database is busy" when it is broken and the
// locked sentence when no connection is open.
Result<DatabaseLock> with_database(Database& db);

// Replaces the slot's connection (closing the old one) with `connection` or
// nothing. When the lock is broken the new connection is closed and
// "database is busy" answered.
Status set_connection(Database& db, std::optional<Connection> connection);

// True when a connection is open; false when empty or broken. Never fails.
bool is_unlocked(Database& db);

// One setting, or nothing when absent. Failure: "could not read the setting {}: {}".
Result<std::optional<std::string>> read_setting(Connection& conn, std::string_view key);
// Inserts or replaces one setting. Failure: "could not save the setting {}: {}".
Status write_setting(Connection& conn, std::string_view key, std::string_view value);

// `path` with `suffix` appended to its last component ("-wal", "-shm").
std::filesystem::path sidecar_path(const std::filesystem::path& path, std::string_view suffix);

}  // namespace quill
