// Opening the database file and making the live connection; see open.h. The one way the connection is made, so
// the pragmas, the copy, the migrations and the tidy always come in the same order.
#include "db/open.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

#include "base/system_error.h"
#include "db/compat.h"
#include "db/migrations.h"
#include "db/side_files.h"
#include "db/tidy_hook.h"
#include "db/wal_checkpoints.h"
#include "platform/durable_file.h"

namespace quill {
namespace {

// The 16-byte header of a plain SQLite file: "SQLite format 3" and a zero byte.
constexpr char kPlainHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// The first 16 bytes of the file; nothing when it cannot be read or is shorter.
std::optional<std::array<char, 16>> file_header(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::array<char, 16> header{};
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  if (in.gcount() < static_cast<std::streamsize>(header.size())) return std::nullopt;
  return header;
}

}  // namespace

bool has_plain_header(const std::filesystem::path& path) {
  auto header = file_header(path);
  return header && std::memcmp(header->data(), kPlainHeader, sizeof kPlainHeader) == 0;
}

bool looks_encrypted(const std::filesystem::path& path) {
  auto header = file_header(path);
  return header && std::memcmp(header->data(), kPlainHeader, sizeof kPlainHeader) != 0;
}

Result<std::filesystem::path> database_path(App& app) {
  auto dir = app.platform().app_data_dir();
  if (!dir.ok()) return dir.failure();
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return system_failure(ec);
  return *dir / "quillomere.db";
}

SecretText sqlcipher_key_text(const DatabaseKey& key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  SecretText text;
  std::string& s = text.mutable_str();
  s.reserve(67);
  s += "x'";
  for (size_t i = 0; i < key.size(); ++i) {
    s.push_back(kDigits[key[i] >> 4]);
    s.push_back(kDigits[key[i] & 0x0f]);
  }
  s += "'";
  return text;
}

Result<Connection> open_database(const std::filesystem::path& path, const DatabaseKey* key) {
  if (key == nullptr && looks_encrypted(path)) {
    return fail(
        "This database is encrypted, but the vault file that unlocks it is missing. Put vault.json back beside it, "
        "or delete the database to start again from your documents.");
  }
  auto conn = Connection::open(path);
  if (!conn.ok()) return fail("could not open database: " + conn.error(), conn.code());
  if (key != nullptr) {
    SecretText key_text = sqlcipher_key_text(*key);
    // PRAGMA takes no parameters; the key text goes in as a string literal and
    // is wiped (with the statement text) as soon as the engine has it.
    SecretText sql("PRAGMA key = \"" + key_text.str() + "\"");
    key_text.wipe();
    Status s = conn->exec(sql.str());
    sql.wipe();
    if (!s.ok()) return fail("could not unlock the database: " + s.error(), s.code());
    conn->remember_key(*key);
  }
  if (auto n = count_schema_entries(*conn); !n.ok()) {
    conn->close();
    return fail("could not read the database with that key");
  }
  return conn;
}

Result<Connection> open_and_migrate_at(const std::filesystem::path& path, const DatabaseKey* key,
                                       const TidyHook& tidy) {
  if (key != nullptr) {
    // Encrypting in place renames the proven encrypted copy over the database as
    // its last step; if the process stopped just before, the copy is the only
    // readable database. Put it in place rather than creating an empty one.
    const std::filesystem::path copy = encrypting_copy_path(path);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && std::filesystem::exists(copy, ec)) {
      if (Status s = rename_durably(copy, path); !s.ok())
        return fail("could not put the encrypted database in place: " + s.error(), s.code());
    }
  }
  auto conn = open_database(path, key);
  if (!conn.ok()) return conn;
  for (const char* pragma : {"PRAGMA foreign_keys = ON", "PRAGMA secure_delete = ON", "PRAGMA journal_mode = WAL"}) {
    if (Status s = conn->exec(pragma); !s.ok()) return s.failure();
  }
  auto version = read_schema_version(*conn);
  if (!version.ok()) return version.failure();
  if (*version >= 1 && *version < kSchemaVersion) {
    if (Status s = make_pre_upgrade_copy(*conn, path); !s.ok()) return s.failure();
  }
  if (auto migrated = migrate_schema(*conn); !migrated.ok()) return migrated.failure();
  if (auto tidied = tidy(*conn, "main"); !tidied.ok()) {
    std::fprintf(stderr, "could not tidy away unused contact names: %s\n", tidied.error().c_str());
  }
  // A checkpoint inside a commit would hold up every command waiting on the
  // database lock.
  checkpoint_beside(*conn, path);
  return conn;
}

Result<Connection> open_and_migrate(App& app, const DatabaseKey* key) {
  auto path = database_path(app);
  if (!path.ok()) return path.failure();
  return open_and_migrate_at(*path, key, app.state<TidyHook>());
}

Status reopen_after_restore(DatabaseLock& guard, const std::function<Status()>& finish_restore,
                            std::optional<Status>& finished, App& app, const DatabaseKey* key) {
  if (guard.slot()) guard.slot()->close();
  guard.slot().reset();
  finished = finish_restore();
  auto conn = open_and_migrate(app, key);
  if (!conn.ok()) return conn.failure();
  guard.slot() = std::move(*conn);
  return Status::Ok();
}

Result<std::string> check_integrity(Connection& conn) {
  auto text = conn.query_text("PRAGMA integrity_check");
  if (!text.ok()) return text.failure();
  return text->value_or("");
}

Result<int64_t> read_user_version(Connection& conn) {
  return conn.query_int64("PRAGMA user_version");
}

}  // namespace quill
