// The thin RAII layer over SQLCipher's C interface; see sqlite.h. The one owner of the engine's handles, and the
// one place its result codes become error kinds.
#include "db/sqlite.h"

#include <sqlite3.h>

#include <atomic>
#include <string>
#include <unordered_map>

#include "base/text_hash.h"
#include "db/data_state.h"
#include "db/wal_checkpoints.h"

namespace quill {

// Runs SQL through SQLite handles that are released on every way out. A Connection call takes a
// statement from its cache of idle ones or prepares a new one, binds the values, steps it, and
// lets a Lease return it to the cache. Engine failures pass through the code mapping here, so
// callers see an error kind along with the engine's text. Transaction opens a real transaction or,
// inside one, a savepoint, and undoes its work unless commit succeeds. Closing a connection
// finalizes the idle statements before the handle goes.
ErrorCode engine_error_code(int rc) {
  // Extended result codes keep the primary code in their low byte. A broken UNIQUE constraint
  // gives 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT; without the mask it would fall through
  // to the default.
  switch (rc & 0xff) {
    case SQLITE_FULL:
      return ErrorCode::no_room;
    case SQLITE_CONSTRAINT:
      return ErrorCode::conflict;
    case SQLITE_NOMEM:
      return ErrorCode::out_of_memory;
    default:
      return ErrorCode::failed;
  }
}

namespace {

// The engine's text for a failed call, of the kind its code names.
Failure engine_failure(int rc, std::string message) {
  return fail(std::move(message), engine_error_code(rc));
}

}  // namespace

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is finalized first, since its pointer is about to be overwritten.
    // The source is left with null, so just one of the two finalizes the handle.
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = other.db_;
  }
  return *this;
}

Statement::~Statement() {
  // Null here means the handle was moved away or went back to the connection's cache, which then
  // owns it.
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

Failure Statement::error() const {
  // Both values describe the latest call on the connection, not on this statement, so this must be
  // read before anything else runs there.
  return engine_failure(sqlite3_errcode(db_), sqlite3_errmsg(db_));
}

Status Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes the engine copy the text before returning, so the caller's view need
  // not live until the statement is stepped.
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    return error();
  return Status::Ok();
}

Status Statement::bind(int index, int64_t number) {
  if (sqlite3_bind_int64(stmt_, index, number) != SQLITE_OK) return error();
  return Status::Ok();
}

Status Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return error();
  return Status::Ok();
}

Status Statement::bind(int index, const std::optional<std::string>& text) {
  // The explicit string_view picks the text overload; passing the string itself could lead back to
  // this one.
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Status Statement::bind(int index, const SqlValue& value) {
  if (std::holds_alternative<std::nullptr_t>(value)) return bind_null(index);
  if (const auto* n = std::get_if<int64_t>(&value)) return bind(index, *n);
  // Reached once null and number are ruled out; std::get throws if the value holds anything but a
  // string.
  return bind(index, std::string_view(std::get<std::string>(value)));
}

Status Statement::bind_all(const std::vector<SqlValue>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    // Parameters count from 1, so values[0] goes to ?1. More values than parameters fail with a
    // range error, while parameters left over stay unbound and read as NULL.
    if (Status s = bind(static_cast<int>(i + 1), values[i]); !s.ok()) return s;
  }
  return Status::Ok();
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Running out of the busy wait also ends here, as a failure and not as the end of the rows.
  return engine_failure(rc, sqlite3_errmsg(db_));
}

Status Statement::run() {
  for (;;) {
    // Rows are stepped over and dropped, so a statement that returns some still runs to its end.
    auto more = step();
    if (!more.ok()) return more.failure();
    if (!*more) return Status::Ok();
  }
}

void Statement::reset() {
  // The result is ignored because it only repeats the error of the last step, which step() has
  // already reported.
  sqlite3_reset(stmt_);
  // A reset alone keeps the bound values, so the next user of a cached statement that binds fewer
  // would run with the old ones.
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const {
  return sqlite3_column_count(stmt_);
}
bool Statement::column_is_null(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}
bool Statement::column_is_text(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_TEXT;
}
int64_t Statement::column_int64(int col) const {
  // A NULL column reads as 0 here; callers that must tell the two apart ask column_is_null first.
  return sqlite3_column_int64(stmt_, col);
}
int Statement::parameter_count() const {
  return sqlite3_bind_parameter_count(stmt_);
}

std::string Statement::column_text(int col) const {
  // The text is asked for before its size, because this call may convert the value to UTF-8 and
  // the byte count must be that of the converted text.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (p == nullptr) return {};
  // Taking the length from the engine keeps text that has zero bytes inside it whole.
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::optional<std::string> Statement::column_optional_text(int col) const {
  if (column_is_null(col)) return std::nullopt;
  return column_text(col);
}

Result<Connection> Connection::open(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  // NOMUTEX leaves out the engine's own lock per connection, so callers must keep two threads from
  // using one connection at once. A missing file is created, not reported.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle that holds the message and must be closed. The
    // message is copied first, as closing frees it.
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return engine_failure(rc, std::move(message));
  }
  // A locked database is retried for up to 5000 milliseconds before the call fails as busy.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

// The statements kept between runs, by their SQL text. Bounded, since a text
// put together at run time (a list of placeholders) may be new each time.
struct Connection::StatementCache {
  static constexpr size_t kMost = 64;
  // Holds only statements not in use, each owned by the map. TextHash and equal_to<> allow a
  // lookup by string_view without building a string.
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> idle;
};

// A statement taken for one call and given back when the call is done, on
// every way out.
class Connection::Lease {
 public:
  // Keeps references only: the SQL text must outlive the lease, and the Statement must be declared
  // before it so that it is destroyed after it.
  Lease(Connection& conn, std::string_view sql, Statement& stmt) : conn_(conn), sql_(sql), stmt_(stmt) {}
  // A copy would give the same statement back twice.
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() { conn_.give_back(sql_, stmt_); }

 private:
  Connection& conn_;
  std::string_view sql_;
  Statement& stmt_;
};

Connection::Connection() : cache_(std::make_unique<StatementCache>()) {}
namespace {
// Atomic because connections may be opened on several threads. The first gets serial 1, which
// leaves 0 for one that was moved from.
std::atomic<uint64_t> g_last_serial{0};
}  // namespace

Connection::Connection(sqlite3* db)
    : db_(db), serial_(g_last_serial.fetch_add(1) + 1), cache_(std::make_unique<StatementCache>()) {}
// A moved-from connection keeps none: its calls prepare afresh.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      serial_(std::exchange(other.serial_, 0)),
      key_(std::exchange(other.key_, std::nullopt)),
      cache_(std::move(other.cache_)),
      kept_(std::move(other.kept_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // Closing first finalizes this connection's idle statements while their own handle is still
    // open.
    close();
    db_ = std::exchange(other.db_, nullptr);
    serial_ = std::exchange(other.serial_, 0);
    key_ = std::exchange(other.key_, std::nullopt);
    // After close() this cache is empty, so the swap hands the other side an empty cache and
    // brings its statements here together with the handle they belong to.
    std::swap(cache_, other.cache_);
    kept_ = std::move(other.kept_);
  }
  return *this;
}

Connection::~Connection() {
  close();
}

void Connection::close() {
  if (cache_ != nullptr) {
    // An idle statement left alive would keep the engine's connection open behind
    // sqlite3_close_v2.
    for (auto& [sql, stmt] : cache_->idle) sqlite3_finalize(stmt);
    cache_->idle.clear();
  }
  if (db_ != nullptr) {
    // Needs the handle, so it comes before the close.
    end_checkpoints_beside(db_);
    // Statements are owned by their callers and finalized before this point;
    // close_v2 defers the close rather than failing if one is still alive.
    sqlite3_close_v2(db_);
    // Makes a second close, such as the destructor's after an explicit one, skip the handle.
    db_ = nullptr;
  }
  key_.reset();
  kept_.reset();
}

KeptAnswers& Connection::kept_answers() {
  // Made on first use and destroyed by close(), so a reference to it must not be kept beyond that.
  if (kept_ == nullptr) kept_ = std::make_unique<KeptAnswers>();
  return *kept_;
}

Status Connection::exec(std::string_view sql) {
  char* message = nullptr;
  // The engine needs a terminating zero, which a string_view does not promise.
  const std::string text(sql);
  // The text may hold several statements. If one fails, those before it stay done unless a
  // transaction around them is rolled back.
  if (const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message); rc != SQLITE_OK) {
    std::string error = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return engine_failure(rc, std::move(error));
  }
  return Status::Ok();
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
      rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return engine_failure(rc, sqlite3_errmsg(db_));
  }
  // Empty text or a lone comment compiles without error but yields no statement, and stepping null
  // would be misuse.
  if (stmt == nullptr) return fail("not an SQL statement");
  return Statement(stmt, db_);
}

Result<Statement> Connection::take(std::string_view sql) {
  if (cache_ != nullptr) {
    if (auto kept = cache_->idle.find(sql); kept != cache_->idle.end()) {
      Statement stmt(kept->second, db_);
      // Taking the statement out of the map gives this call sole use of it: a nested call with the
      // same SQL, made from a row callback, finds none and prepares its own.
      cache_->idle.erase(kept);
      return stmt;
    }
  }
  return prepare(sql);
}

void Connection::give_back(std::string_view sql, Statement& stmt) {
  if (stmt.stmt_ == nullptr) return;
  // Resetting before it waits in the cache ends its read, which could otherwise hold back
  // checkpoints or other connections' writes.
  stmt.reset();
  // With 64 idle already, nothing is evicted; the statement stays with its owner, whose destructor
  // finalizes it.
  if (cache_ == nullptr || db_ == nullptr || cache_->idle.size() >= StatementCache::kMost) return;
  // Ownership passes to the map only if the text was not there yet. When two nested calls share
  // the same SQL, the inner one is kept and the outer one is finalized by its Statement.
  if (cache_->idle.emplace(std::string(sql), stmt.stmt_).second) stmt.stmt_ = nullptr;
}

Result<int64_t> Connection::execute(std::string_view sql, const std::vector<SqlValue>& params) {
  auto stmt = take(sql);
  if (!stmt.ok()) return stmt.failure();
  Lease lease(*this, sql, *stmt);
  if (Status s = stmt->bind_all(params); !s.ok()) return s.failure();
  if (Status s = stmt->run(); !s.ok()) return s.failure();
  // The engine counts rows of the latest INSERT, UPDATE or DELETE, so after another kind of
  // statement this is still the earlier count.
  return changes();
}

Result<std::optional<std::string>> Connection::query_text(std::string_view sql, const std::vector<SqlValue>& params) {
  auto stmt = take(sql);
  if (!stmt.ok()) return stmt.failure();
  Lease lease(*this, sql, *stmt);
  if (Status s = stmt->bind_all(params); !s.ok()) return s.failure();
  auto row = stmt->step();
  if (!row.ok()) return row.failure();
  // No row and a NULL in the first column give the same empty answer.
  if (!*row) return std::optional<std::string>();
  // The text is copied into the result before the lease resets the statement, which would free the
  // engine's buffer.
  return stmt->column_optional_text(0);
}

Result<int64_t> Connection::query_int64(std::string_view sql, const std::vector<SqlValue>& params) {
  auto stmt = take(sql);
  if (!stmt.ok()) return stmt.failure();
  Lease lease(*this, sql, *stmt);
  if (Status s = stmt->bind_all(params); !s.ok()) return s.failure();
  auto row = stmt->step();
  if (!row.ok()) return row.failure();
  // Unlike query_text, a missing row is a failure here, since 0 would pass for a real answer; a
  // NULL value does read as 0.
  if (!*row) return fail("the query returned no rows");
  return stmt->column_int64(0);
}

Status Connection::each_row(std::string_view sql, const std::vector<SqlValue>& params,
                            const std::function<void(const Statement&)>& row) {
  auto stmt = take(sql);
  if (!stmt.ok()) return stmt.failure();
  Lease lease(*this, sql, *stmt);
  if (Status s = stmt->bind_all(params); !s.ok()) return s;
  for (;;) {
    auto more = stmt->step();
    if (!more.ok()) return more.failure();
    if (!*more) return Status::Ok();
    // The statement is valid for the row during this call only. The callback cannot stop the loop,
    // but if it throws, the lease still gives the statement back.
    row(*stmt);
  }
}

int64_t Connection::changes() const {
  return sqlite3_changes(db_);
}
bool Connection::in_transaction() const {
  // The engine turns autocommit off while a transaction is open, including one it was given as
  // plain SQL.
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}
std::string Connection::last_error() const {
  return db_ != nullptr ? sqlite3_errmsg(db_) : "no connection";
}

namespace {

// One name serves every level: ROLLBACK TO and RELEASE act on the innermost
// savepoint of that name, which is always this group's own.
constexpr const char* kSavepoint = "nested_unit";

}  // namespace

Result<Transaction> Transaction::begin(Connection& conn, bool immediate) {
  // SQLite refuses a BEGIN inside a transaction, so a nested group becomes a savepoint. The
  // immediate flag then has no effect, as the outer transaction has already settled the locking.
  if (conn.in_transaction()) {
    if (Status s = conn.exec(std::string("SAVEPOINT ") + kSavepoint); !s.ok()) return s.failure();
    return Transaction(&conn, true);
  }
  // IMMEDIATE takes the write lock now, so a competing writer shows up here and not at the first
  // write.
  if (Status s = conn.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN"); !s.ok()) return s.failure();
  return Transaction(&conn, false);
}

Transaction::~Transaction() {
  rollback();
}

Status Transaction::commit() {
  if (conn_ == nullptr) throw FatalFault("commit of a finished transaction");
  // Releasing a nested savepoint only merges its changes into the outer transaction, whose
  // rollback still undoes them; COMMIT makes them lasting.
  Status s = conn_->exec(savepoint_ ? std::string("RELEASE ") + kSavepoint : std::string("COMMIT"));
  if (!s.ok()) {
    // A COMMIT that fails as busy leaves the transaction open, so it is ended here. The first
    // error is already in s and is what the caller gets.
    rollback();
    return s;
  }
  // Tells the destructor that nothing is left to undo.
  conn_ = nullptr;
  return Status::Ok();
}

void Transaction::rollback() {
  // Cleared first, so a repeated rollback or the destructor afterwards does nothing.
  Connection* conn = std::exchange(conn_, nullptr);
  if (conn == nullptr) return;
  // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so a RELEASE must
  // follow. A full transaction is checked first, because some errors, such as a full disk, can
  // make the engine roll it back by itself.
  if (savepoint_) {
    (void)conn->exec(std::string("ROLLBACK TO ") + kSavepoint);
    (void)conn->exec(std::string("RELEASE ") + kSavepoint);
  } else if (conn->in_transaction()) {
    (void)conn->exec("ROLLBACK");
  }
}

}  // namespace quill
