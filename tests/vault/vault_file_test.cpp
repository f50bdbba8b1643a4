/*
 * Fixes the text form of vault.json and how it is read and written. sample() and kSampleText are
 * the same vault as a value and as exact text; tests write one, or a copy of the text changed
 * through with(), and compare what comes back with the other. Reads are checked for the sentence
 * they give on damage, writes for replacing the file whole or leaving it alone. The last test
 * mounts a tiny file system to see how a full drive is reported.
 */
#include "vault/vault_file.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Must stay in step with kSampleText. The long strings use a different letter for each field, so a
// nonce and a wrapped key swapped between the slots would show up in a comparison.
Vault sample() {
  Vault v;
  v.version = 1;
  v.settings = {19456, 2, 1};
  v.passphrase = {"009e604a6e419cd6a010ed980eea3d8a", std::string(48, 'a'), std::string(96, 'b')};
  v.recovery = {"", std::string(48, 'c'), std::string(96, 'd')};
  v.attempts = {3, 1767225600};
  return v;
}

// The comparison is byte for byte, so the member order, the two-space indent and the lack of a
// final newline are all part of the format being held.
const std::string kSampleText = std::string(R"({
  "version": 1,
  "settings": {
    "memory_kib": 19456,
    "iterations": 2,
    "parallelism": 1
  },
  "passphrase": {
    "salt": "009e604a6e419cd6a010ed980eea3d8a",
    "nonce": ")") + std::string(48, 'a') +
                                R"(",
    "wrapped": ")" + std::string(96, 'b') +
                                R"("
  },
  "recovery": {
    "salt": "",
    "nonce": ")" + std::string(48, 'c') +
                                R"(",
    "wrapped": ")" + std::string(96, 'd') +
                                R"("
  },
  "attempts": {
    "failures": 3,
    "next_try": 1767225600
  }
})";

TEST(VaultFile, WritesTheExactTextAndReadsItBack) {
  TempDir dir;
  ASSERT_TRUE(write_vault_file(dir.path(), sample()).ok());
  EXPECT_EQ(read_file(dir / "vault.json"), kSampleText);
  EXPECT_FALSE(std::filesystem::exists(dir / "vault.json-new"));
  auto back = read_vault_file(dir.path());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, sample());
}

TEST(VaultFile, MissingFile) {
  TempDir dir;
  EXPECT_FALSE(vault_exists(dir.path()));
  auto r = read_vault_file(dir.path());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "could not read the vault file: No such file or directory");
}

TEST(VaultFile, FolderInPlaceOfTheFileCannotBeRead) {
  TempDir dir;
  std::filesystem::create_directory(dir / "vault.json");
  auto r = read_vault_file(dir.path());
  ASSERT_FALSE(r.ok());
  // rfind with position 0 looks only at the start of the sentence, so the system's own reason
  // after the colon is not compared.
  EXPECT_EQ(r.error().rfind("could not read the vault file: ", 0), 0u) << r.error();
}

TEST(VaultFile, AbsentAttemptsReadAsZeroAndAreWrittenBack) {
  TempDir dir;
  std::string text = kSampleText;
  // Cuts from the comma before "attempts" to the end and closes the outer brace again, which
  // leaves valid JSON without that member.
  text = text.substr(0, text.find(",\n  \"attempts\"")) + "\n}";
  write_file(dir / "vault.json", text);
  auto r = read_vault_file(dir.path());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->attempts, Attempts{});
  ASSERT_TRUE(write_vault_file(dir.path(), *r).ok());
  EXPECT_NE(read_file(dir / "vault.json").find("\"attempts\": {\n    \"failures\": 0,\n    \"next_try\": 0\n  }"),
            std::string::npos);
}

TEST(VaultFile, UnknownMembersAreSkippedAndDroppedOnWrite) {
  TempDir dir;
  std::string text = kSampleText;
  // 13 is the length of the text being replaced, from the opening quote of "version" to the comma
  // after the 1. The new member is nested, so a reader has to skip a whole object and not just one
  // value.
  text.replace(text.find("\"version\": 1,"), 13, "\"version\": 1,\n  \"note\": {\"any\": [1, \"thing\"]},");
  write_file(dir / "vault.json", text);
  auto r = read_vault_file(dir.path());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, sample());
  ASSERT_TRUE(write_vault_file(dir.path(), *r).ok());
  EXPECT_EQ(read_file(dir / "vault.json"), kSampleText);
}

struct Damaged {
  const char* name;
  std::string text;
  const char* expected;
};

// Replaces the first match only, so from must be specific: "salt": "" finds the recovery slot, as
// the passphrase slot's salt is filled. A piece that is not found is reported with EXPECT, since
// ASSERT cannot be used in a function that returns a value, and then replace throws out_of_range.
std::string with(const std::string& from, const std::string& to) {
  std::string text = kSampleText;
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(VaultFile, DamagedAndNewerFilesGiveTheirSentences) {
  const std::string full = kSampleText;
  // Version 0 gets the same sentence as version 2: it goes to any whole number other than 1, while
  // a version of another type counts as damage. The large numbers are the first that do not fit:
  // 4294967296 is 2^32 for failures, and 9223372036854775808 is 2^63 for the signed next_try. A
  // slot given twice must be refused, because a plain JSON parse would quietly keep one of the
  // two.
  const Damaged cases[] = {
      {"version 2", with("\"version\": 1", "\"version\": 2"), kVaultNewer},
      {"version 0", with("\"version\": 1", "\"version\": 0"), kVaultNewer},
      {"version as text", with("\"version\": 1", "\"version\": \"1\""), kVaultDamaged},
      {"version as 1.0", with("\"version\": 1", "\"version\": 1.0"), kVaultDamaged},
      {"empty file", "", kVaultDamaged},
      {"cut off", full.substr(0, full.find("\"nonce\"") + 5), kVaultDamaged},
      {"text after the brace", full + " x", kVaultDamaged},
      {"passphrase twice",
       with("\"recovery\": {", "\"passphrase\": {\"salt\":\"\",\"nonce\":\"\",\"wrapped\":\"\"},\n  \"recovery\": {"),
       kVaultDamaged},
      {"missing slot member", with("\"salt\": \"\",\n", ""), kVaultDamaged},
      {"missing failures", with("\"failures\": 3,\n", ""), kVaultDamaged},
      {"negative failures", with("\"failures\": 3", "\"failures\": -1"), kVaultDamaged},
      {"failures above 32 bits", with("\"failures\": 3", "\"failures\": 4294967296"), kVaultDamaged},
      {"memory as text", with("\"memory_kib\": 19456", "\"memory_kib\": \"19456\""), kVaultDamaged},
      {"next_try too large", with("\"next_try\": 1767225600", "\"next_try\": 9223372036854775808"), kVaultDamaged},
      {"salt as number", with("\"salt\": \"\"", "\"salt\": 0"), kVaultDamaged},
      {"byte-order mark", "\xEF\xBB\xBF" + full, kVaultDamaged},
      {"not UTF-8", with("\"salt\": \"\"", "\"salt\": \"\xFF\""), kVaultDamaged},
      {"an array at the top", "[1]", kVaultDamaged},
  };
  for (const Damaged& c : cases) {
    TempDir dir;
    write_file(dir / "vault.json", c.text);
    auto r = read_vault_file(dir.path());
    // ASSERT leaves the whole test, so the cases after a failing one are not run; the name in the
    // message tells which one stopped it.
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.expected) << c.name;
    EXPECT_EQ(read_file(dir / "vault.json"), c.text) << c.name << ": a read never writes";
  }
}

TEST(VaultFile, NegativeNextTryAndArrayFormRead) {
  TempDir dir;
  // Unlike failures, next_try is signed, so a negative time is valid and is kept as it stands.
  write_file(dir / "vault.json", with("\"next_try\": 1767225600", "\"next_try\": -5"));
  auto r = read_vault_file(dir.path());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->attempts.next_try, -5);

  // Each record may also be written as the array of its member values.
  write_file(
      dir / "vault.json",
      R"([1, [19456, 2, 1], ["000102030405060708090a0b0c0d0e0f", "aa", "bb"], {"salt": "", "nonce": "cc", "wrapped": "dd"}])");
  // Array and object forms may be mixed in one file, and the fourth slot is the last one given, so
  // attempts read as zero. Strings as short as "aa" pass too: reading does not check the lengths
  // of slot values, which matter only when a key is tried.
  auto a = read_vault_file(dir.path());
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->settings, (Settings{19456, 2, 1}));
  EXPECT_EQ(a->passphrase.wrapped, "bb");
  EXPECT_EQ(a->attempts, Attempts{});
}

TEST(VaultFile, LeftoverTemporaryFileIsReplaced) {
  TempDir dir;
  write_file(dir / "vault.json-new", "half a vault");
  ASSERT_TRUE(write_vault_file(dir.path(), sample()).ok());
  auto r = read_vault_file(dir.path());
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "vault.json-new"));
}

TEST(VaultFile, FailedWriteLeavesTheFileAsItWas) {
  TempDir dir;
  ASSERT_TRUE(write_vault_file(dir.path(), sample()).ok());
  const std::string before = read_file(dir / "vault.json");
  // A folder where the temporary file must go cannot be written as a file,
  // whoever runs the test (permissions would not bind root).
  std::filesystem::create_directory(dir / "vault.json-new");
  Vault changed = sample();
  // Makes the new text differ from the old, so that a write that reached vault.json in spite of
  // the error would show.
  changed.attempts.failures = 9;
  Status s = write_vault_file(dir.path(), changed);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "could not write the vault file: Is a directory");
  EXPECT_EQ(read_file(dir / "vault.json"), before);
}

TEST(VaultFile, JsonFormForBackupsLeavesOutAttempts) {
  auto j = vault_to_json(sample(), false);
  EXPECT_FALSE(j.contains("attempts"));
  // The members have to keep the order they were added in. A default nlohmann::json sorts its
  // keys, and "passphrase" would then come first.
  EXPECT_EQ(j.begin().key(), "version");
  // Parsing into the sorting type puts the members in another order, so this also shows that
  // vault_from_json finds them by name.
  auto back = vault_from_json(nlohmann::json::parse(j.dump()));
  ASSERT_TRUE(back.ok());
  Vault expected = sample();
  expected.attempts = Attempts{};
  EXPECT_EQ(*back, expected);
}

// A drive with no room for the data folder itself (a tmpfs with no inode to
// spare): its failure keeps the kind that tells a full drive, not only its words.
// Mounting needs the right to; without it the test is skipped.
TEST(VaultFolder, ADriveWithoutRoomForTheFolderIsToldAsAFullDrive) {
  testing::TempDir dir;
  const std::filesystem::path full = dir / "full";
  std::filesystem::create_directories(full);
  // The one inode goes to the root folder of the mount, so creating anything inside it fails with
  // ENOSPC although the drive still has free bytes.
  if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k,nr_inodes=1") != 0)
    GTEST_SKIP() << "no right to mount a small file system here";
  App app(std::make_unique<testing::FakePlatform>(full), std::vector<std::string>{"quillomere"});
  // The result is kept and judged only after the unmount: a failing ASSERT returns at once and
  // would leave the file system mounted inside the folder that TempDir has to clear away.
  auto folder = vault_folder(app);
  ::umount2(full.c_str(), MNT_DETACH);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.code(), ErrorCode::no_room);
  EXPECT_EQ(folder.error(), std::strerror(ENOSPC));
}

}  // namespace
}  // namespace quill
