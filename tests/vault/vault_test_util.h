// Helpers of the vault tests: a vault record made with cheap Argon2id costs
// from a known passphrase and recovery key, so throttle and slot tests do not
// pay for the set-up costs on every case.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/secret.h"
#include "vault/key_wrap.h"
#include "vault/recovery_key.h"
#include "vault/vault_file.h"

namespace quill::testing {

inline constexpr const char* kTestPassphrase = "correct horse battery staple";

struct MadeVault {
  Vault vault;
  DatabaseKey db_key;
  WrapKey recovery_key;
  std::string recovery_text;
};

inline MadeVault make_test_vault(const std::string& passphrase = kTestPassphrase,
                                 Settings settings = Settings{64, 1, 1}) {
  MadeVault made;
  for (size_t i = 0; i < 32; ++i) {
    made.db_key[i] = static_cast<unsigned char>(i * 7 + 1);
    made.recovery_key[i] = static_cast<unsigned char>(255 - i * 3);
  }
  const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  made.vault.version = 1;
  made.vault.settings = settings;
  auto kek = derive_key(passphrase, salt, settings);
  EXPECT_TRUE(kek.ok());
  auto slot = wrap_key(*kek, made.db_key, kPassphraseSlotLabel, salt);
  EXPECT_TRUE(slot.ok());
  made.vault.passphrase = *slot;
  auto rslot = wrap_key(made.recovery_key, made.db_key, kRecoverySlotLabel, {});
  EXPECT_TRUE(rslot.ok());
  made.vault.recovery = *rslot;
  made.recovery_text = format_recovery_key(made.recovery_key).str();
  return made;
}

inline bool same_key(const DatabaseKey& a, const DatabaseKey& b) {
  for (size_t i = 0; i < 32; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace quill::testing
