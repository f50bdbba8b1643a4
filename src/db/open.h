// Opening the database file `quillomere.db` in the application data folder:
// plain while no vault exists, with the 32-byte key afterwards.
// open_and_migrate is the only way the live connection is made: open, pragmas,
// pre-upgrade copy, migrations, tidy of unused contact lines.
//
// Thread safety: these run on the calling thread and take no lock; callers
// install the result with set_connection.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/app.h"
#include "base/result.h"
#include "base/secret.h"
#include "db/database.h"
#include "db/sqlite.h"
#include "db/tidy_hook.h"

namespace quill {

// The application data folder joined with "quillomere.db"; the folder is
// created first. Failure: the underlying error's own text.
Result<std::filesystem::path> database_path(App& app);

// SQLCipher's raw-key form: "x'" + 64 upper-case hex digits + "'" (67 characters).
SecretText sqlcipher_key_text(const DatabaseKey& key);

// True when the file begins with the 16-byte header of a plain SQLite file.
bool has_plain_header(const std::filesystem::path& path);
// True when the file has at least 16 bytes and they are not that header: an
// SQLCipher file. A missing, empty or shorter file is not encrypted.
bool looks_encrypted(const std::filesystem::path& path);

// Opens one file, plain (no key) or with the key; sets nothing else.
Result<Connection> open_database(const std::filesystem::path& path, const DatabaseKey* key);

// The working connection: foreign keys, secure delete and WAL set, the
// pre-upgrade copy made when upgrading, migrated to the newest schema.
Result<Connection> open_and_migrate(App& app, const DatabaseKey* key);
// The same on an explicit file (the sequence above without resolving the path),
// tidied by `tidy` once migrated; open_and_migrate passes the App's TidyHook.
Result<Connection> open_and_migrate_at(const std::filesystem::path& path, const DatabaseKey* key, const TidyHook& tidy);

// Called while holding the Database lock when a restore is applied: closes the
// connection, runs `finish_restore` (its outcome goes to `finished`), reopens
// with `key` and installs the new connection. On failure the slot stays empty.
Status reopen_after_restore(DatabaseLock& guard, const std::function<Status()>& finish_restore,
                            std::optional<Status>& finished, App& app, const DatabaseKey* key);

// The first text of PRAGMA integrity_check ("ok" for a sound database).
Result<std::string> check_integrity(Connection& conn);
// PRAGMA user_version as a signed 64-bit number.
Result<int64_t> read_user_version(Connection& conn);

}  // namespace quill
