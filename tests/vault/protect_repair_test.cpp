// What a start finds after a protect that stopped part-way, and the plain
// copy of the records that a protect could not remove: each state of the
// table in protect_repair.h is built on disk and the repair must leave either
// the plain records or a vault that opens the encrypted ones.
#include "vault/protect_repair.h"

#include <gtest/gtest.h>

#include "db/encrypt.h"
#include "db/open.h"
#include "vault/vault_ops.h"
#include "vault_app.h"
#include "vault_test_util.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::kGoodPassphrase;
using testing::kTestPassphrase;
using testing::MadeVault;
using testing::make_test_vault;
using testing::VaultApp;

class ProtectRepair : public VaultApp {
 protected:
  void SetUp() override {
    VaultApp::SetUp();
    store("kept", "yes");
    ASSERT_TRUE(set_connection(db(), std::nullopt).ok());  // as at start-up: nothing open yet
  }

  fs::path db_path() const { return data() / "quillomere.db"; }
  fs::path half_made() const { return data() / "quillomere.db-encrypting"; }
  fs::path backup() const { return data() / "quillomere.backup"; }

  // The database encrypted under the made vault's key, as the rename left it.
  void encrypt_under(const MadeVault& made) {
    Status s = encrypt_database(db_path(), made.db_key);
    ASSERT_TRUE(s.ok()) << s.error();
  }

  // A plain copy of the records, as an upgrade leaves one.
  void plain_copy_at(const fs::path& where) {
    auto conn = open_database(where, nullptr);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->exec("CREATE TABLE records (secret TEXT); INSERT INTO records VALUES ('readable')").ok());
  }

  std::string notice() {
    auto state = vault_state(app(), db());
    if (!state.ok()) return "error: " + state.error();
    return state->notice.value_or("(none)");
  }

  // Opens whatever the start left: plain when there is no vault, else with the passphrase.
  std::string opened_setting() {
    if (vault_exists(data())) {
      Status s = vault_unlock(app(), db(), kTestPassphrase);
      if (!s.ok()) return "error: " + s.error();
    } else {
      auto conn = open_and_migrate(app(), nullptr);
      if (!conn.ok()) return "error: " + conn.error();
      EXPECT_TRUE(set_connection(db(), std::move(*conn)).ok());
    }
    return setting("kept");
  }
};

TEST_F(ProtectRepair, PendingVaultBesideThePlainDatabaseIsUndone) {
  MadeVault made = make_test_vault();
  ASSERT_TRUE(write_pending_vault_file(data(), made.vault).ok());
  testing::write_file(half_made(), std::string(4096, 'x'));  // the export stopped half-way

  repair_interrupted_protect(app());

  EXPECT_FALSE(pending_vault_exists(data()));
  EXPECT_FALSE(vault_exists(data()));
  EXPECT_FALSE(fs::exists(half_made()));
  EXPECT_EQ(opened_setting(), "yes");
  EXPECT_EQ(notice(), "(none)");
}

TEST_F(ProtectRepair, PendingVaultBesideTheEncryptedDatabaseIsPutInPlaceAndTheMissingKeySaid) {
  MadeVault made = make_test_vault();
  ASSERT_TRUE(write_pending_vault_file(data(), made.vault).ok());
  encrypt_under(made);

  repair_interrupted_protect(app());

  EXPECT_FALSE(pending_vault_exists(data()));
  EXPECT_TRUE(vault_exists(data()));
  EXPECT_EQ(opened_setting(), "yes");
  EXPECT_EQ(notice(), kRecoveryKeyNeverShown);
  EXPECT_EQ(call("vault_state"),
            nlohmann::ordered_json(
                {{"protected", true}, {"unlocked", true}, {"waiting", 0}, {"notice", kRecoveryKeyNeverShown}})
                .dump());

  // The next start has nothing more to say.
  repair_interrupted_protect(app());
  EXPECT_EQ(notice(), "(none)");
}

TEST_F(ProtectRepair, PendingVaultBesideAStandingVaultIsDropped) {
  MadeVault made = make_test_vault();
  ASSERT_TRUE(write_vault_file(data(), made.vault).ok());
  encrypt_under(made);
  MadeVault other = make_test_vault("another passphrase entirely");
  ASSERT_TRUE(write_pending_vault_file(data(), other.vault).ok());

  repair_interrupted_protect(app());

  EXPECT_FALSE(pending_vault_exists(data()));
  EXPECT_EQ(opened_setting(), "yes");
  EXPECT_EQ(notice(), "(none)");
}

TEST_F(ProtectRepair, VaultOfAnOlderBuildBesideThePlainDatabaseIsRemoved) {
  // An older build wrote vault.json before encrypting and was stopped before
  // the encrypted copy took the name: the vault opens nothing.
  MadeVault made = make_test_vault();
  ASSERT_TRUE(write_vault_file(data(), made.vault).ok());
  testing::write_file(half_made(), std::string(4096, 'x'));

  repair_interrupted_protect(app());

  EXPECT_FALSE(vault_exists(data()));
  EXPECT_FALSE(fs::exists(half_made()));
  EXPECT_EQ(opened_setting(), "yes");
}

TEST_F(ProtectRepair, ProtectedDatabaseWithItsVaultIsLeftAlone) {
  MadeVault made = make_test_vault();
  ASSERT_TRUE(write_vault_file(data(), made.vault).ok());
  encrypt_under(made);
  const std::string vault_text_before = testing::read_file(data() / "vault.json");
  const std::string db_before = testing::read_file(db_path());

  repair_interrupted_protect(app());

  EXPECT_EQ(testing::read_file(data() / "vault.json"), vault_text_before);
  EXPECT_EQ(testing::read_file(db_path()), db_before);
  EXPECT_EQ(opened_setting(), "yes");
}

TEST_F(ProtectRepair, EncryptedPreUpgradeCopyOfAProtectedDatabaseIsKept) {
  MadeVault made = make_test_vault();
  ASSERT_TRUE(write_vault_file(data(), made.vault).ok());
  encrypt_under(made);
  fs::copy_file(db_path(), backup());  // encrypted under the same key, as an upgrade under a vault makes it

  repair_interrupted_protect(app());

  EXPECT_TRUE(fs::exists(backup()));
  EXPECT_EQ(notice(), "(none)");
}

TEST_F(ProtectRepair, PlainCopyAProtectCouldNotRemoveIsSaidAndRemovedAtTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(plain_copy_at(backup()));
  ASSERT_NO_FATAL_FAILURE(plain_copy_at(data() / "quillomere.backup-new"));
  auto conn = open_and_migrate(app(), nullptr);
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(set_connection(db(), std::move(*conn)).ok());

  auto key = vault_protect(app(), db(), kGoodPassphrase, [](const char* step) -> Status {
    if (std::string(step) == "shred-companions") return fail("could not overwrite quillomere.backup: Device busy");
    return Status::Ok();
  });
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_TRUE(has_plain_header(backup()));
  const std::string said =
      "Your records are protected, but a readable copy of them is still on this computer (could not overwrite "
      "quillomere.backup: Device busy). Quillomere tries to remove it again each time it starts.";
  EXPECT_EQ(notice(), said);

  // A start that cannot remove it either keeps saying so.
  ASSERT_TRUE(set_connection(db(), std::nullopt).ok());
  repair_interrupted_protect(app(), [](const char* step) -> Status {
    if (std::string(step) == "shred-plain-copy") return fail("could not overwrite quillomere.backup: Still busy");
    return Status::Ok();
  });
  EXPECT_TRUE(has_plain_header(backup()));
  EXPECT_NE(notice().find("(could not overwrite quillomere.backup: Still busy)"), std::string::npos) << notice();

  // The next one removes both copies; nothing is left to say.
  repair_interrupted_protect(app());
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_FALSE(fs::exists(data() / "quillomere.backup-new"));
  EXPECT_EQ(notice(), "(none)");
  EXPECT_EQ(call("vault_unlock", {{"passphrase", kGoodPassphrase}}), "null");
  EXPECT_EQ(setting("kept"), "yes");
  EXPECT_EQ(call("vault_state"), R"({"protected":true,"unlocked":true,"waiting":0})");
}

}  // namespace
}  // namespace quill
