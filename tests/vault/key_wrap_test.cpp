/*
 * Checks how the database key is sealed for storage. derive_key turns a passphrase, a salt and
 * costs into 32 bytes; wrap_key seals a database key under a wrapping key into a slot of hex
 * texts, and unwrap_key reverses that. Refusals come in two kinds: kVaultDamaged when the slot
 * cannot hold a database key, and the caller's own sentence when the seal does not verify. The
 * last tests work on a vault file, where a new passphrase reseals the same database key and leaves
 * the recovery slot alone.
 */
#include "vault/key_wrap.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "base/time_text.h"
#include "support/temp_dir.h"
#include "vault/unlock.h"
#include "vault_test_util.h"

namespace quill {
namespace {

using testing::make_test_vault;
using testing::read_file;
using testing::same_key;
using testing::TempDir;

// WrapTwiceGivesFreshNoncesAndBothUnwrap spells these bytes out as hex text, so the two must
// change together.
const unsigned char kSalt[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// Settings are memory in KiB, passes and threads, in that order. Argon2 needs 8 KiB for each
// thread, so 16 KiB is too little for 4 threads, which need 32. 16,777,216 threads is one above
// its limit of 2^24 - 1; the memory in that case is large enough that only the threads can be at
// fault.
TEST(KeyWrap, UnusableCostsAreNamed) {
  struct Case {
    Settings settings;
    const char* reason;
  } cases[] = {
      {{7, 1, 1}, "memory cost is too small"},         {{8, 1, 0}, "not enough threads"},
      {{1u << 30, 1, 16'777'216}, "too many threads"}, {{16, 1, 4}, "memory cost is too small"},
      {{64, 0, 1}, "time cost is too small"},
  };
  for (const Case& c : cases) {
    auto r = derive_key("a passphrase", kSalt, c.settings);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), std::string("those vault settings are not usable: ") + c.reason);
  }
}

TEST(KeyWrap, ShortSaltCannotDerive) {
  const unsigned char salt[7] = {};
  // The costs are usable, so the seven-byte salt is the only thing left to refuse.
  auto r = derive_key("a passphrase", salt, {64, 1, 1});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "could not work out the key: salt is too short");
}

TEST(KeyWrap, DerivationAgreesWithAnIndependentArgon2id) {
  // libsodium carries its own Argon2id (version 0x13, one lane, no secret, no
  // associated data); both must give the same 32 bytes for the set-up costs.
  ASSERT_GE(sodium_init(), 0);
  const std::string passphrase = "tangerine orbit lantern";
  unsigned char expected[32];
  // libsodium takes memory in bytes where the settings count KiB, hence 19456 * 1024. It always
  // uses one lane and reads exactly 16 salt bytes, which is why the settings below ask for one
  // thread and kSalt has that length.
  ASSERT_EQ(crypto_pwhash(expected, sizeof expected, passphrase.data(), passphrase.size(), kSalt, 2, 19456ull * 1024,
                          crypto_pwhash_ALG_ARGON2ID13),
            0);
  auto r = derive_key(passphrase, kSalt, {19456, 2, 1});
  ASSERT_TRUE(r.ok());
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ((*r)[i], expected[i]) << i;
}

// Two wraps of the same key under the same wrapping key must never share a nonce. The lengths
// follow from hex using two digits a byte: a 24-byte nonce gives 48, and the 32-byte key with its
// 16-byte tag gives 96.
TEST(KeyWrap, WrapTwiceGivesFreshNoncesAndBothUnwrap) {
  WrapKey kek;
  kek[0] = 42;
  DatabaseKey db_key;
  db_key[5] = 7;
  auto a = wrap_key(kek, db_key, kPassphraseSlotLabel, kSalt);
  auto b = wrap_key(kek, db_key, kPassphraseSlotLabel, kSalt);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a->nonce, b->nonce);
  EXPECT_NE(a->wrapped, b->wrapped);
  EXPECT_EQ(a->salt, "09080706050403020100010203040506");
  EXPECT_EQ(a->nonce.size(), 48u);
  EXPECT_EQ(a->wrapped.size(), 96u);
  for (const Slot& s : {*a, *b}) {
    auto k = unwrap_key(kek, s, kPassphraseSlotLabel, "wrong");
    ASSERT_TRUE(k.ok());
    EXPECT_TRUE(same_key(*k, db_key));
  }
}

// The label is authenticated along with the key, so a passphrase slot cannot be passed off as a
// recovery slot. A wrong label and a wrong key look the same to the caller.
TEST(KeyWrap, SlotOpensOnlyUnderItsOwnLabelAndKey) {
  WrapKey kek;
  kek[1] = 1;
  DatabaseKey db_key;
  auto slot = wrap_key(kek, db_key, kPassphraseSlotLabel, kSalt);
  ASSERT_TRUE(slot.ok());
  auto other_label = unwrap_key(kek, *slot, kRecoverySlotLabel, "caller's sentence");
  ASSERT_FALSE(other_label.ok());
  EXPECT_EQ(other_label.error(), "caller's sentence");
  WrapKey other;
  other[1] = 2;
  auto other_key = unwrap_key(other, *slot, kPassphraseSlotLabel, "caller's sentence");
  ASSERT_FALSE(other_key.ok());
  EXPECT_EQ(other_key.error(), "caller's sentence");
}

TEST(KeyWrap, DamagedSlotTexts) {
  WrapKey kek;
  DatabaseKey db_key;
  // The recovery slot has no salt, which is stored as an empty text.
  auto good = wrap_key(kek, db_key, kRecoverySlotLabel, {});
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->salt, "");

  struct Case {
    const char* name;
    Slot slot;
    const char* expected;
  };
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::string flipped = good->wrapped;
  // Swaps in another valid digit, so decoding succeeds and only the seal can notice: that is why
  // this case expects "wrong" and not the damaged sentence.
  flipped[10] = flipped[10] == '0' ? '1' : '0';
  // 46 digits decode to 23 bytes, one short of a nonce, and 47 are not whole bytes at all. A null
  // `expected` means the slot must open, as upper-case hex does.
  const Case cases[] = {
      {"nonce of 46 digits", {"", good->nonce.substr(0, 46), good->wrapped}, kVaultDamaged},
      {"nonce of 47 digits", {"", good->nonce.substr(0, 47), good->wrapped}, kVaultDamaged},
      {"nonce with a g", {"", "g" + good->nonce.substr(1), good->wrapped}, kVaultDamaged},
      {"wrapped of odd length", {"", good->nonce, good->wrapped + "0"}, kVaultDamaged},
      {"one digit changed in wrapped", {"", good->nonce, flipped}, "wrong"},
      {"upper-case nonce", {"", upper(good->nonce), good->wrapped}, nullptr},
  };
  for (const Case& c : cases) {
    auto r = unwrap_key(kek, c.slot, kRecoverySlotLabel, "wrong");
    if (c.expected == nullptr) {
      EXPECT_TRUE(r.ok()) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.expected) << c.name;
    }
  }
}

TEST(KeyWrap, WrappedKeyOfAnotherLengthIsDamaged) {
  // A slot that authenticates but holds 31 bytes cannot be a database key.
  WrapKey kek;
  unsigned char nonce[24] = {};
  unsigned char plain[31] = {};
  unsigned char sealed[31 + 16];
  unsigned long long len = 0;
  ASSERT_EQ(sodium_init() >= 0, true);
  // The label goes in as associated data, just as unwrap_key will present it, so the seal verifies
  // and the length is the only thing wrong: 31 + 16 = 47 bytes.
  crypto_aead_xchacha20poly1305_ietf_encrypt(sealed, &len, plain, sizeof plain,
                                             reinterpret_cast<const unsigned char*>(kRecoverySlotLabel.data()),
                                             kRecoverySlotLabel.size(), nullptr, nonce, kek.data());
  std::string nonce_hex, sealed_hex;
  hex_text(nonce, nonce_hex);
  hex_text(std::span(sealed, len), sealed_hex);
  auto r = unwrap_key(kek, Slot{"", nonce_hex, sealed_hex}, kRecoverySlotLabel, "wrong");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kVaultDamaged);
}

TEST(KeyWrap, RewrapReplacesOnlyThePassphraseSlot) {
  TempDir dir;
  auto made = make_test_vault();
  made.vault.attempts = {2, 5};
  ASSERT_TRUE(write_vault_file(dir.path(), made.vault).ok());
  DatabaseKey key = made.db_key;
  // Takes the key by reference and wipes it, so a caller that needs it afterwards must keep a
  // copy, as `made` does here.
  ASSERT_TRUE(rewrap_passphrase_slot(dir.path(), key, "a brand new tangerine orbit").ok());
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(key[i], 0) << "the database key is wiped";

  auto after = read_vault_file(dir.path());
  ASSERT_TRUE(after.ok());
  EXPECT_NE(after->passphrase.salt, made.vault.passphrase.salt);
  EXPECT_NE(after->passphrase.nonce, made.vault.passphrase.nonce);
  EXPECT_EQ(after->recovery, made.vault.recovery);
  EXPECT_EQ(after->settings, made.vault.settings);
  EXPECT_EQ(after->attempts, made.vault.attempts);

  // Clears the recorded failures so that they have no bearing on the unlocks below.
  Vault free = *after;
  free.attempts = {};
  ASSERT_TRUE(write_vault_file(dir.path(), free).ok());
  auto old_one = unlock_with_passphrase(dir.path(), testing::kTestPassphrase);
  ASSERT_FALSE(old_one.ok());
  Vault again = free;
  // Written again because the refused try with the old passphrase may have changed the attempts in
  // the file.
  ASSERT_TRUE(write_vault_file(dir.path(), again).ok());
  auto new_one = unlock_with_passphrase(dir.path(), "a brand new tangerine orbit");
  ASSERT_TRUE(new_one.ok()) << new_one.error();
  EXPECT_TRUE(same_key(*new_one, made.db_key));
  auto by_recovery = unlock_with_recovery(dir.path(), made.recovery_text);
  ASSERT_TRUE(by_recovery.ok());
  EXPECT_TRUE(same_key(*by_recovery, made.db_key));
}

// "password1234" has the required twelve characters, so it is refused as guessable and not for its
// length. The file must stay the same byte for byte, yet the key is wiped on this path too: a
// caller cannot try again with the same object.
TEST(KeyWrap, RewrapWithARefusedPassphraseChangesNothing) {
  TempDir dir;
  auto made = make_test_vault();
  ASSERT_TRUE(write_vault_file(dir.path(), made.vault).ok());
  const std::string before = read_file(dir / "vault.json");
  DatabaseKey key = made.db_key;
  Status s = rewrap_passphrase_slot(dir.path(), key, "password1234");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().rfind("That one is guessable", 0), 0u);
  EXPECT_EQ(read_file(dir / "vault.json"), before);
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(key[i], 0);
}

}  // namespace
}  // namespace quill
