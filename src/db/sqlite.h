// A thin RAII layer over the SQLCipher C interface: a Connection owns one
// sqlite3 handle, a Statement one prepared statement. Failures carry the
// engine's own error text, which callers wrap in their sentences.
//
// Thread safety: a Connection (and its Statements) must be used by one thread
// at a time; the Database lock (db/database.h) guarantees that for the live one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/secret.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quill {

// The kind of a failed call's result code (basic or extended), so a caller
// tells a full drive or a broken constraint without reading the words:
// no_room for SQLITE_FULL, conflict for SQLITE_CONSTRAINT, out_of_memory for
// SQLITE_NOMEM, failed for anything else.
ErrorCode engine_error_code(int rc);

// A value bound to a statement parameter.
using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as in "?1".
  Status bind(int index, std::string_view text);
  Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Status bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Status bind(int index, int64_t number);
  Status bind_null(int index);
  Status bind(int index, const std::optional<std::string>& text);
  Status bind(int index, const SqlValue& value);
  Status bind_all(const std::vector<SqlValue>& values);

  // Advances; answers true when a row is ready, false when done.
  Result<bool> step();
  // Steps to the end, ignoring rows.
  Status run();
  void reset();

  int column_count() const;
  bool column_is_null(int col) const;
  int64_t column_int64(int col) const;
  std::string column_text(int col) const;
  std::optional<std::string> column_optional_text(int col) const;
  // True when the column holds TEXT (not INTEGER, REAL, BLOB or NULL).
  bool column_is_text(int col) const;
  int parameter_count() const;

  sqlite3_stmt* get() { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  Failure error() const;
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

struct KeptAnswers;

class Connection {
 public:
  // Opens read-write, creating the file when missing, with URI names allowed,
  // without the engine's per-connection mutex and with a 5,000 ms busy timeout.
  // Failure: the engine's error text.
  static Result<Connection> open(const std::filesystem::path& path);

  Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  bool is_open() const { return db_ != nullptr; }
  void close();

  // Runs one or more statements without parameters.
  Status exec(std::string_view sql);
  // A statement of the caller's own, finalized when it goes.
  Result<Statement> prepare(std::string_view sql);
  // The four below keep the statement of each SQL text they run, reset, for
  // its next run on this connection: filing a statement runs the same few
  // dozen texts, and compiling them again each time was a tenth of its work.
  // A kept statement is never active between calls, so it holds no lock and
  // stops no DETACH, VACUUM or close.
  // Prepares, binds `params` and steps to the end; answers the rows changed.
  Result<int64_t> execute(std::string_view sql, const std::vector<SqlValue>& params = {});
  // The first column of the first row as text, or nothing when there is no row.
  Result<std::optional<std::string>> query_text(std::string_view sql, const std::vector<SqlValue>& params = {});
  // The first column of the first row as an integer; no row is an error.
  Result<int64_t> query_int64(std::string_view sql, const std::vector<SqlValue>& params = {});
  // Prepares, binds `params` and calls `row` for every row, in order.
  Status each_row(std::string_view sql, const std::vector<SqlValue>& params,
                  const std::function<void(const Statement&)>& row);

  int64_t changes() const;
  bool in_transaction() const;
  std::string last_error() const;

  sqlite3* get() { return db_; }

  // Told apart from every other connection this process opens, even one the
  // engine gives the same handle: an answer kept for one connection's data is
  // never taken for another's.
  uint64_t serial() const { return serial_; }

  // The answers kept with this connection (db/data_state.h): they go when it
  // closes, so nothing read through it outlives it, as a lock closes it.
  KeptAnswers& kept_answers();

  // The key the connection was opened with, when it was given one; dropped
  // (and wiped) when the connection closes. A restore that adopts another
  // computer's lock writes its undo copy under this key, so that undoing it
  // brings back the person's own passphrase with their own records.
  const std::optional<DatabaseKey>& key() const { return key_; }
  void remember_key(const DatabaseKey& key) { key_ = key; }

 private:
  struct StatementCache;
  class Lease;

  explicit Connection(sqlite3* db);
  // A kept statement for `sql`, or a new one.
  Result<Statement> take(std::string_view sql);
  // Keeps `stmt`, reset, for the next run of `sql` (or finalizes it when the
  // connection keeps one for that text already, or keeps enough).
  void give_back(std::string_view sql, Statement& stmt);

  sqlite3* db_ = nullptr;
  uint64_t serial_ = 0;
  std::optional<DatabaseKey> key_;
  std::unique_ptr<StatementCache> cache_;
  std::unique_ptr<KeptAnswers> kept_;
};

// A group of writes that takes effect whole or not at all, undone unless
// committed. Begun outside a transaction it is a transaction of its own; begun
// inside one (a step of a larger change) it is a savepoint of that
// transaction, so the engine, which has no nested BEGIN, still undoes exactly
// this group on failure while the enclosing transaction decides the rest.
class Transaction {
 public:
  // Starts with "BEGIN" (deferred) or "BEGIN IMMEDIATE"; inside an open
  // transaction starts a savepoint instead (the enclosing one already holds
  // whatever lock it took, so `immediate` has nothing left to ask for).
  [[nodiscard]] static Result<Transaction> begin(Connection& conn, bool immediate = false);
  Transaction(Transaction&& other) noexcept
      : conn_(std::exchange(other.conn_, nullptr)), savepoint_(other.savepoint_) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  // Makes the writes stand (for a savepoint: part of the enclosing
  // transaction). On failure everything of this group is undone.
  Status commit();
  // Undoes every write of this group; the enclosing transaction, if any, stays
  // open. Does nothing once committed or rolled back.
  void rollback();
  // True when this is a savepoint inside an enclosing transaction.
  bool nested() const { return savepoint_; }

 private:
  Transaction(Connection* conn, bool savepoint) : conn_(conn), savepoint_(savepoint) {}
  Connection* conn_;
  bool savepoint_;
};

}  // namespace quill
