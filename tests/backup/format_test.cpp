// The container's readers on hand-made files: the prefix, the header's strict
// JSON, the trailer, piece lengths and flags, and pieces moved out of place.
#include "backup/format.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::TempDir;

// The value is pasted into the header unquoted, so it has to be valid JSON by itself.
constexpr const char* kVault = R"({"version":1})";

// `extra` lands between the vault value and the closing brace, so it must start with a comma, as
// in `,"zz":1`. Text meant to follow the object is appended to the returned string instead.
std::string header_json(const std::string& extra = "") {
  return std::string(R"({"format":1,"app_version":"0.6.0","schema_version":8,"made_at":"2026-06-30T08:05:09Z",)") +
         R"("backup_id":"00112233445566778899aabbccddeeff","vault":)" + kVault + extra + "}";
}

// The bytes count up 1, 2, 3 and so on, so each run derives the same piece key.
DatabaseKey fixed_key() {
  DatabaseKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i + 1);
  return key;
}

// A container built by hand: prefix, then whatever records the test adds,
// then (by finish) the trailer.
class Builder {
 public:
  explicit Builder(const std::string& header, uint16_t version = 1) {
    bytes_.assign(kStartMarker.begin(), kStartMarker.end());
    unsigned char v[2];
    put_u16(v, version);
    bytes_.append(reinterpret_cast<char*>(v), 2);
    unsigned char l[4];
    put_u32(l, static_cast<uint32_t>(header.size()));
    bytes_.append(reinterpret_cast<char*>(l), 4);
    bytes_ += header;
    // The digest covers the marker, version, length field and header, so it has to be taken before
    // any record is appended to `bytes_`. Each piece is sealed against it, which ties the pieces
    // to this exact header.
    StreamHash h;
    h.update(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size()));
    digest_ = h.finish();
    // The id repeats the `backup_id` that header_json writes. The two must stay equal if the key
    // is to match what the header names. Headers with another id are only used in tests that read
    // the header, which takes no key.
    key_ = backup_digest(kPieceKeyLabel, "00112233445566778899aabbccddeeff", fixed_key());
  }

  size_t size() const { return bytes_.size(); }
  const PieceKey& key() const { return key_; }

  // One sealed record; `length_override` writes another length field.
  void piece(uint32_t stream, uint32_t index, bool last, const std::string& plain,
             std::optional<uint32_t> length_override = std::nullopt, unsigned char flag_override = 0xff) {
    // A fresh nonce is drawn for each record and stored in clear between the five-byte head and
    // the sealed bytes.
    unsigned char nonce[24];
    randombytes_buf(nonce, sizeof nonce);
    // Header digest, stream, index and last flag are authenticated but not encrypted together with
    // the text. A reader that expects a different place builds different associated data, and the
    // piece fails to open.
    const auto ad = piece_associated_data(digest_, stream, index, last);
    // The extra 16 bytes hold the Poly1305 tag, so "" seals to 16 bytes and "abc" to 19.
    std::string sealed(plain.size() + 16, '\0');
    unsigned long long n = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(sealed.data()), &n,
                                               reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                               ad.data(), ad.size(), nullptr, nonce, key_.data());
    unsigned char head[5];
    // The length field counts ciphertext and tag, not the head or the nonce. An override changes
    // only this field; the sealed bytes that follow keep their real size.
    put_u32(head, length_override.value_or(static_cast<uint32_t>(sealed.size())));
    // 0xff stands for "no override", so that value cannot itself be written as a flag. An override
    // changes only the written byte, while the associated data keeps the flag given by `last`.
    head[4] = flag_override != 0xff ? flag_override : (last ? 1 : 0);
    bytes_.append(reinterpret_cast<char*>(head), 5);
    bytes_.append(reinterpret_cast<char*>(nonce), 24);
    bytes_ += sealed;
  }

  void raw(const std::string& b) { bytes_ += b; }

  std::string finish(uint32_t manifest_stream, uint64_t manifest_offset) {
    // Working on a copy leaves the builder without a trailer, so one builder can be finished
    // several times with different offsets, as the trailer test does.
    std::string out = bytes_;
    unsigned char t[12];
    put_u32(t, manifest_stream);
    put_u64(t + 4, manifest_offset);
    out.append(reinterpret_cast<char*>(t), 12);
    out.append(kEndMarker.data(), kEndMarker.size());
    return out;
  }

 private:
  std::string bytes_;
  HeaderDigest digest_{};
  PieceKey key_;
};

std::string header_error(const std::string& file_bytes) {
  TempDir dir;
  testing::write_file(dir / "b.quilbackup", file_bytes);
  // `r` is declared after `dir` and so is destroyed first, which lets go of the reader before the
  // directory object goes.
  auto r = read_backup_header(dir / "b.quilbackup");
  return r.ok() ? "ok" : r.error();
}

// A whole container around one header with one manifest stream "{}".
std::string with_header(const std::string& header) {
  Builder b(header);
  // The trailer must hold the offset where the manifest record begins, so the size is taken before
  // the piece is appended.
  const uint64_t at = b.size();
  b.piece(0, 0, true, "{}");
  return b.finish(0, at);
}

TEST(BackupHeader, PrefixAndVersion) {
  // A cut marker means the file is not a backup. The whole marker with nothing after it means a
  // damaged one.
  EXPECT_EQ(header_error(std::string(kStartMarker.substr(0, 17))), kNotABackup);
  EXPECT_EQ(header_error("%PDF-1.7 not a backup at all"), kNotABackup);
  EXPECT_EQ(header_error(std::string(kStartMarker)), kDamagedBackup);
  // The manifest offset of 0 is not usable here either, yet the answer is "newer", so the version
  // is judged before the trailer.
  EXPECT_EQ(header_error(Builder(header_json(), 2).finish(0, 0)), kNewerBackup);
  EXPECT_EQ(header_error(Builder(header_json(), 0).finish(0, 0)), kDamagedBackup);
  EXPECT_EQ(header_error(with_header(header_json())), "ok");
}

TEST(BackupHeader, LengthIsTestedBeforeAnyBuffer) {
  std::string file(kStartMarker);
  // The explicit sizes are needed because the literals contain zero bytes, at which a plain C
  // string would end.
  file += std::string("\x01\x00", 2);
  // The field is little-endian: 01 00 10 00 is 0x00100001, one more than the largest header
  // allowed.
  file += std::string("\x01\x00\x10\x00", 4);  // 1,048,577
  EXPECT_EQ(header_error(file), kDamagedBackup);
  std::string huge(kStartMarker);
  huge += std::string("\x01\x00", 2);
  huge += std::string("\xff\xff\xff\xff", 4);
  EXPECT_EQ(header_error(huge), kDamagedBackup);
  // Exactly 1 MiB of header is read: the object padded with spaces.
  std::string big = header_json();
  // The padding falls after the closing brace, where whitespace is accepted.
  big.resize(kMaxHeaderBytes, ' ');
  EXPECT_EQ(header_error(with_header(big)), "ok");
  EXPECT_EQ(header_error(with_header("")), kDamagedBackup);
}

struct HeaderCase {
  // The name becomes the test's suffix, so it must be unique in the suite and use only letters,
  // digits and underscores.
  const char* name;
  std::string header;
  std::string answer;
};

class BackupHeaderJson : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(BackupHeaderJson, ReadsStrictly) {
  EXPECT_EQ(header_error(with_header(GetParam().header)), GetParam().answer) << GetParam().header;
}

const std::string kD = kDamagedBackup;
// Format 7 with a null vault passes at this level, while schema 10 is refused as newer. A repeated
// key is refused at the top level and inside the vault, but tolerated inside the value of an
// unknown key. The numbers sit one step outside their range: 65536 for 16 bits unsigned,
// -2147483649 for 32 bits signed. The deep nesting is balanced and, at about 200,000 bytes, well
// under the header limit, so its depth is what has to be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupHeaderJson,
    ::testing::Values(
        HeaderCase{"format_seven",
                   R"({"format":7,"app_version":"x","schema_version":8,"made_at":"m","backup_id":"b","vault":null})",
                   "ok"},
        HeaderCase{"schema_ten",
                   R"({"format":1,"app_version":"x","schema_version":10,"made_at":"m","backup_id":"b","vault":1})",
                   kNewerBackup},
        HeaderCase{"extra_key", header_json(R"(,"zz":[1,{"a":2,"a":3}])"), "ok"},
        HeaderCase{"no_vault", R"({"format":1,"app_version":"x","schema_version":8,"made_at":"m","backup_id":"b"})",
                   kD},
        HeaderCase{"trailing_space", header_json() + " \n\r\t", "ok"},
        HeaderCase{"trailing_letter", header_json() + " x", kD}, HeaderCase{"second_object", header_json() + "{}", kD},
        HeaderCase{"key_twice", header_json(R"(,"made_at":"again")"), kD},
        HeaderCase{
            "vault_key_twice",
            R"({"format":1,"app_version":"x","schema_version":8,"made_at":"m","backup_id":"b","vault":{"version":1,"version":1}})",
            kD},
        HeaderCase{"format_text",
                   R"({"format":"1","app_version":"x","schema_version":8,"made_at":"m","backup_id":"b","vault":1})",
                   kD},
        HeaderCase{"format_negative",
                   R"({"format":-1,"app_version":"x","schema_version":8,"made_at":"m","backup_id":"b","vault":1})", kD},
        HeaderCase{"format_too_big",
                   R"({"format":65536,"app_version":"x","schema_version":8,"made_at":"m","backup_id":"b","vault":1})",
                   kD},
        HeaderCase{"format_float",
                   R"({"format":1.0,"app_version":"x","schema_version":8,"made_at":"m","backup_id":"b","vault":1})",
                   kD},
        HeaderCase{
            "schema_out_of_i32",
            R"({"format":1,"app_version":"x","schema_version":-2147483649,"made_at":"m","backup_id":"b","vault":1})",
            kD},
        HeaderCase{"version_null",
                   R"({"format":1,"app_version":null,"schema_version":8,"made_at":"m","backup_id":"b","vault":1})", kD},
        HeaderCase{"an_array", R"([1,2])", kD},
        HeaderCase{"deep_nesting",
                   R"({"format":1,"app_version":"x","schema_version":8,"made_at":"m","backup_id":"b","vault":)" +
                       std::string(100'000, '[') + std::string(100'000, ']') + "}",
                   kD},
        HeaderCase{
            "not_utf8",
            std::string(
                R"({"format":1,"app_version":"\xff","schema_version":8,"made_at":"m","backup_id":"b","vault":1})"),
            kD}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(BackupHeader, TrailerAndManifestOffset) {
  Builder b(header_json());
  const uint64_t start = b.size();
  b.piece(0, 0, true, "{}");
  EXPECT_EQ(header_error(b.finish(0, start)), "ok");
  const uint64_t total = b.size() + kTrailerBytes;
  // This offset equals `b.size()`, where the trailer itself starts, so no record can begin there.
  EXPECT_EQ(header_error(b.finish(0, total - kTrailerBytes)), kDamagedBackup);
  // One byte before the first record is still the last byte of the header.
  EXPECT_EQ(header_error(b.finish(0, start - 1)), kDamagedBackup);
  std::string no_end = b.finish(0, start);
  no_end.back() = 'x';
  EXPECT_EQ(header_error(no_end), kDamagedBackup);
  // Shorter than prefix, header and trailer together.
  std::string cut = b.finish(0, start).substr(0, kPrefixBytes + header_json().size() + 26);
  // The manifest record takes 5 + 24 + 18 = 47 bytes, so the 26 bytes kept after the header end
  // inside its nonce.
  EXPECT_EQ(header_error(cut), kDamagedBackup);
}

// Reads stream 0 from the data start of a hand-made container.
std::string stream_error(Builder& b, uint32_t manifest_stream = 1) {
  TempDir dir;
  // The manifest goes in after the records the test added. This changes `b`, so each builder is
  // passed here once.
  const uint64_t at = b.size();
  b.piece(manifest_stream, 0, true, "{}");
  testing::write_file(dir / "b.quilbackup", b.finish(manifest_stream, at));
  auto reader = read_backup_header(dir / "b.quilbackup");
  if (!reader.ok()) return reader.error();
  // read_backup_stream is given no offset, so the file has to be placed at the first record
  // beforehand.
  if (!reader->file.seek(reader->data_start)) return "seek";
  auto r = read_backup_stream(*reader, b.key(), 0, [](std::span<const unsigned char>) { return Status::Ok(); });
  if (!r.ok()) return r.error();
  // The size counts plain bytes, without heads, nonces or tags.
  return "ok " + std::to_string(r->size);
}

// Valid length fields run from 16, a bare tag, to 1,048,592, a full piece plus its tag. The cases
// take both ends and the values just outside them.
TEST(BackupStream, PieceLengthsAndFlags) {
  {
    Builder b(header_json());
    // An empty stream still has one record, which carries the last flag.
    b.piece(0, 0, true, "");
    EXPECT_EQ(stream_error(b), "ok 0");
  }
  {
    Builder b(header_json());
    b.piece(0, 0, true, std::string(kPieceBytes, 'a'));
    EXPECT_EQ(stream_error(b), "ok 1048576");
  }
  {
    Builder b(header_json());
    b.piece(0, 0, true, "", 15);
    EXPECT_EQ(stream_error(b), kDamagedBackup);
  }
  {
    Builder b(header_json());
    b.piece(0, 0, true, std::string(kPieceBytes + 1, 'a'));  // length 1,048,593
    EXPECT_EQ(stream_error(b), kDamagedBackup);
  }
  {
    Builder b(header_json());
    b.piece(0, 0, true, "abc", std::nullopt, 2);
    EXPECT_EQ(stream_error(b), kDamagedBackup);
  }
  {
    // A length pointing past the end of the file is refused before it is read.
    Builder b(header_json());
    // 1,000,000 is below the largest piece length, so the upper limit lets it through and only the
    // file's size can refuse it.
    b.piece(0, 0, true, "abc", 1'000'000);
    EXPECT_EQ(stream_error(b), kDamagedBackup);
  }
}

TEST(BackupStream, PiecesOnlyOpenAtTheirOwnPlace) {
  {
    Builder b(header_json());
    // The flags already suit the order in the file, not last and then last, so the index alone is
    // out of place.
    b.piece(0, 1, false, "second");
    b.piece(0, 0, true, "first");
    EXPECT_EQ(stream_error(b), kDamagedBackup);  // swapped
  }
  {
    Builder b(header_json());
    // Index and flag are what the reader expects, so only the stream number differs. The manifest
    // uses stream 2 because stream 1 is taken here.
    b.piece(1, 0, true, "from stream one");
    EXPECT_EQ(stream_error(b, 2), kDamagedBackup);  // moved into another stream
  }
  {
    Builder b(header_json());
    // This piece opens, and the reader then goes on to index 1 of stream 0. What it finds is the
    // manifest record, sealed as stream 1, index 0.
    b.piece(0, 0, false, "never ends");
    EXPECT_EQ(stream_error(b), kDamagedBackup);  // last flag cleared
  }
  {
    Builder b(header_json());
    // 1,048,576 + 1 = 1,048,577 bytes, so the size adds up over the pieces.
    b.piece(0, 0, false, std::string(kPieceBytes, 'x'));
    b.piece(0, 1, true, "y");
    EXPECT_EQ(stream_error(b), "ok 1048577");
  }
}

TEST(BackupStream, SinkFailureIsNamed) {
  TempDir dir;
  Builder b(header_json());
  b.piece(0, 0, false, "one");
  b.piece(0, 1, true, "two");
  const uint64_t at = b.size();
  b.piece(1, 0, true, "{}");
  testing::write_file(dir / "b.quilbackup", b.finish(1, at));
  auto reader = read_backup_header(dir / "b.quilbackup");
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(reader->file.seek(reader->data_start));
  int calls = 0;
  auto r = read_backup_stream(*reader, b.key(), 0, [&](std::span<const unsigned char>) {
    // The first call succeeds, so a sink can already have taken data when the stream fails. Its
    // own error text must come through after the reader's prefix.
    return ++calls == 2 ? Status(fail("No space left on device")) : Status::Ok();
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "could not unpack the backup: No space left on device");
}

struct ManifestCase {
  const char* name;
  std::string json;
  bool ok;
};

class BackupManifestJson : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(BackupManifestJson, ReadsStrictly) {
  EXPECT_EQ(parse_manifest(GetParam().json).ok(), GetParam().ok) << GetParam().json;
}

// 4294967296 is 2^32, one more than 32 bits can hold. As in the header, repeated keys are refused
// where the keys are known and ignored inside an unknown value.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupManifestJson,
    ::testing::Values(ManifestCase{"empty_object", "{}", true},
                      ManifestCase{"entry_defaults", R"({"entries":[{"kind":"file"}]})", true},
                      ManifestCase{"unknown_kind", R"({"entries":[{"kind":"folder"}]})", false},
                      ManifestCase{"piece_too_big", R"({"entries":[{"kind":"file","piece":4294967296}]})", false},
                      ManifestCase{"size_negative", R"({"entries":[{"kind":"file","size":-1}]})", false},
                      ManifestCase{"entry_key_twice", R"({"entries":[{"kind":"file","size":1,"size":1}]})", false},
                      ManifestCase{"entries_twice", R"({"entries":[],"entries":[]})", false},
                      ManifestCase{"device_number", R"({"device":5})", false},
                      ManifestCase{"unknown_keys", R"({"other":{"x":1,"x":2},"entries":[{"kind":"trash","zz":0}]})",
                                   true},
                      ManifestCase{"trailing", R"({} 1)", false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(BackupManifest, EntryDefaultsAndEmptyObject) {
  auto m = parse_manifest(R"({"entries":[{"kind":"file"}]})");
  ASSERT_TRUE(m.ok());
  // This has to be an ASSERT, since the next lines index `entries[0]`.
  ASSERT_EQ(m->entries.size(), 1u);
  // A missing size reads as 0, the same as a size written as 0, while a missing piece or path
  // tests false.
  EXPECT_EQ(m->entries[0].size, 0u);
  EXPECT_FALSE(m->entries[0].piece);
  EXPECT_FALSE(m->entries[0].path);
  auto empty = parse_manifest("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->device);
  EXPECT_FALSE(empty->library);
  EXPECT_TRUE(empty->entries.empty());
}

}  // namespace
}  // namespace quill
