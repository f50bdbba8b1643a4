// Commits forced to the disk after the database lock is let go: see log_sync.h.
#include "db/log_sync.h"

#include <sqlite3.h>

#include <exception>
#include <string>

#include "base/sync.h"

namespace quill {
namespace {

// PRAGMA synchronous: 1 forces the log at checkpoints only, 2 at every commit.
constexpr int64_t kNormal = 1;

}  // namespace

LogForcedLater::LogForcedLater(Connection& conn) : conn_(conn), unwinding_at_start_(std::uncaught_exceptions()) {
  const char* file = sqlite3_db_filename(conn.get(), "main");
  if (file == nullptr || *file == '\0') return;
  auto level = conn.query_int64("PRAGMA synchronous");
  if (!level.ok() || *level <= kNormal) return;
  if (!conn.exec("PRAGMA synchronous = NORMAL").ok()) return;
  level_ = *level;
  log_ = std::string(file) + "-wal";
}

LogForcedLater::~LogForcedLater() noexcept(false) {
  if (level_ < 0 || std::uncaught_exceptions() > unwinding_at_start_) return;
  // A connection left at the normal level would no longer force the commands'
  // own commits: that is no state to go on in.
  if (Status s = conn_.exec("PRAGMA synchronous = " + std::to_string(level_)); !s.ok())
    throw FatalFault("could not force the database's commits again: " + s.error());
}

Status force_log(const std::filesystem::path& log) {
  if (log.empty()) return Status::Ok();
  Status s = sync_file(log);
  if (s.ok()) return s;
  std::error_code ec;
  if (!std::filesystem::exists(log, ec) && !ec) return Status::Ok();
  return wrapped("could not force the records to the disk", s.failure());
}

}  // namespace quill
