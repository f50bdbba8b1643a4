// A real backup made with fixed randomness and a fixed clock, taken apart here
// with libsodium and OpenSSL directly, byte by byte: markers, header, piece
// records of 1 MiB, associated data, piece key, nonces, manifest and trailer.
#include <openssl/sha.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstring>

#include "backup_fixture.h"
#include "base/clock.h"
#include "base/time_text.h"

namespace quill {
namespace {

uint32_t u32_at(const std::string& b, size_t at) {
  return get_u32(reinterpret_cast<const unsigned char*>(b.data() + at));
}
uint64_t u64_at(const std::string& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}

class BackupLayout : public testing::BackupApp {};

TEST_F(BackupLayout, EveryByteIsWhereItShouldBe) {
  // Every draw of the random source, in order; its bytes come from a counter.
  std::vector<std::string> draws;
  uint8_t counter = 0;
  TEST_ScopedRandom random([&](std::span<unsigned char> out) {
    for (auto& b : out) b = counter++;
    draws.emplace_back(reinterpret_cast<const char*>(out.data()), out.size());
    return true;
  });
  TEST_ScopedClock clock([] { return uint64_t{1'782'806'709}; });

  std::string two_mib_and_one(2 * kPieceBytes + 1, '\0');
  for (size_t i = 0; i < two_mib_and_one.size(); ++i) two_mib_and_one[i] = static_cast<char>(i * 31 % 251);
  put("a.bin", two_mib_and_one);
  put("b.bin", std::string(kPieceBytes, 'b'));
  put("c.txt", "");
  put(".trash/old.txt", "x");
  const auto dest = outside() / "fixed.quilbackup";
  auto report = make(dest);
  ASSERT_TRUE(report.ok()) << report.error();

  const std::string b = testing::read_file(dest);
  struct stat st {};
  ASSERT_EQ(::stat(dest.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(report->bytes, b.size());

  // Prefix.
  ASSERT_EQ(b.substr(0, 18), std::string("QUILLOMERE-BACKUP\0", 18));
  EXPECT_EQ(static_cast<unsigned char>(b[18]), 1);
  EXPECT_EQ(static_cast<unsigned char>(b[19]), 0);
  const uint32_t header_len = u32_at(b, 20);
  const std::string header = b.substr(24, header_len);
  std::string backup_id;
  for (const auto& d : draws) {
    if (d.size() != 16) continue;
    std::string h;
    hex_text(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(d.data()), 16), h);
    if (header.find(R"("backup_id":")" + h + "\"") != std::string::npos) backup_id = h;
  }
  ASSERT_EQ(backup_id.size(), 32u) << "the backup_id is one draw of 16 random bytes";
  const std::string vault_text = nlohmann::ordered_json::parse(testing::read_file(data() / "vault.json")).dump();
  auto vault_json = nlohmann::ordered_json::parse(vault_text);
  vault_json.erase("attempts");
  EXPECT_EQ(header, R"({"format":1,"app_version":"0.6.0","schema_version":9,"made_at":"2026-06-30T08:05:09Z",)"
                    R"("backup_id":")" +
                        backup_id + R"(","vault":)" + vault_json.dump() + "}");

  // The piece key and the header digest, computed here from their definitions.
  unsigned char piece_key[32];
  {
    std::string material = "quillomere pieces v1" + backup_id;
    material.append(reinterpret_cast<const char*>(made_.db_key.data()), 32);
    SHA256(reinterpret_cast<const unsigned char*>(material.data()), material.size(), piece_key);
  }
  unsigned char digest[32];
  SHA256(reinterpret_cast<const unsigned char*>(b.data()), 24 + header_len, digest);

  // Trailer.
  const size_t size = b.size();
  EXPECT_EQ(b.substr(size - 15), std::string("QUILLOMERE-END\0", 15));
  const uint32_t manifest_stream = u32_at(b, size - 27);
  const uint64_t manifest_offset = u64_at(b, size - 23);
  EXPECT_EQ(manifest_stream, 5u);

  // Records, stream by stream, until the trailer; nonces are the 24-byte draws in order.
  std::vector<std::string> nonces;
  for (const auto& d : draws)
    if (d.size() == 24) nonces.push_back(d);
  size_t at = 24 + header_len;
  size_t record = 0;
  std::vector<std::vector<size_t>> piece_sizes;
  std::vector<std::string> plains;
  for (uint32_t stream = 0; at < size - 27; ++stream) {
    if (stream == manifest_stream) {
      EXPECT_EQ(at, manifest_offset);
    }
    piece_sizes.emplace_back();
    plains.emplace_back();
    for (uint32_t index = 0;; ++index) {
      const uint32_t c = u32_at(b, at);
      const unsigned char last = static_cast<unsigned char>(b[at + 4]);
      ASSERT_LE(last, 1);
      ASSERT_LT(record, nonces.size());
      EXPECT_EQ(b.substr(at + 5, 24), nonces[record]) << "record " << record;
      unsigned char ad[41];
      std::memcpy(ad, digest, 32);
      put_u32(ad + 32, stream);
      put_u32(ad + 36, index);
      ad[40] = last;
      std::string plain(c - 16, '\0');
      unsigned long long n = 0;
      ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(
                    reinterpret_cast<unsigned char*>(plain.data()), &n, nullptr,
                    reinterpret_cast<const unsigned char*>(b.data() + at + 29), c, ad, sizeof ad,
                    reinterpret_cast<const unsigned char*>(b.data() + at + 5), piece_key),
                0)
          << "stream " << stream << " piece " << index;
      piece_sizes.back().push_back(plain.size());
      plains.back() += plain;
      at += 29 + c;
      ++record;
      if (last == 1) break;
    }
  }
  EXPECT_EQ(at, size - 27);
  ASSERT_EQ(piece_sizes.size(), 6u);
  // 0: database (whole MiB pieces, then the rest), 1: .trash/old.txt, 2: a.bin,
  // 3: b.bin, 4: c.txt, 5: the manifest.
  for (size_t i = 0; i + 1 < piece_sizes[0].size(); ++i) EXPECT_EQ(piece_sizes[0][i], kPieceBytes);
  EXPECT_EQ(piece_sizes[1], (std::vector<size_t>{1}));
  EXPECT_EQ(piece_sizes[2], (std::vector<size_t>{kPieceBytes, kPieceBytes, 1}));
  EXPECT_EQ(piece_sizes[3], (std::vector<size_t>{kPieceBytes}));
  EXPECT_EQ(piece_sizes[4], (std::vector<size_t>{0}));
  EXPECT_EQ(plains[1], "x");
  EXPECT_EQ(plains[2], two_mib_and_one);
  EXPECT_EQ(plains[3], std::string(kPieceBytes, 'b'));
  EXPECT_EQ(plains[4], "");

  // The manifest, byte for byte.
  auto sha = [](const std::string& s) {
    unsigned char d[32];
    SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
    std::string h;
    hex_text(d, h);
    return h;
  };
  auto mtime = [&](const std::string& rel) {
    struct stat s {};
    ::stat((library() / rel).c_str(), &s);
    return std::to_string(s.st_mtim.tv_sec * 1000 + s.st_mtim.tv_nsec / 1'000'000);
  };
  auto mode = [&](const std::string& rel) {
    struct stat s {};
    ::stat((library() / rel).c_str(), &s);
    return std::to_string(s.st_mode & 0777);
  };
  auto device = device_name();
  const std::string device_json = device ? nlohmann::json(*device).dump() : "null";
  auto entry = [&](const char* kind, const std::string& path, int piece, const std::string& plain) {
    return std::string(R"({"kind":")") + kind + R"(","path":")" + path + R"(","piece":)" + std::to_string(piece) +
           R"(,"size":)" + std::to_string(plain.size()) + R"(,"sha256":")" + sha(plain) + R"(","modified":)" +
           mtime(path) + R"(,"mode":)" + mode(path) + "}";
  };
  const std::string expected =
      R"({"device":)" + device_json + R"(,"library":)" + nlohmann::json(library().string()).dump() +
      R"(,"entries":[{"kind":"database","path":null,"piece":0,"size":)" + std::to_string(plains[0].size()) +
      R"(,"sha256":")" + sha(plains[0]) + R"(","modified":null},)" + entry("trash", ".trash/old.txt", 1, plains[1]) +
      "," + entry("file", "a.bin", 2, plains[2]) + "," + entry("file", "b.bin", 3, plains[3]) + "," +
      entry("file", "c.txt", 4, plains[4]) + "]}";
  EXPECT_EQ(plains[5], expected);
  // An empty file is one record of 4 + 1 + 24 + 16 bytes.
  EXPECT_EQ(report->files, 3u);
  EXPECT_EQ(report->in_trash, 1u);
}

}  // namespace
}  // namespace quill
