// Commits forced to the disk after the database lock is let go. At the engine's
// full level a commit forces the write-ahead log to the disk before it returns,
// while its caller still holds the database lock: on a drive busy with other
// work one force was seen to take a third of a second, and every command waited
// behind it. Within a LogForcedLater the connection commits at the normal level
// (the log is written, in order, but not forced; whatever a crash then loses,
// the database stays whole and loses only the last commits), and the caller,
// once it has let the lock go, forces the log with force_log before it tells
// anyone of the commit. A later commit at the full level forces everything
// before it too, since the log is written in order.
//
// Thread safety: LogForcedLater is made and ended on the thread holding the
// connection, under its lock; force_log runs on any thread.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

class LogForcedLater {
 public:
  // REQUIRES: the caller holds `conn`'s lock until this ends, and opens its
  // transaction after this and commits it before this ends.
  explicit LogForcedLater(Connection& conn);
  // Back at the level the connection had; a connection that cannot be put
  // back is a FatalFault. While an exception thrown within its scope unwinds
  // it, it leaves the level as it is and throws nothing; one ended by its own
  // scope inside another exception's unwinding (a destructor's work) is put
  // back as any other.
  ~LogForcedLater() noexcept(false);
  LogForcedLater(const LogForcedLater&) = delete;
  LogForcedLater& operator=(const LogForcedLater&) = delete;

  // The write-ahead log to force once the lock is let go; empty when there is
  // nothing to force later (a database in memory, or the level could not be
  // lowered, so each commit was forced as before).
  const std::filesystem::path& log() const { return log_; }

 private:
  Connection& conn_;
  // The exceptions in flight when it was made: more at its end means one is
  // unwinding through its scope.
  const int unwinding_at_start_;
  int64_t level_ = -1;
  std::filesystem::path log_;
};

// Forces the write-ahead log `log` (LogForcedLater::log) to the disk. Nothing
// to do for an empty path or a log that is gone: closing the database, the
// last connection copied it into the database file and forced that. Failure:
// "could not force the records to the disk: {}", of the system's kind.
Status force_log(const std::filesystem::path& log);

}  // namespace quill
