// An application protected by a vault with cheap Argon2id costs (so each
// unlock costs little), an open encrypted database, a library folder and a
// folder outside it for backups; with helpers to build library files and to
// read a finished backup back with the test vault's key.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "backup/check.h"
#include "backup/format.h"
#include "backup/make.h"
#include "db/database.h"
#include "db/open.h"
#include "library/library_root.h"
#include "support/fake_platform.h"
#include "vault/vault_file.h"
#include "vault/vault_test_util.h"

namespace quill::testing {

class BackupApp : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(data());
    auto conn = open_and_migrate(app(), &made_.db_key);
    ASSERT_TRUE(conn.ok()) << conn.error();
    app().manage<Database>(std::move(*conn));
    ASSERT_TRUE(write_vault_file(data(), made_.vault).ok());
    // The default library folder, as a first run that kept it would have made it.
    auto made = default_library_root(app());
    ASSERT_TRUE(made.ok()) << made.error();
    std::filesystem::create_directories(*made);
    auto root = library_root_path(app());
    ASSERT_TRUE(root.ok()) << root.error();
    library_ = *root;
    std::filesystem::create_directories(outside());
  }

  App& app() { return *t_.app; }
  Database& db() { return app().state<Database>(); }
  std::filesystem::path data() const { return t_.data_dir(); }
  const std::filesystem::path& library() const { return library_; }
  std::filesystem::path outside() const { return t_.dir.path() / "backups"; }

  // Writes `bytes` at the library-relative `path`, creating its folders.
  void put(const std::string& path, const std::string& bytes) {
    const auto full = library_ / path;
    std::filesystem::create_directories(full.parent_path());
    write_file(full, bytes);
  }

  void add_document(const std::string& id, bool deleted) {
    auto guard = with_database(db());
    ASSERT_TRUE(guard.ok());
    auto n = guard->connection().execute(
        "INSERT INTO documents (id, path, created_at, updated_at, deleted_at) VALUES (?1, ?2, 'x', 'x', ?3)",
        {id, "docs/" + id + ".pdf", deleted ? SqlValue(std::string("2026-01-01T00:00:00Z")) : SqlValue(nullptr)});
    ASSERT_TRUE(n.ok()) << n.error();
  }

  Result<BackupReport> make(const std::filesystem::path& destination) {
    return backup_make(app(), destination.string(), kTestPassphrase, false);
  }

  // The manifest of a finished backup, opened with the test vault's key.
  Manifest manifest_of(const std::filesystem::path& backup) {
    auto reader = read_backup_header(backup);
    EXPECT_TRUE(reader.ok()) << reader.error();
    if (!reader.ok()) return {};
    auto m = read_backup_manifest(*reader, backup_digest(kPieceKeyLabel, reader->header.backup_id, made_.db_key));
    EXPECT_TRUE(m.ok()) << m.error();
    return m.ok() ? *m : Manifest{};
  }

  // Names of every file in a folder (not recursive).
  static std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  TestApp t_;
  MadeVault made_ = make_test_vault();
  std::filesystem::path library_;
};

}  // namespace quill::testing
