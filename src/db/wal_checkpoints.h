// Checkpoints of the live database's write-ahead log on a thread and a connection of their own. Left to itself the
// engine checkpoints on the commit that takes the log past its limit: that commit copies the whole log into the
// database file and waits for the disk, a tenth to a third of a second in which the commit's caller still holds the
// database lock and every command waits behind it. With checkpoints beside the connection the commit only asks
// for one: a second connection to the same file copies the log while the first goes on reading and writing (a
// passive checkpoint never waits for a writer and is never waited for), and the log starts again from its beginning
// at the first write after it. What is committed, and when it is durable, is as before.
//
// Where the thread cannot open its connection (the file gone, the key refused), the commit checkpoints as the engine
// would have. Closing the connection ends the thread, and its connection, first.
//
// Thread safety: checkpoint_beside and end_checkpoints_beside run on the thread using the connection; the thread
// they start touches no state of that connection.
#pragma once

#include <cstdint>
#include <filesystem>

#include "db/sqlite.h"

struct sqlite3;

namespace quill {

// The engine's own limit: a log of this many pages is checkpointed.
inline constexpr int kWalCheckpointPages = 1000;

// Moves the checkpoints of `conn`, open on the file at `path` in WAL mode under
// its remembered key (or none), onto a thread of their own.
void checkpoint_beside(Connection& conn, const std::filesystem::path& path);

// Ends the thread of `db`'s checkpoints, when it has one, and waits for it.
// Connection::close calls it before it closes the handle.
void end_checkpoints_beside(sqlite3* db);

// Test hook: keeps `db`'s thread from starting the checkpoints asked of it
// while `held`.
void TEST_hold_checkpoints_beside(sqlite3* db, bool held);
// Test hook: waits until every checkpoint asked of `db`'s thread so far has run,
// and answers how many it has run (asked together, they run as one); 0 when
// `db` has none. REQUIRES: the thread is not held.
int64_t TEST_checkpoints_beside(sqlite3* db);

}  // namespace quill
