#include "vault/vault_ops.h"

#include <gtest/gtest.h>

#include "db/open.h"
#include "vault/passphrase_judge.h"
#include "vault/unlock_hooks.h"
#include "vault/vault_file.h"
#include "vault_app.h"

namespace quill {
namespace {

using testing::kGoodPassphrase;
using testing::read_file;
using testing::VaultApp;

using VaultCommands = VaultApp;

// A plain SQLite file begins with these 16 bytes, the last of them a zero. The length is passed
// because std::string would otherwise stop before that zero, and rfind at position 0 compares only
// the start of the file.
bool file_is_plain(const std::filesystem::path& p) {
  return read_file(p).rfind(std::string("SQLite format 3\0", 16), 0) == 0;
}

std::string quoted(const std::string& s) {
  return nlohmann::json(s).dump();
}

TEST_F(VaultCommands, ProtectLockUnlockChangeAndResetKeepTheSameDatabase) {
  // Serves as a marker in the plain database. Reading 7 again after the later steps shows that the
  // content was carried into the encrypted file and that each reopening found the same data.
  store("lock_after_minutes", "7");
  EXPECT_EQ(call("vault_state"), R"({"protected":false,"unlocked":true,"waiting":0})");

  const std::string reply = call("vault_protect", {{"passphrase", kGoodPassphrase}});
  ASSERT_EQ(reply.size(), 64u) << reply;  // the 62-character text in quotes
  const std::string recovery = nlohmann::json::parse(reply).get<std::string>();
  EXPECT_EQ(changes(), std::vector<std::string>{kAllTopics});
  auto vault = read_vault_file(data());
  ASSERT_TRUE(vault.ok());
  EXPECT_EQ(vault->version, 1u);
  EXPECT_EQ(vault->settings, (Settings{19456, 2, 1}));
  EXPECT_EQ(vault->attempts, Attempts{});
  EXPECT_FALSE(file_is_plain(data() / "quillomere.db"));
  EXPECT_FALSE(std::filesystem::exists(data() / "quillomere.db-encrypting"));
  EXPECT_EQ(setting("lock_after_minutes"), "7");
  EXPECT_EQ(call("vault_state"), R"({"protected":true,"unlocked":true,"waiting":0})");

  // A second protect must stop before it touches the open database, which is why the database is
  // checked to be still unlocked.
  EXPECT_EQ(call("vault_protect", {{"passphrase", kGoodPassphrase}}), "error: this computer already has a passphrase");
  EXPECT_TRUE(is_unlocked(db()));

  EXPECT_EQ(call("vault_lock"), "null");
  EXPECT_EQ(changes(), std::vector<std::string>{kAllTopics});
  EXPECT_EQ(setting("lock_after_minutes"), std::string("error: ") + kLockedSentence);

  EXPECT_EQ(call("vault_unlock", {{"passphrase", "not my passphrase at all"}}),
            "error: That passphrase does not open this vault.");
  EXPECT_FALSE(is_unlocked(db()));
  // A failed unlock changes nothing that the page shows, so no event is sent; the wait is found by
  // asking vault_state.
  EXPECT_TRUE(changes().empty());
  EXPECT_EQ(call("vault_state"), R"({"protected":true,"unlocked":false,"waiting":1})");

  EXPECT_EQ(rereads_, 0) << "a refused unlock opens nothing to read again";

  // Moves past the 1 second wait left by the wrong try; without it the right passphrase would be
  // refused as well.
  now_ += 100;
  EXPECT_EQ(call("vault_unlock", {{"passphrase", kGoodPassphrase}}), "null");
  EXPECT_EQ(rereads_, 1);
  EXPECT_EQ(changes(), std::vector<std::string>{kAllTopics});
  // An unlock sets both activity times to the present, so the 100 seconds that passed while locked
  // do not count as idle time.
  EXPECT_EQ(activity().last_activity(), static_cast<int64_t>(now_));
  EXPECT_EQ(activity().last_user_activity(), static_cast<int64_t>(now_));
  EXPECT_EQ(setting("lock_after_minutes"), "7");
  EXPECT_EQ(read_vault_file(data())->attempts, Attempts{});

  // The recovery key as a person might type it back.
  std::string typed;
  // Dashes become spaces and letters become lower case, so the key must be read without regard to
  // either. The cast to unsigned char is needed because tolower is undefined for negative values.
  for (char c : recovery) typed += c == '-' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(call("vault_lock"), "null");
  EXPECT_EQ(call("vault_unlock_with_recovery", {{"recovery", typed}}), "null");
  EXPECT_EQ(setting("lock_after_minutes"), "7");

  EXPECT_EQ(call("vault_change_passphrase", {{"old", kGoodPassphrase}, {"new", "password1234"}}),
            std::string("error: ") + kGuessableSentence);
  EXPECT_EQ(call("vault_change_passphrase", {{"old", kGoodPassphrase}, {"new", "velvet quarry lantern mosaic"}}),
            "null");
  // Verifying tries the new passphrase against the vault without closing the database, so it
  // proves the change while the session stays open.
  EXPECT_EQ(call("vault_verify", {{"passphrase", "velvet quarry lantern mosaic"}}), "null");
  EXPECT_TRUE(is_unlocked(db()));

  EXPECT_EQ(call("vault_lock"), "null");
  // The recovery key from the first protect still works after the passphrase change, because the
  // change replaces only the passphrase slot. The reset then does the same from the locked state,
  // with the recovery key in place of the old passphrase.
  EXPECT_EQ(call("vault_reset_passphrase", {{"recovery", recovery}, {"new", "orbit tangerine fjord pylon"}}), "null");
  EXPECT_FALSE(is_unlocked(db())) << "a reset does not unlock";
  changes();
  EXPECT_EQ(call("vault_unlock", {{"passphrase", "velvet quarry lantern mosaic"}}),
            "error: That passphrase does not open this vault.");
  now_ += 5;
  EXPECT_EQ(call("vault_unlock", {{"passphrase", "orbit tangerine fjord pylon"}}), "null");
  EXPECT_EQ(setting("lock_after_minutes"), "7");
}

TEST_F(VaultCommands, ProtectWithAWeakPassphraseReopensThePlainDatabase) {
  EXPECT_EQ(call("vault_protect", {{"passphrase", "short one"}}), "error: A passphrase needs at least 12 characters.");
  EXPECT_TRUE(is_unlocked(db()));
  EXPECT_FALSE(vault_exists(data()));
  EXPECT_TRUE(file_is_plain(data() / "quillomere.db"));
  EXPECT_TRUE(changes().empty());
}

TEST_F(VaultCommands, ProtectWithoutRandomnessReopensThePlainDatabase) {
  // Replaces the random source until the end of the test. The passphrase is a good one, so the
  // failure comes from the missing randomness and not from the judging of the passphrase.
  TEST_ScopedRandom broken([](std::span<unsigned char>) { return false; });
  const std::string r = call("vault_protect", {{"passphrase", kGoodPassphrase}});
  EXPECT_EQ(r.rfind("error: could not get randomness from the system: ", 0), 0u) << r;
  EXPECT_TRUE(is_unlocked(db()));
  EXPECT_FALSE(vault_exists(data()));
}

TEST_F(VaultCommands, ProtectThatFailsWhileThePlainFileIsWholeRemovesTheVault) {
  store("lock_after_minutes", "9");
  for (const char* step : {"export", "verify", "rename"}) {
    // The callback lets the other steps pass and fails only at the chosen one. Each round relies
    // on the round before being fully undone: a vault.json left behind would make the next call
    // answer that there is already a passphrase, and "disk trouble" would not be found.
    auto r = vault_protect(app(), db(), kGoodPassphrase, [&](const char* at) -> Status {
      if (std::string(at) == step) return fail("disk trouble");
      return Status::Ok();
    });
    ASSERT_FALSE(r.ok()) << step;
    EXPECT_NE(r.error().find("disk trouble"), std::string::npos) << r.error();
    EXPECT_FALSE(vault_exists(data())) << step;
    EXPECT_TRUE(is_unlocked(db())) << step;
    EXPECT_TRUE(file_is_plain(data() / "quillomere.db")) << step;
    EXPECT_EQ(setting("lock_after_minutes"), "9") << step;
  }
  EXPECT_TRUE(changes().empty());
}

TEST_F(VaultCommands, ProtectThatFailsAfterTheEncryptedFileTookItsPlaceKeepsTheVault) {
  // By this step the encrypted file is already in place, so a leftover that cannot be removed is
  // no reason to fail. An error here would keep the recovery key from the caller although the
  // vault it belongs to exists.
  auto r = vault_protect(app(), db(), kGoodPassphrase, [&](const char* at) -> Status {
    if (std::string(at) == "shred-companions") return fail("could not remove quillomere.backup: busy");
    return Status::Ok();
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->size(), 62u);
  EXPECT_TRUE(vault_exists(data()));
  EXPECT_TRUE(is_unlocked(db()));
  EXPECT_FALSE(file_is_plain(data() / "quillomere.db"));
  EXPECT_EQ(changes(), std::vector<std::string>{kAllTopics});
}

TEST_F(VaultCommands, ProtectThatCannotReopenStillAnswersTheRecoveryKey) {
  // Once vault.json exists the recovery key is the answer: here the database
  // cannot be reopened (its folder can no longer be named), so the vault is
  // left protected and locked and the page is told to show the unlock screen.
  auto r = vault_protect(app(), db(), kGoodPassphrase, [&](const char* at) -> Status {
    // Set only at this late step, so the earlier work on the files succeeds and just the reopening
    // is hit.
    if (std::string(at) == "shred-companions") t_.platform->fail_data_dir = true;
    return Status::Ok();
  });
  // Must be switched back before the commands below, which have to find vault.json in that folder.
  // The final unlock shows that the answered key really opens the vault.
  t_.platform->fail_data_dir = false;
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->size(), 62u);
  EXPECT_FALSE(is_unlocked(db()));
  EXPECT_EQ(changes(), std::vector<std::string>{kAllTopics});
  EXPECT_EQ(call("vault_state"), R"({"protected":true,"unlocked":false,"waiting":0})");
  EXPECT_EQ(call("vault_unlock_with_recovery", {{"recovery", *r}}), "null");
}

TEST_F(VaultCommands, ProtectWhoseConnectionCannotBePutBackStillAnswersTheRecoveryKey) {
  auto r = vault_protect(app(), db(), kGoodPassphrase, [&](const char* at) -> Status {
    // Breaks the database's lock after the files are done, so the new connection has nowhere to
    // go. The same break before protecting starts is answered with "database is busy" instead.
    if (std::string(at) == "shred-companions") db().slot().TEST_mark_broken();
    return Status::Ok();
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->size(), 62u);
  EXPECT_EQ(changes(), std::vector<std::string>{kAllTopics});
}

TEST_F(VaultCommands, StateOfDamagedVaultAndOfAWait) {
  testing::write_file(data() / "vault.json", "{");
  // Protected means only that vault.json exists, even when it cannot be read, and a damaged file
  // reports no wait. The database counts as unlocked because SetUp opened it and nothing has
  // locked it since.
  EXPECT_EQ(call("vault_state"), R"({"protected":true,"unlocked":true,"waiting":0})");
  EXPECT_EQ(call("vault_unlock", {{"passphrase", kGoodPassphrase}}), "error: the vault file is damaged");

  Vault v;
  // The slots can stay empty, as vault_state reads only the attempts and tries no key. With
  // next_try 4 seconds ahead it answers 4, and once the clock reaches next_try it answers 0.
  v.settings = {64, 1, 1};
  v.attempts = {3, static_cast<int64_t>(now_) + 4};
  ASSERT_TRUE(write_vault_file(data(), v).ok());
  EXPECT_EQ(call("vault_state"), R"({"protected":true,"unlocked":true,"waiting":4})");
  now_ += 4;
  EXPECT_EQ(call("vault_state"), R"({"protected":true,"unlocked":true,"waiting":0})");
}

TEST_F(VaultCommands, VerifyCountsAndClearsLikeAnUnlock) {
  ASSERT_EQ(call("vault_protect", {{"passphrase", kGoodPassphrase}}).size(), 64u);
  EXPECT_EQ(call("vault_verify", {{"passphrase", "definitely not the one"}}),
            "error: That passphrase does not open this vault.");
  EXPECT_EQ(read_vault_file(data())->attempts.failures, 1u);
  now_ += 1;
  EXPECT_EQ(call("vault_verify", {{"passphrase", kGoodPassphrase}}), "null");
  EXPECT_EQ(read_vault_file(data())->attempts.failures, 0u);
  EXPECT_TRUE(is_unlocked(db()));
}

// The vault's App with the drop of a prepared restore counted in place of the backup area's.
class VaultCountingCancels : public VaultApp {
 protected:
  // The outer lambda runs while the VaultApp base is being built, before cancelled_ is
  // initialised, so it may only store the callback. The counting happens later, when a lock calls
  // it.
  VaultCountingCancels()
      : VaultApp([this](AreaHooks& hooks) {
          hooks.unlock.cancel_prepared_restore = {"the drop of a prepared restore on a lock",
                                                  [this](App&) { ++cancelled_; }};
        }) {}
  int cancelled_ = 0;
};

TEST_F(VaultCountingCancels, LockIfProtectedLocksOnlyAProtectedOpenVault) {
  int& g_cancelled = cancelled_;
  EXPECT_FALSE(lock_if_protected(app())) << "no vault.json";
  EXPECT_TRUE(is_unlocked(db()));
  EXPECT_TRUE(changes().empty());

  ASSERT_EQ(call("vault_protect", {{"passphrase", kGoodPassphrase}}).size(), 64u);
  // Discards the event sent by protecting, so the next check sees only the one from the lock.
  changes();
  EXPECT_TRUE(lock_if_protected(app()));
  EXPECT_FALSE(is_unlocked(db()));
  EXPECT_EQ(changes(), std::vector<std::string>{kAllTopics});
  EXPECT_EQ(g_cancelled, 1);

  EXPECT_FALSE(lock_if_protected(app())) << "already locked";
  EXPECT_TRUE(changes().empty());
  // Locking a locked vault is no error. The count goes from 1 to 2 here, which also shows that the
  // refused lock_if_protected above did not run the hook.
  EXPECT_EQ(call("vault_lock"), "null");
  EXPECT_EQ(g_cancelled, 2) << "vault_lock drops a prepared restore too";
}

// The vault's App with the hooks of the areas above it left empty.
class VaultWithoutUnlockHooks : public VaultApp {
 protected:
  // VaultApp calls adjust after setting its own hook, so this assignment clears the counted
  // re-reading too.
  VaultWithoutUnlockHooks() : VaultApp([](AreaHooks& hooks) { hooks.unlock = UnlockHooks{}; }) {}
};

TEST_F(VaultWithoutUnlockHooks, ALockOrAnUnlockIsAFaultNotASkippedStep) {
  // Protecting uses neither of the emptied hooks, so it succeeds and leaves an open, protected
  // vault for the lock below.
  ASSERT_EQ(call("vault_protect", {{"passphrase", kGoodPassphrase}}).size(), 64u);
  // A lock that skipped the drop would leave a prepared restore to be applied behind it.
  EXPECT_THROW(lock_if_protected(app()), FatalFault);
  EXPECT_THROW(reread_after_update(app()), FatalFault);
}

TEST_F(VaultCommands, BrokenDatabaseLockAnswersBusy) {
  db().slot().TEST_mark_broken();
  EXPECT_EQ(call("vault_lock"), "error: database is busy");
  EXPECT_EQ(call("vault_protect", {{"passphrase", kGoodPassphrase}}), "error: database is busy");
  // The refusal must come before anything is written: a vault.json beside a database that is still
  // plain would make it look protected.
  EXPECT_FALSE(vault_exists(data()));
}

TEST_F(VaultCommands, JudgeAndSuggestCommands) {
  // A poor passphrase is a normal answer here, a sentence as JSON text and not an error; null
  // means that it is acceptable.
  EXPECT_EQ(call("vault_judge", {{"passphrase", ""}}), quoted("A passphrase needs at least 12 characters."));
  EXPECT_EQ(call("vault_judge", {{"passphrase", kGoodPassphrase}}), "null");
  EXPECT_EQ(call("vault_suggest", {{"words", -1}}).rfind("error: ", 0), 0u);
  EXPECT_EQ(call("vault_suggest", {{"words", 2.5}}).rfind("error: ", 0), 0u);
  EXPECT_EQ(call("vault_suggest").rfind("error: ", 0), 0u);
  // Parsed from text because nlohmann stores a parsed 5 as an unsigned number, while a 5 written
  // in C++ would be stored as a signed one.
  const std::string five = call("vault_suggest", nlohmann::json::parse(R"({"words": 5})"));
  EXPECT_EQ(five.front(), '"') << five;
}

}  // namespace
}  // namespace quill
