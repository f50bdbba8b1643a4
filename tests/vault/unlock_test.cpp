/*
 * Checks how unlocking a vault counts wrong secrets and makes the next try wait. The fixture
 * writes a freshly made vault to a temporary folder; the tests try secrets against it and then
 * read vault.json again, because the count and the time of the next try are kept in that file. The
 * clock is the fixture's now_, which stands still until a test moves it, so waits can be checked
 * to the second and a test must add the wait before its next try is judged.
 */
#include "vault/unlock.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/clock.h"
#include "support/temp_dir.h"
#include "vault/backup_lock.h"
#include "vault/key_wrap.h"
#include "vault_test_util.h"

namespace quill {
namespace {

using testing::MadeVault;
using testing::make_test_vault;
using testing::read_file;
using testing::same_key;
using testing::TempDir;

class Unlock : public ::testing::Test {
 protected:
  void SetUp() override {
    made_ = make_test_vault();
    ASSERT_TRUE(write_vault_file(dir_.path(), made_.vault).ok());
  }
  // The result is dereferenced unchecked, so vault.json must be present and readable when this is
  // called.
  Vault on_disk() { return *read_vault_file(dir_.path()); }
  // Answers "opened" on success, so a secret that opens by mistake fails the comparison with the
  // expected sentence.
  std::string wrong(const char* secret = "not the passphrase") {
    auto r = unlock_with_passphrase(dir_.path(), secret);
    return r.ok() ? "opened" : r.error();
  }

  TempDir dir_;
  MadeVault made_;
  uint64_t now_ = 1'750'000'000;
  // Declared after now_, which its callback reads afresh whenever the time is asked for, so
  // changing now_ is enough to move the clock.
  TEST_ScopedClock clock_{[this] { return now_; }};
};

// The wait is 2^(failures - 1) seconds with a cap: 6 gives 32, while 7 would give 64 and becomes
// 60. The rows at 64 and 65 are where shifting a 64-bit value by failures, or by failures - 1,
// becomes undefined in C++, so large counts must not reach such a shift.
TEST(UnlockWait, DoublesUpToAMinute) {
  const struct {
    uint32_t failures;
    int64_t wait;
  } cases[] = {{1, 1},
               {2, 2},
               {3, 4},
               {4, 8},
               {5, 16},
               {6, 32},
               {7, 60},
               {8, 60},
               {50, 60},
               {64, 60},
               {65, 60},
               {1000, 60},
               {4'294'967'295u, 60}};
  for (const auto& c : cases) EXPECT_EQ(wait_after_failures(c.failures), c.wait) << c.failures;
}

TEST_F(Unlock, RightPassphraseGivesTheKeyAndLeavesACleanFileUntouched) {
  const std::string before = read_file(dir_ / "vault.json");
  auto key = unlock_with_passphrase(dir_.path(), testing::kTestPassphrase);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_TRUE(same_key(*key, made_.db_key));
  EXPECT_EQ(read_file(dir_ / "vault.json"), before);
}

TEST_F(Unlock, WrongTriesAreCountedAndWaited) {
  EXPECT_EQ(wrong(), kWrongPassphrase);
  // next_try is a point in time, not a length: the clock's 1'750'000'000 plus the 1 second that
  // follows a first failure.
  EXPECT_EQ(on_disk().attempts, (Attempts{1, 1'750'000'001}));
  EXPECT_EQ(wrong(), "Too many wrong tries. Wait 1 second and try again.");
  now_ += 1;
  EXPECT_EQ(wrong(), kWrongPassphrase);
  // The second failure came at 1'750'000'001 and set next_try 2 seconds later. This reaches
  // exactly that second, and a try at next_try itself is judged.
  now_ += 2;
  EXPECT_EQ(wrong(), kWrongPassphrase);
  // Four tries were made, but one fell inside a wait. A refused try is not counted, so it does not
  // lengthen the wait.
  EXPECT_EQ(on_disk().attempts.failures, 3u);
  EXPECT_EQ(wrong(), "Too many wrong tries. Wait 4 seconds and try again.");
  now_ += 2;
  EXPECT_EQ(wrong(), "Too many wrong tries. Wait 2 seconds and try again.");
  // A right passphrase during the wait is refused too, and nothing is written.
  const std::string during = read_file(dir_ / "vault.json");
  auto refused = unlock_with_passphrase(dir_.path(), testing::kTestPassphrase);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Too many wrong tries. Wait 2 seconds and try again.");
  EXPECT_EQ(read_file(dir_ / "vault.json"), during);
  now_ += 2;
  ASSERT_TRUE(unlock_with_passphrase(dir_.path(), testing::kTestPassphrase).ok());
  EXPECT_EQ(on_disk().attempts, Attempts{});
}

TEST_F(Unlock, CountSurvivesARestartAndStaysAtItsCeiling) {
  Vault v = made_.vault;
  // The count is the largest uint32_t, and next_try is 0 so that the try is judged at once. One
  // more failure must leave the count there: wrapping to 0 would lose the 60-second wait.
  v.attempts = {4'294'967'295u, 0};
  ASSERT_TRUE(write_vault_file(dir_.path(), v).ok());
  EXPECT_EQ(wrong(), kWrongPassphrase);
  // A fresh read, as after a restart, finds the count and the wait.
  EXPECT_EQ(on_disk().attempts, (Attempts{4'294'967'295u, 1'750'000'060}));
  EXPECT_EQ(wrong(), "Too many wrong tries. Wait 60 seconds and try again.");
}

TEST_F(Unlock, RecoveryKeyTries) {
  // A character outside the alphabet is refused without counting.
  auto dot = unlock_with_recovery(dir_.path(), made_.recovery_text + ".");
  ASSERT_FALSE(dot.ok());
  EXPECT_EQ(dot.error(), "that recovery key has a character that is not part of one");
  EXPECT_EQ(on_disk().attempts, Attempts{});

  // 51 symbols are too few: counted as a wrong key.
  std::string bare;
  for (char c : made_.recovery_text)
    if (c != '-') bare += c;
  auto short_key = unlock_with_recovery(dir_.path(), bare.substr(0, 51));
  ASSERT_FALSE(short_key.ok());
  EXPECT_EQ(short_key.error(), kWrongRecoveryKey);
  EXPECT_EQ(on_disk().attempts.failures, 1u);

  // During the wait, the refusal of a bad character gives way to the wait.
  auto waiting = unlock_with_recovery(dir_.path(), "O");
  ASSERT_FALSE(waiting.ok());
  EXPECT_EQ(waiting.error(), "Too many wrong tries. Wait 1 second and try again.");

  now_ += 1;
  std::string other = bare;
  // Puts in a different letter whatever stood there, so the key keeps its length but cannot be the
  // right one.
  other[3] = other[3] == 'A' ? 'B' : 'A';
  auto wrong_key = unlock_with_recovery(dir_.path(), other);
  ASSERT_FALSE(wrong_key.ok());
  EXPECT_EQ(wrong_key.error(), kWrongRecoveryKey);
  EXPECT_EQ(on_disk().attempts.failures, 2u);

  // Wrong passphrases and wrong recovery keys share the count; one extra
  // symbol is ignored; the right key clears the count.
  now_ += 2;
  auto right = unlock_with_recovery(dir_.path(), bare + "Q");
  ASSERT_TRUE(right.ok()) << right.error();
  EXPECT_TRUE(same_key(*right, made_.db_key));
  EXPECT_EQ(on_disk().attempts, Attempts{});
}

TEST_F(Unlock, FailuresThatAreNotCounted) {
  // Each case begins from made_.vault, whose attempts are zero, so no count carries over from the
  // case before.
  Vault bad_salt = made_.vault;
  bad_salt.passphrase.salt = "abc";
  ASSERT_TRUE(write_vault_file(dir_.path(), bad_salt).ok());
  EXPECT_EQ(wrong(), kVaultDamaged);
  EXPECT_EQ(on_disk().attempts.failures, 0u);

  Vault bad_costs = made_.vault;
  bad_costs.settings.iterations = 0;
  ASSERT_TRUE(write_vault_file(dir_.path(), bad_costs).ok());
  EXPECT_EQ(wrong(), "those vault settings are not usable: time cost is too small");
  EXPECT_EQ(on_disk().attempts.failures, 0u);

  // A damaged nonce is counted (it fails where the key is tried).
  Vault bad_nonce = made_.vault;
  bad_nonce.passphrase.nonce = "00";
  ASSERT_TRUE(write_vault_file(dir_.path(), bad_nonce).ok());
  EXPECT_EQ(wrong(), kVaultDamaged);
  EXPECT_EQ(on_disk().attempts.failures, 1u);
}

TEST_F(Unlock, UnwritableVaultStillAnswersAndDoesNotThrottle) {
  // The vault is written through vault.json-new, so a folder of that name makes the write fail.
  // The count cannot be kept, and the second try is judged at once instead of being told to wait.
  std::filesystem::create_directory(dir_ / "vault.json-new");
  EXPECT_EQ(wrong(), kWrongPassphrase);
  EXPECT_EQ(wrong(), kWrongPassphrase);
  EXPECT_EQ(on_disk().attempts.failures, 0u);
}

TEST_F(Unlock, ClockSetBackWaitsAtMostAMinute) {
  EXPECT_EQ(wrong(), kWrongPassphrase);
  now_ -= 3600;  // the clock is corrected an hour back after the wrong try
  // next_try is now 3601 seconds ahead and is capped to 60. The refusal must also bring next_try
  // down to 60 seconds from now: left alone, it would be 3571 ahead after the next 30 seconds and
  // the answer would be 60 again, not 30.
  EXPECT_EQ(wrong(), "Too many wrong tries. Wait 60 seconds and try again.");
  now_ += 30;
  EXPECT_EQ(wrong(), "Too many wrong tries. Wait 30 seconds and try again.");
  now_ += 30;
  auto key = unlock_with_passphrase(dir_.path(), testing::kTestPassphrase);
  EXPECT_TRUE(key.ok()) << key.error();
}

TEST_F(Unlock, RemainingWaitIsCapped) {
  EXPECT_EQ(remaining_wait({3, 0}, 100), 0);
  EXPECT_EQ(remaining_wait({3, 104}, 100), 4);
  EXPECT_EQ(remaining_wait({3, std::numeric_limits<int64_t>::max()}, 100), 60);
  // Subtracting 100 from the smallest int64_t overflows, so a time already past has to be
  // recognised without a plain next_try - now.
  EXPECT_EQ(remaining_wait({3, std::numeric_limits<int64_t>::min()}, 100), 0);
}

TEST_F(Unlock, CountingNeverPutsBackSlotsWrittenMeanwhile) {
  // The try read the vault before a passphrase change replaced its slot; the
  // count written afterwards must keep the new slot.
  const Vault seen = on_disk();
  DatabaseKey key = made_.db_key;
  ASSERT_TRUE(rewrap_passphrase_slot(dir_.path(), key, "lantern quarry velvet mosaic").ok());
  const Slot replaced = on_disk().passphrase;
  record_failed_unlock(dir_.path(), seen);
  EXPECT_EQ(on_disk().passphrase, replaced);
  EXPECT_EQ(on_disk().attempts.failures, 1u);

  // A vault removed meanwhile is not brought back by the count.
  std::filesystem::remove(dir_ / "vault.json");
  record_failed_unlock(dir_.path(), seen);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "vault.json"));
}

TEST_F(Unlock, ConcurrentWrongTriesAreAllCounted) {
  const Vault seen = on_disk();
  std::vector<std::thread> threads;
  // The threads share one seen vault whose count is 0. Adding to that copy would end at 1, so the
  // current count has to be read, raised and written as one step that no other thread can enter.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { record_failed_unlock(dir_.path(), seen); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(on_disk().attempts.failures, 8u);
}

TEST_F(Unlock, VerifyingThroughABackupOperationThrottlesTheUnlock) {
  auto r = unlock_with_secret(dir_.path(), "not it at all", false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(wrong(testing::kTestPassphrase), "Too many wrong tries. Wait 1 second and try again.");
}

}  // namespace
}  // namespace quill
