// Checking and inspecting: every flipped byte of a real backup is caught,
// crafted containers that authenticate but disagree with their manifest are
// caught, a backup's lock may not ask for unbounded Argon2id costs, and the
// fallback to this computer's vault behaves as the person expects.
#include <fcntl.h>
#include <unistd.h>

#include "backup/read_pipeline.h"
#include "backup/writer.h"
#include "backup_fixture.h"
#include "base/clock.h"
#include "db/migrations.h"
#include "library/granted_folder.h"
#include "vault/backup_lock.h"
#include "vault/key_wrap.h"
#include "vault/unlock.h"

namespace quill {
namespace {

class BackupCheck : public testing::BackupApp {
 protected:
  std::filesystem::path small_backup() {
    put("note.md", "# a note\n");
    put(".trash/old.txt", "old");
    const auto dest = outside() / "small.quilbackup";
    auto r = make(dest);
    EXPECT_TRUE(r.ok()) << r.error();
    return dest;
  }

  std::string check(const std::filesystem::path& path, const std::string& secret = testing::kTestPassphrase,
                    bool recovery = false) {
    auto r = backup_check(app(), path.string(), secret, recovery);
    return r.ok() ? "ok" : r.error();
  }

  bool no_check_copies() {
    for (const auto& n : names_in(data()))
      if (n.rfind("check-", 0) == 0) return false;
    return true;
  }

  struct Craft {
    int32_t schema = kSchemaVersion;
    bool stray_byte = false;
    std::function<void(Manifest&)> edit_manifest;
    std::function<void(nlohmann::ordered_json&)> edit_vault;
    int database_version = kSchemaVersion;
  };

  // A container written with the real piece routines but a manifest and
  // layout the test chooses.
  std::filesystem::path craft(const Craft& c, const std::string& name) {
    auto folder = grant_folder("library", library());
    std::string db_bytes;
    {
      auto guard = with_database(db());
      auto source = copy_database_for_backup(guard->connection(), data(), *folder, nullptr);
      EXPECT_TRUE(source.ok());
      if (c.database_version != kSchemaVersion) {
        auto conn = open_database(source->database_copy(), &made_.db_key);
        EXPECT_TRUE(conn->exec("PRAGMA user_version = " + std::to_string(c.database_version)).ok());
      }
      db_bytes = testing::read_file(source->database_copy());
    }
    Header h;
    h.app_version = "0.6.0";
    h.schema_version = c.schema;
    h.made_at = "2026-06-30T08:05:09Z";
    h.backup_id = "00112233445566778899aabbccddeeff";
    h.vault = *vault_for_backup(data());
    if (c.edit_vault) c.edit_vault(h.vault);
    const std::string header = *encode_header(h);
    std::string prefix(kStartMarker);
    unsigned char n[6];
    put_u16(n, 1);
    put_u32(n + 2, static_cast<uint32_t>(header.size()));
    prefix.append(reinterpret_cast<char*>(n), 6);
    prefix += header;
    StreamHash hash;
    hash.update(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(prefix.data()), prefix.size()));
    const auto path = outside() / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    BackupWriter w(fd, backup_digest(kPieceKeyLabel, h.backup_id, made_.db_key), hash.finish(), 0);
    EXPECT_TRUE(
        w.out
            .write(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(prefix.data()), prefix.size()))
            .ok());
    w.written = prefix.size();
    auto bytes = [](const std::string& s) {
      return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    Manifest m;
    auto s0 = write_backup_bytes(w, bytes(db_bytes));
    m.entries.push_back(
        Entry{EntryKind::Database, std::nullopt, s0->number, s0->size, s0->sha256, std::nullopt, std::nullopt});
    auto s1 = write_backup_bytes(w, bytes("file one"));
    m.entries.push_back(Entry{EntryKind::File, "one.txt", s1->number, s1->size, s1->sha256, 1, std::nullopt});
    if (c.stray_byte) {
      EXPECT_TRUE(w.out.write(bytes("!")).ok());
      ++w.written;
    }
    if (c.edit_manifest) c.edit_manifest(m);
    const uint64_t offset = w.written;
    const uint32_t stream = w.next_stream;
    const std::string mj = *encode_manifest(m);
    EXPECT_TRUE(write_backup_bytes(w, bytes(mj)).ok());
    unsigned char t[12];
    put_u32(t, stream);
    put_u64(t + 4, offset);
    EXPECT_TRUE(w.out.write(std::span<const unsigned char>(t, 12)).ok());
    EXPECT_TRUE(w.out.write(bytes(std::string(kEndMarker))).ok());
    EXPECT_TRUE(w.out.flush().ok());
    return path;
  }
};

TEST_F(BackupCheck, AGoodBackupChecksAndInspects) {
  const auto path = small_backup();
  auto r = backup_check(app(), path.string(), testing::kTestPassphrase, false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->files, 1u);
  EXPECT_EQ(r->in_trash, 1u);
  EXPECT_EQ(r->bytes, std::filesystem::file_size(path));
  EXPECT_TRUE(no_check_copies());
  auto by_recovery = backup_check(app(), path.string(), made_.recovery_text, true);
  EXPECT_TRUE(by_recovery.ok()) << by_recovery.error();
  auto info = backup_inspect(path.string());
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->app_version, "0.6.0");
  EXPECT_EQ(info->made_at.size(), 20u);
  auto here = backup_inspect(path.string(), data());
  ASSERT_TRUE(here.ok());
  EXPECT_TRUE(here->current_lock) << "made here: the passphrase in force opens it";
  EXPECT_EQ(nlohmann::ordered_json(*here).dump(),
            R"({"made_at":")" + here->made_at + R"(","app_version":"0.6.0","current_lock":true})");
  EXPECT_EQ(backup_inspect((outside() / "nothing").string()).error(),
            "That file is not there any more. Choose the backup again.");
  testing::write_file(outside() / "plain.txt", "hello");
  EXPECT_EQ(backup_inspect((outside() / "plain.txt").string()).error(), kNotABackup);
}

// The data streams read on several threads answer exactly what reading them
// one after the other answers: the same results, and the first failure in
// stream order, whichever thread meets which failure first.
TEST_F(BackupCheck, StreamsReadSideBySideAnswerAsOneAfterTheOther) {
  // An empty file, files of less than a piece and files of two pieces.
  for (size_t i = 0; i < 32; ++i)
    put("f/" + std::to_string(i) + ".bin", std::string(i * 97'003 % (2 * kPieceBytes + 7), static_cast<char>('a' + i)));
  const auto path = outside() / "many.quilbackup";
  ASSERT_TRUE(make(path).ok());
  auto reader = read_backup_header(path);
  ASSERT_TRUE(reader.ok());
  const PieceKey key = backup_digest(kPieceKeyLabel, reader->header.backup_id, made_.db_key);
  std::vector<StreamResult> one_by_one;
  ASSERT_TRUE(reader->file.seek(reader->data_start));
  for (uint32_t s = 0; s < reader->manifest_stream; ++s) {
    auto r = read_backup_stream(*reader, key, s, [](std::span<const unsigned char>) { return Status::Ok(); });
    ASSERT_TRUE(r.ok()) << r.error();
    one_by_one.push_back(*r);
  }
  const uint64_t end = reader->file.position();
  auto side_by_side = read_backup_data_streams(*reader, key, {});
  ASSERT_TRUE(side_by_side.ok()) << side_by_side.error();
  ASSERT_EQ(side_by_side->size(), one_by_one.size());
  for (size_t i = 0; i < one_by_one.size(); ++i) {
    EXPECT_EQ((*side_by_side)[i].size, one_by_one[i].size) << i;
    EXPECT_EQ((*side_by_side)[i].sha256, one_by_one[i].sha256) << i;
  }
  EXPECT_EQ(reader->file.position(), end);

  // A byte of the last data stream flipped, and a sink of the first stream
  // that refuses its first piece: the sink's failure comes first.
  std::string bytes = testing::read_file(path);
  bytes[reader->manifest_offset - 20] ^= 0x01;
  testing::write_file(path, bytes);
  auto damaged = read_backup_header(path);
  ASSERT_TRUE(damaged.ok());
  auto plain = read_backup_data_streams(*damaged, key, {});
  EXPECT_EQ(plain.ok() ? std::string("ok") : plain.error(), kDamagedBackup);
  auto refused = read_backup_data_streams(*damaged, key, [](uint32_t stream) -> PieceSink {
    if (stream != 0) return {};
    return [](std::span<const unsigned char>) -> Status { return fail("the disk is full"); };
  });
  EXPECT_EQ(refused.ok() ? std::string("ok") : refused.error(), "could not unpack the backup: the disk is full");
}

// Every byte of a small real backup, in twenty shards that ctest runs side by
// side (small enough that each ends well inside ctest's limit on two loaded
// cores): each byte flipped whole (all eight bits) must give the exact
// sentence; a single low bit flipped, every byte of the prefix and trailer and
// every eighth byte between, must never give success.
class BackupCheckFlips : public BackupCheck, public ::testing::WithParamInterface<size_t> {};
constexpr size_t kFlipShards = 20;

TEST_P(BackupCheckFlips, EveryFlippedByteIsCaught) {
  const size_t shard = GetParam();
  const auto original = small_backup();
  // Without a vault on this computer the answer comes from the backup alone
  // and no wrong try is counted anywhere.
  std::filesystem::remove(data() / "vault.json");
  const std::string bytes = testing::read_file(original);
  const size_t prefix_end = kPrefixBytes + get_u32(reinterpret_cast<const unsigned char*>(bytes.data()) + 20);
  const auto path = outside() / "flipped.quilbackup";
  testing::write_file(path, bytes);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::vector<std::string> lock_refusals = {kBackupWrongPassphrase, kBackupLockDamaged, kBackupLockNewer,
                                                  kVaultDamaged};
  size_t flips = 0;
  for (unsigned char mask : {static_cast<unsigned char>(0xff), static_cast<unsigned char>(0x01)}) {
    for (size_t i = shard; i < bytes.size(); i += kFlipShards) {
      const bool edge = i < prefix_end || i + kTrailerBytes >= bytes.size();
      if (mask == 0x01 && !edge && (i / kFlipShards) % 8 != 0) continue;
      const char flipped = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ mask);
      ASSERT_EQ(::pwrite(fd, &flipped, 1, static_cast<off_t>(i)), 1);
      const std::string answer = check(path);
      ASSERT_EQ(::pwrite(fd, &bytes[i], 1, static_cast<off_t>(i)), 1);
      ++flips;
      ASSERT_NE(answer, "ok") << "byte " << i << " mask " << int(mask);
      if (mask == 0xff) {
        // Every flipped byte of the JSON header is no longer UTF-8 or no longer
        // a digit, so the answers are exact.
        const std::string expected = i < 18 ? kNotABackup : i < 20 ? kNewerBackup : kDamagedBackup;
        ASSERT_EQ(answer, expected) << "byte " << i;
      } else {
        // A changed digit or letter inside the header's vault record reaches
        // the lock, which answers with its own sentence.
        const bool known = answer == kDamagedBackup || answer == kNewerBackup || answer == kNotABackup ||
                           std::find(lock_refusals.begin(), lock_refusals.end(), answer) != lock_refusals.end() ||
                           answer.rfind("those vault settings are not usable: ", 0) == 0;
        ASSERT_TRUE(known) << "byte " << i << ": " << answer;
      }
    }
  }
  ::close(fd);
  EXPECT_GT(flips, bytes.size() / kFlipShards);
  EXPECT_EQ(check(path), "ok");
  EXPECT_TRUE(no_check_copies());
}

INSTANTIATE_TEST_SUITE_P(Shards, BackupCheckFlips, ::testing::Range<size_t>(0, kFlipShards));

TEST_F(BackupCheck, ContainersThatAuthenticateButDisagreeAreDamaged) {
  EXPECT_EQ(check(craft({}, "good.quilbackup")), "ok");
  Craft stray;
  stray.stray_byte = true;
  EXPECT_EQ(check(craft(stray, "stray.quilbackup")), kDamagedBackup);
  Craft extra;
  extra.edit_manifest = [](Manifest& m) {
    m.entries.push_back(Entry{EntryKind::File, "ghost", 2, 0, "", 1, std::nullopt});
  };
  EXPECT_EQ(check(craft(extra, "extra.quilbackup")), kDamagedBackup);
  Craft upper;
  upper.edit_manifest = [](Manifest& m) {
    for (auto& ch : *m.entries[1].sha256) ch = static_cast<char>(std::toupper(ch));
  };
  EXPECT_EQ(check(craft(upper, "upper.quilbackup")), kDamagedBackup);
  Craft no_db;
  no_db.edit_manifest = [](Manifest& m) { m.entries[0].kind = EntryKind::File; };
  EXPECT_EQ(check(craft(no_db, "nodb.quilbackup")), kDamagedBackup);
  Craft db_no_piece;
  db_no_piece.edit_manifest = [](Manifest& m) { m.entries[0].piece.reset(); };
  EXPECT_EQ(check(craft(db_no_piece, "nopiece.quilbackup")), kDamagedBackup);
  Craft older;
  older.database_version = 7;
  EXPECT_EQ(check(craft(older, "older.quilbackup")), kDamagedBackup);
  Craft missing;
  missing.edit_manifest = [](Manifest& m) {
    m.entries.push_back(Entry{EntryKind::Trash, "gone.txt", {}, 0, {}, {}, {}});
  };
  auto r = backup_check(app(), craft(missing, "missing.quilbackup").string(), testing::kTestPassphrase, false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->missing, (std::vector<std::string>{"gone.txt"}));
  EXPECT_EQ(r->in_trash, 0u);
  EXPECT_TRUE(no_check_copies());
}

TEST_F(BackupCheck, ArgonCostsOfABackupsLockAreCapped) {
  struct Case {
    const char* key;
    uint64_t value;
  };
  for (const Case& c : {Case{"memory_kib", kMaxLockMemoryKib + 1}, Case{"iterations", kMaxLockIterations + 1},
                        Case{"parallelism", kMaxLockParallelism + 1}, Case{"memory_kib", 4'294'967'295u}}) {
    Craft costly;
    costly.edit_vault = [&](nlohmann::ordered_json& v) { v["settings"][c.key] = c.value; };
    const auto path = craft(costly, std::string("costly-") + c.key + ".quilbackup");
    EXPECT_EQ(check(path), kBackupAsksTooMuch) << c.key;
    EXPECT_EQ(check(path, made_.recovery_text, true), kBackupAsksTooMuch) << c.key;
  }
  EXPECT_EQ(read_vault_file(data())->attempts.failures, 0u) << "a refused backup counts no wrong try";
}

// Costs that are no costs at all: the backup's lock is damaged, and trying
// this computer's vault instead would count wrong tries against it for what a
// file chosen by mistake holds.
TEST_F(BackupCheck, MalformedLockCostsAreDamagedAndCountNoWrongTry) {
  TEST_ScopedClock clock([] { return uint64_t{1'782'806'709}; });
  const std::vector<std::pair<const char*, nlohmann::ordered_json>> cases = {
      {"memory_kib", -1}, {"iterations", uint64_t{1} << 40}, {"parallelism", 70000.0}, {"memory_kib", 70000.0}};
  for (const auto& c : cases) {
    const char* key = c.first;
    const nlohmann::ordered_json& value = c.second;
    Craft odd;
    odd.edit_vault = [key, &value](nlohmann::ordered_json& v) { v["settings"][key] = value; };
    const auto path = craft(odd, std::string("odd-") + key + ".quilbackup");
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(check(path, "another computer's passphrase"), kBackupLockDamaged) << key << " " << value.dump();
      EXPECT_EQ(check(path, made_.recovery_text, true), kBackupLockDamaged) << key << " " << value.dump();
    }
  }
  EXPECT_EQ(read_vault_file(data())->attempts.failures, 0u);
  EXPECT_TRUE(no_check_copies());
}

// A backup chosen by mistake is described as what it is: its own lock is
// damaged, never this computer's vault, and no wrong try is counted.
TEST_F(BackupCheck, ADamagedLockIsTheBackupsNotThisComputers) {
  struct Case {
    const char* name;
    std::function<void(nlohmann::ordered_json&)> edit;
  };
  const std::vector<Case> cases = {
      {"wrapped", [](nlohmann::ordered_json& v) { v["passphrase"]["wrapped"] = "not hex"; }},
      {"nonce", [](nlohmann::ordered_json& v) { v["passphrase"]["nonce"] = "zz"; }},
      {"recovery-nonce", [](nlohmann::ordered_json& v) { v["recovery"]["nonce"] = "00"; }},
      {"salt", [](nlohmann::ordered_json& v) { v["passphrase"]["salt"] = ""; }},
      {"iterations", [](nlohmann::ordered_json& v) { v["settings"]["iterations"] = 0; }},
      {"parallelism", [](nlohmann::ordered_json& v) { v["settings"]["parallelism"] = 0; }},
      {"memory", [](nlohmann::ordered_json& v) { v["settings"]["memory_kib"] = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Craft odd;
    odd.edit_vault = c.edit;
    const auto path = craft(odd, std::string("lock-") + c.name + ".quilbackup");
    const bool recovery_slot = std::string(c.name).starts_with("recovery");
    EXPECT_EQ(recovery_slot ? check(path, made_.recovery_text, true) : check(path), kBackupLockDamaged);
    EXPECT_EQ(recovery_slot ? check(path, made_.recovery_text, true) : check(path, "another passphrase"),
              kBackupLockDamaged);
  }
  EXPECT_EQ(read_vault_file(data())->attempts.failures, 0u) << "a damaged lock counts no wrong try";
}

// A backup made here whose header was edited afterwards, given the right
// passphrase: the passphrase is not blamed.
TEST_F(BackupCheck, AnEditedHeaderWithTheRightPassphraseIsSaidToBeChanged) {
  std::string bytes = testing::read_file(small_backup());
  const size_t at = bytes.find("\"iterations\":");
  ASSERT_NE(at, std::string::npos);
  char& digit = bytes[at + 13];
  ASSERT_TRUE(digit >= '1' && digit <= '9');
  digit = digit == '1' ? '2' : '1';
  const auto path = outside() / "edited.quilbackup";
  testing::write_file(path, bytes);
  EXPECT_EQ(check(path), kBackupLockChanged);
  EXPECT_EQ(read_vault_file(data())->attempts.failures, 0u);
  EXPECT_TRUE(no_check_copies());
}

TEST_F(BackupCheck, FourEditedBytesCannotAskForMoreWorkThanQuillomereUses) {
  // The costs Quillomere gives every new vault pass with room to spare.
  EXPECT_GE(kMaxLockMemoryKib, 3u * 19'456u);
  EXPECT_GE(kMaxLockIterations, 2u * 2u);
  const auto path = small_backup();
  std::string bytes = testing::read_file(path);
  // The header is plain JSON: the lock's costs are four digits away from any value.
  const std::string costs = R"("memory_kib":64,"iterations":1,"parallelism":1)";
  const size_t at = bytes.find(costs);
  ASSERT_NE(at, std::string::npos);
  std::string edited = costs;
  edited.replace(edited.find("64"), 2, "99");
  edited.replace(edited.find(":1,"), 3, ":9,");
  edited.replace(edited.rfind(":1"), 2, ":9");
  bytes.replace(at, costs.size(), edited);
  testing::write_file(path, bytes);
  ASSERT_TRUE(read_backup_header(path).ok()) << "the header still reads";

  EXPECT_EQ(check(path), kBackupAsksTooMuch);
  EXPECT_EQ(check(path, made_.recovery_text, true), kBackupAsksTooMuch);
  auto reader = read_backup_header(path);
  ASSERT_TRUE(reader.ok());
  auto opened = open_capped_backup_lock(reader->header, testing::kTestPassphrase, false);
  EXPECT_EQ(opened.ok() ? std::string("opened") : opened.error(), kBackupAsksTooMuch);
  EXPECT_EQ(read_vault_file(data())->attempts.failures, 0u);
  EXPECT_TRUE(no_check_copies());
}

TEST_F(BackupCheck, FallsBackToThisComputersVault) {
  const auto path = small_backup();
  // The clock stands still, so the wait after a wrong try is still running at the next.
  TEST_ScopedClock clock([] { return uint64_t{1'782'806'709}; });
  // The passphrase changes after the backup: the backup's own lock refuses the
  // new one, this computer's vault gives the same database key.
  DatabaseKey key = made_.db_key;
  ASSERT_TRUE(rewrap_passphrase_slot(data(), key, "quarry velvet lantern mosaic").ok());
  EXPECT_EQ(check(path, "quarry velvet lantern mosaic"), "ok");
  EXPECT_EQ(check(path, testing::kTestPassphrase), "ok") << "the old passphrase still opens the backup itself";

  // A secret that opens neither: the backup's sentence, and one wrong try here.
  EXPECT_EQ(check(path, "neither of them"), kBackupWrongPassphrase);
  EXPECT_EQ(read_vault_file(data())->attempts.failures, 1u);
  const std::string waiting = check(path, "neither of them");
  EXPECT_EQ(waiting.rfind("Too many wrong tries. Wait ", 0), 0u) << waiting;

  // Without a vault here, nothing is written.
  std::filesystem::remove(data() / "vault.json");
  EXPECT_EQ(check(path, "neither of them"), kBackupWrongPassphrase);
  EXPECT_FALSE(std::filesystem::exists(data() / "vault.json"));
  EXPECT_TRUE(no_check_copies());
}

TEST_F(BackupCheck, AnotherVaultsKeyDoesNotOpenTheManifest) {
  const auto path = small_backup();
  // This computer now has another vault (another database key) with the same
  // passphrase: the fallback unlocks it but its key opens nothing here.
  Vault other = made_.vault;
  DatabaseKey different;
  for (size_t i = 0; i < 32; ++i) different[i] = 0x42;
  const unsigned char salt[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  auto kek = derive_key("quarry velvet lantern mosaic", salt, other.settings);
  ASSERT_TRUE(kek.ok());
  other.passphrase = *wrap_key(*kek, different, kPassphraseSlotLabel, salt);
  // Its recovery slot holds that other key too, as a vault of its own does.
  WrapKey recovery_kek;
  for (size_t i = 0; i < recovery_kek.size(); ++i) recovery_kek[i] = 0x17;
  other.recovery = *wrap_key(recovery_kek, different, kRecoverySlotLabel, {});
  ASSERT_TRUE(write_vault_file(data(), other).ok());
  EXPECT_EQ(check(path, "quarry velvet lantern mosaic"), kBackupWrongPassphrase);
}

}  // namespace
}  // namespace quill
