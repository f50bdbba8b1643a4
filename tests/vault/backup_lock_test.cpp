/*
 * Checks that the lock taken from a vault for a backup opens by itself, with the passphrase or the
 * recovery key. Each backup test writes a new vault to a temporary folder, takes vault_for_backup,
 * passes it through JSON text and hands the result to open_backup_lock, whose last argument is
 * true for a recovery key. Opening a backup neither counts tries nor changes the vault file; the
 * last test shows the contrast, unlock_with_secret, which records failures in that file.
 */
#include "vault/backup_lock.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "support/temp_dir.h"
#include "vault/key_wrap.h"
#include "vault/unlock.h"
#include "vault_test_util.h"

namespace quill {
namespace {

using testing::make_test_vault;
using testing::same_key;
using testing::TempDir;

TEST(BackupLock, CarriesNoAttemptsAndOpensWithEitherSecret) {
  TempDir dir;
  auto made = make_test_vault();
  // Filled in so that the missing "attempts" below proves they were left out, not that there were
  // none.
  made.vault.attempts = {4, 99};
  ASSERT_TRUE(write_vault_file(dir.path(), made.vault).ok());
  auto lock = vault_for_backup(dir.path());
  ASSERT_TRUE(lock.ok());
  EXPECT_FALSE(lock->contains("attempts"));
  const nlohmann::json stored = nlohmann::json::parse(lock->dump());

  auto by_passphrase = open_backup_lock(stored, testing::kTestPassphrase, false);
  ASSERT_TRUE(by_passphrase.ok()) << by_passphrase.error();
  EXPECT_TRUE(same_key(*by_passphrase, made.db_key));

  std::string typed;
  // Typed as a person might: "AB-CD" becomes "ab cd", and must still be accepted.
  for (char c : made.recovery_text) typed += c == '-' ? ' ' : static_cast<char>(std::tolower(c));
  auto by_recovery = open_backup_lock(stored, typed, true);
  ASSERT_TRUE(by_recovery.ok()) << by_recovery.error();
  EXPECT_TRUE(same_key(*by_recovery, made.db_key));
}

// The lock must be taken before the change. It carries its own passphrase slot, so rewriting the
// vault's slot does not reach it.
TEST(BackupLock, OpensWithTheOldPassphraseAfterAChange) {
  TempDir dir;
  auto made = make_test_vault();
  ASSERT_TRUE(write_vault_file(dir.path(), made.vault).ok());
  const nlohmann::json stored = nlohmann::json::parse(vault_for_backup(dir.path())->dump());
  // A copy, because rewrap_passphrase_slot wipes the key it is given.
  DatabaseKey key = made.db_key;
  ASSERT_TRUE(rewrap_passphrase_slot(dir.path(), key, "quarry velvet lantern mosaic").ok());
  EXPECT_TRUE(open_backup_lock(stored, testing::kTestPassphrase, false).ok());
}

TEST(BackupLock, RefusalsNeverWaitAndNeverTouchTheVault) {
  TempDir dir;
  auto made = make_test_vault();
  ASSERT_TRUE(write_vault_file(dir.path(), made.vault).ok());
  const std::string before = testing::read_file(dir / "vault.json");
  const nlohmann::json stored = nlohmann::json::parse(vault_for_backup(dir.path())->dump());
  for (int i = 0; i < 10; ++i) {
    auto r = open_backup_lock(stored, "not the right one", false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kBackupWrongPassphrase);
  }
  EXPECT_EQ(testing::read_file(dir / "vault.json"), before);

  for (const char* text : {"OOOO", "", "0123456789"}) {
    auto r = open_backup_lock(stored, text, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kBackupWrongRecovery) << text;
  }

  // Both the version and the iterations are unusable here; the version has to be judged first, or
  // a newer backup would be reported as damaged.
  nlohmann::json newer = stored;
  newer["version"] = 2;
  newer["settings"]["iterations"] = 0;
  EXPECT_EQ(open_backup_lock(newer, testing::kTestPassphrase, false).error(), kBackupLockNewer);
  nlohmann::json damaged = stored;
  // A lock without its recovery slot is refused even when the passphrase is what opens it.
  damaged.erase("recovery");
  EXPECT_EQ(open_backup_lock(damaged, testing::kTestPassphrase, false).error(), kBackupLockDamaged);
  nlohmann::json bad_salt = stored;
  bad_salt["passphrase"]["salt"] = "zz";
  // The backup's own lock is damaged, not this computer's vault.
  EXPECT_EQ(open_backup_lock(bad_salt, testing::kTestPassphrase, false).error(), kBackupLockDamaged);
}

TEST(BackupLock, UnlockWithSecretCountsWrongTries) {
  TempDir dir;
  auto made = make_test_vault();
  ASSERT_TRUE(write_vault_file(dir.path(), made.vault).ok());
  uint64_t now = 1'800'000'000;
  TEST_ScopedClock clock([&] { return now; });
  EXPECT_EQ(unlock_with_secret(dir.path(), "WRXNG", true).error(), kWrongRecoveryKey);
  EXPECT_EQ(read_vault_file(dir.path())->attempts.failures, 1u);
  // One failure must not hold back the right key a second later.
  now += 1;
  auto key = unlock_with_secret(dir.path(), made.recovery_text, true);
  ASSERT_TRUE(key.ok());
  EXPECT_TRUE(same_key(*key, made.db_key));
}

}  // namespace
}  // namespace quill
